#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace merrowby {

namespace {

JSONValue run(const JSONValue& value, const char* name, std::vector<PipeArg> args = {})
{
    return Formatters::apply(value, Pipe(QString::fromLatin1(name), std::move(args)), QLocale::c(), QTimeZone::utc(),
                             QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc()));
}

} // namespace

TEST(Detection, KindsOfText)
{
    const struct {
        QString text;
        const char* kind;
    } cases[] = {
        {"https://example.com/a?b=c", "url"},
        {"WWW.example.com", "url"},
        {"ftp://host", "url"},
        {"ann@example.org", "email"},
        {"ann@example.o", "text"},
        {"#FFF", "color"},
        {"#12345678", "color"},
        {"rgba(0,0,0,.5)", "color"},
        {"#ggg", "text"},
        {"#12345", "text"},
        {"1,234.5", "number"},
        {"-7", "number"},
        {"+7", "text"},
        {"2024-05-01", "text"},
        {"2024-05-01T10:00:00Z", "text"},
        {"1.2.3", "text"},
        {"v1.2.3", "text"},
        {"+1 (555) 010-9999", "phone"},
        {"12-34-56", "text"},
        {"~/Documents", "path"},
        {"/usr/bin", "path"},
        {"/", "text"},
        {"/go?to=https://x", "text"},
        {"  \n\t ", "text"},
        {"  https://example.com\n", "url"},
        {"int a = 1;\nint b = 2;", "code"},
        {"Dear Ann,\nthank you for the tea", "text"},
        {QString(3000, u'a'), "text"},
        {"plain words", "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(60).toStdString());
        EXPECT_EQ(Formatters::detect(c.text), QString::fromLatin1(c.kind));
    }
    EXPECT_EQ(run(3, "detect"), JSONValue("number"));
    EXPECT_EQ(run(true, "detect"), JSONValue(true));
    EXPECT_EQ(run(JSONValue::array({"a"}), "detect"), JSONValue::array({"a"}));
}

TEST(Detection, CodeNeedsTwoCodeLikeLines)
{
    EXPECT_TRUE(Formatters::looksLikeCode("#include <x>\n  return 0"));
    EXPECT_TRUE(Formatters::looksLikeCode("a => b\n\n\nc -> d"));
    EXPECT_FALSE(Formatters::looksLikeCode("f(x);"));
    EXPECT_FALSE(Formatters::looksLikeCode("f(x);\nplain"));
    // Only the first 500 lines are looked at.
    EXPECT_FALSE(Formatters::looksLikeCode(QString(QStringLiteral("prose\n")).repeated(500) + "a;\nb;\n"));
}

TEST(Detection, CardNumbers)
{
    const struct {
        const char* text;
        bool card;
    } cases[] = {
        {"4111111111111111", true},     {"4111 1111 1111 1111", true},
        {"4111-1111-1111-1111", true},  {"7111111111111111", false}, // first digit
        {"4444444444444444", false},                                 // all the same digit
        {"4111111111111112", false},                                 // Luhn
        {"4222222222222", false},                                    // 13 digits need a separator
        {"4222 2222 22222", true},      {"4222-2222-22222", true},
        {"4111 1111 1111 111x", false}, {"411111111111", false}, // 12 digits
    };
    for (const auto& c : cases)
        EXPECT_EQ(Formatters::looksLikeCardNumber(QString::fromLatin1(c.text)), c.card) << c.text;
}

TEST(Detection, SensitiveTexts)
{
    const QString token40 = QStringLiteral("aB3dE5fG7hJ9kL1mN3pQ5rS7tU9vW1xY3zA5bC7d");
    ASSERT_EQ(token40.size(), 40);
    const struct {
        QString text;
        bool secret;
    } cases[] = {
        {"4111111111111111", true},
        {"4111 1111 1111 1111", true},
        {"7111111111111111", false},
        {"4444444444444444", false},
        {"4222 2222 22222", true},
        {"4222-2222-22222", true},
        {"4222222222222", false},
        {"token " + token40, false}, // holds a space and is no card number
        {token40, true},
        {token40.left(20) + u'.' + token40.mid(20), false},
        {token40.left(23), false},
        {token40.left(24), true},
        {"123e4567-e89b-12d3-a456-426614174000", false},
        {"ghp_abcdefghijkl", true}, // 16 characters
        {"ghp_abcdefghijk", false}, // 15
        {"AKIAABCDEFGHIJKL", true},
        {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig", true},
        {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.", true},
        {"-----BEGIN RSA PRIVATE KEY-----\nMIIB\n-----END RSA PRIVATE KEY-----", true},
        {"-----BEGIN PUBLIC KEY-----\nMIIB\n-----END PUBLIC KEY-----", false},
        {"", false},
        {"/Users/AbCdEfGhIjKlMnOpQrStUv12", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Formatters::isSensitive(c.text), c.secret);
    }
    EXPECT_FALSE(Formatters::isSensitive(QString(Formatters::textToolLimit + 1, u'a')));
    EXPECT_EQ(Formatters::secretPrefixes().size(), 20);
    EXPECT_EQ(run(4111111111111111.0, "sensitive"), JSONValue(true));
    for (const JSONValue& other : {JSONValue(true), JSONValue::array({token40}), JSONValue()})
        EXPECT_EQ(Formatters::applyDetection(other, "sensitive", {}), JSONValue(false));
}

TEST(Detection, MaskShowsOnlyTheEnd)
{
    const QString bullets = QStringLiteral("\u2022\u2022\u2022\u2022");
    const struct {
        JSONValue value;
        std::vector<PipeArg> args;
        QString out;
    } cases[] = {
        {"abcdefghij", {}, bullets + "ghij"},
        {"abcdefgh", {}, bullets},
        {"abcdefghij", {PipeArg::number(0)}, bullets},
        {"abcde", {PipeArg::number(2)}, bullets + "de"},
        {123456789, {}, bullets + "6789"},
        {"abcdefghij", {PipeArg::string("2")}, bullets + "ghij"},
        {QStringLiteral("\U0001F600\U0001F600\U0001F600"), {PipeArg::number(1)}, bullets + "\U0001F600"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.plainText().toStdString());
        EXPECT_EQ(run(c.value, "mask", c.args), JSONValue(c.out));
    }
    EXPECT_EQ(Formatters::applyDetection(JSONValue(), "mask", {}), JSONValue(bullets));
    EXPECT_TRUE(run(JSONValue(), "mask").isNull()); // the null rule comes first
}

TEST(Detection, ThreadsRunTheFixedPatternsSideBySide)
{
    const QStringList texts{"https://example.com", "ann@example.org", "#FFF",
                            "+1 (555) 010-9999",   "~/Documents",     "plain words"};
    const QStringList kinds{"url", "email", "color", "phone", "path", "text"};
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 200; ++round) {
                for (qsizetype i = 0; i < texts.size(); ++i)
                    wrong += Formatters::detect(texts[i]) != kinds[i];
                wrong += !Formatters::isSensitive(QStringLiteral("aB3dE5fG7hJ9kL1mN3pQ5rS7"));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace merrowby
