#include "ui/view/Items_p.h"

#include <gtest/gtest.h>

namespace merrowby {

using ui::ImageStore;

// The encoded images the renderer keeps are bounded: the least recently drawn go first, and an
// image drawn again stays.
TEST(ImageStore, KeepsTheMostRecentlyDrawnImagesWithinItsBound)
{
    const qsizetype piece = 4 * 1024 * 1024;
    const int count = int(ImageStore::maxCachedBytes / piece) + 4;
    auto bytes = [&](int i) { return QByteArray(piece, char('a' + i % 26)) + QByteArray::number(i); };

    const QString first = ImageStore::add(bytes(0), nullptr);
    const QString second = ImageStore::add(bytes(1), nullptr);
    QString last;
    for (int i = 2; i < count; ++i) {
        ImageStore::add(bytes(0), nullptr); // the first image is still on screen
        last = ImageStore::add(bytes(i), nullptr);
    }
    EXPECT_TRUE(ImageStore::holds(first));
    EXPECT_FALSE(ImageStore::holds(second));
    EXPECT_TRUE(ImageStore::holds(last));
}
} // namespace merrowby
