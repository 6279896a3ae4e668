#include "core/platform/FileInput.h"

#include "core/platform/SpeechToText.h"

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

TEST(SpeechToTextTest, LanguageCodes)
{
    const std::pair<const char*, bool> codes[] = {
        {"pl", true},    {"en-GB", true},   {"en_US", true},         {"zh-Hant-TW", true},
        {"yue", true},   {"e", false},      {"engl", false},         {"en-", false},
        {"en-G", false}, {"en-GB ", false}, {"en-123456789", false}, {"de-1996", true},
    };
    for (const auto& [code, valid] : codes) {
        SCOPED_TRACE(code);
        EXPECT_EQ(SpeechToText::isLanguage(QString::fromUtf8(code)), valid);
    }
}

} // namespace
} // namespace merrowby
