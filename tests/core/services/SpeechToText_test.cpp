/*
 * Runs a table of language tags through SpeechToText::isLanguage: two or three letters first, then
 * optional parts joined by a hyphen or underscore, where an empty, one-character or nine-character
 * part fails the tag.
 */
#include "core/services/SpeechToText.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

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
