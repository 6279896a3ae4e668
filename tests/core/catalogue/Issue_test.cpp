/*
 * Checks the issues a validation reports and the result that holds them, from construction through
 * JSON and back. Two sample issues, one with a list of allowed words and one without, feed most
 * tests. The main distinction kept throughout is between an absent allowed list and an empty one:
 * they are encoded differently, survive a round trip and compare as unequal. Decoding failures are
 * compared by their full message, which names the place of the fault.
 */
#include "core/catalogue/Issue.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace merrowby {

namespace {

Issue unknownWord()
{
    return Issue(QStringLiteral("permissions[0]"), QStringLiteral("unknown_permission"),
                 QStringLiteral("Unknown permission 'camra'."), QStringList{"camera", "notify"});
}

// Leaves allowed unset. Tests that need an empty list assign one to a copy of this issue.
Issue missingKey()
{
    return Issue(QStringLiteral("cards.main"), QStringLiteral("missing_key"), QStringLiteral("The card needs 'body'."));
}

TEST(IssueTest, OkFollowsErrorsOnlyAtConstruction)
{
    EXPECT_TRUE(ValidationResult().ok);
    EXPECT_TRUE(ValidationResult({}, {missingKey()}).ok);
    EXPECT_FALSE(ValidationResult({missingKey()}, {}).ok);

    // ok is a stored field that the constructor sets from the errors. Adding an error afterwards
    // does not change it, so code that collects errors has to do so before it builds the result.
    ValidationResult result({}, {});
    result.errors.push_back(missingKey());
    EXPECT_TRUE(result.ok);
}

TEST(IssueTest, EncodesWithTheAgentFacingKeys)
{
    // Compared as bytes, which pins the sorted order of the keys and the absence of "allowed" when
    // no list is set.
    EXPECT_EQ(missingKey().json().encoded(),
              QByteArray(R"({"code":"missing_key","message":"The card needs 'body'.","path":"cards.main"})"));
    // An empty list is still a list, so it is written as [] and not left out.
    Issue empty = missingKey();
    empty.allowed = QStringList();
    EXPECT_EQ(
        empty.json().encoded(),
        QByteArray(R"({"allowed":[],"code":"missing_key","message":"The card needs 'body'.","path":"cards.main"})"));

    const ValidationResult result({unknownWord()}, {});
    EXPECT_EQ(result.json().encoded(),
              QByteArray(R"({"errors":[{"allowed":["camera","notify"],"code":"unknown_permission",)"
                         R"("message":"Unknown permission 'camra'.","path":"permissions[0]"}],)"
                         R"("ok":false,"warnings":[]})"));
}

TEST(IssueTest, RoundTripsThroughJSON)
{
    Issue emptyList = missingKey();
    emptyList.allowed = QStringList();
    for (const Issue& issue : {unknownWord(), missingKey(), emptyList}) {
        SCOPED_TRACE(issue.code.toStdString());
        const Result<Issue> decoded = Issue::fromJSON(issue.json());
        EXPECT_TRUE(decoded) << decoded.error().toStdString();
        // EXPECT_TRUE does not end the test, so the value may be read only after this second
        // check.
        if (decoded) {
            EXPECT_EQ(*decoded, issue);
        }
    }

    ValidationResult result({unknownWord(), missingKey()}, {emptyList});
    const Result<ValidationResult> same = ValidationResult::fromJSON(result.json());
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, result);
    // "ok" is read as written, even when it contradicts the errors.
    result.ok = true;
    const Result<ValidationResult> decoded = ValidationResult::fromJSON(result.json());
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->ok);
    EXPECT_EQ(decoded->errors.size(), 2u);
}

TEST(IssueTest, NullAllowedReadsAsAbsent)
{
    // A null list reads as no list, not as an empty one, and the unknown key "extra" is ignored.
    // The text must be valid JSON, since the parse result is dereferenced unchecked.
    const Result<Issue> issue = Issue::fromJSON(
        *JSONValue::parse(QStringLiteral(R"({"path":"","code":"x","message":"m","allowed":null,"extra":1})")));
    ASSERT_TRUE(issue);
    EXPECT_FALSE(issue->allowed.has_value());
}

TEST(IssueTest, DecodingNamesTheFaultyKey)
{
    struct Case {
        const char* json;
        bool result; // decode as a ValidationResult rather than an Issue
        const char* message;
    };
    // A fault inside a list is named by its path from the root: a warning without a code gives
    // 'warnings[0].code', and a number among the allowed words gives 'allowed[1]'. The root itself
    // has no path, so its message says only "The value".
    const Case cases[] = {
        {R"({"code":"x","message":"m"})", false, "The key 'path' is missing."},
        {R"({"path":1,"code":"x","message":"m"})", false, "The key 'path' should be a string, not a number."},
        {R"({"path":"p","code":"x","message":"m","allowed":"camera"})", false,
         "The key 'allowed' should be an array, not a string."},
        {R"({"path":"p","code":"x","message":"m","allowed":["a",2]})", false,
         "The key 'allowed[1]' should be a string, not a number."},
        {R"([])", false, "The value should be an object, not an array."},
        {R"({"errors":[],"warnings":[]})", true, "The key 'ok' is missing."},
        {R"({"ok":1,"errors":[],"warnings":[]})", true, "The key 'ok' should be a boolean, not a number."},
        {R"({"ok":true,"errors":[]})", true, "The key 'warnings' is missing."},
        {R"({"ok":true,"errors":{},"warnings":[]})", true, "The key 'errors' should be an array, not an object."},
        {R"({"ok":true,"errors":[],"warnings":[{"path":"p","message":"m"}]})", true,
         "The key 'warnings[0].code' is missing."},
        {R"({"ok":true,"errors":[null],"warnings":[]})", true,
         "The value at 'errors[0]' should be an object, not null."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const JSONValue value = *JSONValue::parse(QString::fromUtf8(c.json));
        // Generic because the two decoders return different Result types. error() is read only
        // once the decoding is known to have failed.
        const auto check = [&](const auto& decoded) {
            EXPECT_FALSE(decoded);
            if (!decoded) {
                EXPECT_EQ(decoded.error(), QString::fromUtf8(c.message));
            }
        };
        if (c.result)
            check(ValidationResult::fromJSON(value));
        else
            check(Issue::fromJSON(value));
    }
}

TEST(IssueTest, EqualityAndHashCoverEveryField)
{
    Issue noList = missingKey();
    Issue emptyList = missingKey();
    emptyList.allowed = QStringList();
    EXPECT_NE(noList, emptyList);
    EXPECT_NE(unknownWord(), missingKey());

    // Texts compare by canonical equivalence.
    Issue composed = missingKey();
    composed.message = QString::fromUtf8("Caf\u00e9.");
    // The same text with the accent as a separate combining character: 6 UTF-16 units against 5 in
    // the composed form. A plain QString comparison would call the two different.
    Issue decomposed = missingKey();
    decomposed.message = QString::fromUtf8("Cafe\u0301.");
    EXPECT_EQ(composed, decomposed);
    // Equal issues must have equal hashes, or an unordered set could keep both. The hash therefore
    // has to follow the same equivalence as the comparison.
    EXPECT_EQ(composed.hash(), decomposed.hash());

    std::unordered_set<ValidationResult> results{ValidationResult({noList}, {}), ValidationResult({noList}, {})};
    EXPECT_EQ(results.size(), 1u);
    // The same issue as an error and as a warning gives different results; ok differs too, false
    // for the first and true for the second.
    EXPECT_NE(ValidationResult({noList}, {}), ValidationResult({}, {noList}));
}

} // namespace
} // namespace merrowby
