#include "core/platform/UniformTypes.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// What a file chooser offers for a type: its files' extensions and those of its kinds.
TEST(UniformTypes, ExtensionsOfATypeIncludeItsKinds)
{
    const struct {
        const char* type;
        QStringList extensions;
    } cases[] = {
        {"public.png", {"png"}},
        {"public.image", {"gif", "heic", "jpeg", "jpg", "png", "svg", "tif", "tiff", "webp"}},
        {"public.plain-text", {"markdown", "md", "text", "txt"}},
        {"public.audio", {"m4a", "mp3", "wav"}},
        // Every file is data: no extension narrows it.
        {"public.data", {}},
        {"public.item", {}},
        {"com.example.unknown", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UniformTypes::extensions(c.type), c.extensions) << c.type;
}

} // namespace
} // namespace merrowby
