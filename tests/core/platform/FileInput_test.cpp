#include "core/platform/FileInput.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

TEST(FileInputTest, AcceptEntries)
{
    const std::pair<const char*, bool> entries[] = {
        {"image", true},
        {"archive", true},
        {"Image", false},
        {".heic", true},
        {".HEIC", true},
        {".abcdefghijklmnop", true},
        {".abcdefghijklmnopq", false},
        {".", false},
        {".tar.gz", false},
        {".h-c", false},
        {"public.json", true},
        {"com.example.my-type", true},
        {"publicjson", false},
        {"public.", false},
        {"public..json", false},
        {"public.j_son", false},
        {"", false},
    };
    for (const auto& [entry, accepted] : entries) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(FileInput::isAcceptEntry(QString::fromUtf8(entry)), accepted);
    }
}

} // namespace
} // namespace merrowby
