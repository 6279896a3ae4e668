/*
 * Applies one text-oriented pipe at a time to one value and compares the result with the expected
 * JSON value. Each case goes through run, which builds the pipe from a name and arguments and
 * hands it straight to Formatters::apply, so no binding text is parsed on the way. The cases share
 * nothing but the fixed time zone and moment that run supplies, so their order doesn't matter.
 */
#include "core/pipes/Formatters.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Pins the zone to UTC and the clock to one moment, so that no result depends on the machine. The
// locale is a parameter because changing case depends on it.
JSONValue run(const JSONValue& value, const char* name, std::vector<PipeArg> args = {},
              const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates))
{
    return Formatters::apply(value, Pipe(QString::fromLatin1(name), std::move(args)), locale, QTimeZone::utc(),
                             QDateTime::fromSecsSinceEpoch(1700000000, QTimeZone::utc()));
}

// Reads the bytes as UTF-8, while run reads pipe names as Latin-1.
PipeArg text(const char* t)
{
    return PipeArg::string(QString::fromUtf8(t));
}

// Nothing evaluates arguments before run applies the pipe, so this reaches the pipe still as a
// binding and not as a value.
Binding missingBinding()
{
    return Binding("missing", {}, {});
}

} // namespace

TEST(PlainTextPipes, DefaultReplacesOnlyMissingValues)
{
    const JSONValue dash = QStringLiteral("\u2014");
    // Empty text, an empty list and null all count as missing. With no argument, a null or an
    // unresolved binding, the result is the dash; an object argument comes back as a JSON object.
    for (const JSONValue& missing : {JSONValue(""), JSONValue(JSONArray()), JSONValue()}) {
        SCOPED_TRACE(missing.plainText().toStdString());
        EXPECT_EQ(run(missing, "default", {text("none")}), JSONValue("none"));
        EXPECT_EQ(run(missing, "default"), dash);
        EXPECT_EQ(run(missing, "default", {PipeArg::null()}), dash);
        EXPECT_EQ(run(missing, "default", {PipeArg::binding(missingBinding())}), dash);
        EXPECT_EQ(run(missing, "default", {PipeArg::object({PipeArgEntry{"a", PipeArg::number(1)}})}),
                  (JSONValue{{"a", 1}}));
    }
    // An empty object, zero, false and a lone space are values, so they stay although they look
    // empty.
    for (const JSONValue& kept : {JSONValue(JSONObject()), JSONValue(0), JSONValue(false), JSONValue(" ")})
        EXPECT_EQ(run(kept, "default", {text("none")}), kept) << kept.plainText().toStdString();
}

TEST(PlainTextPipes, TruncateCountsCharacters)
{
    // The limit includes the ellipsis: 5 keeps four letters and adds it, and 0 still gives the
    // ellipsis alone. A text argument is no count, so "10" leaves 60 letters cut to 40. An e with
    // its combining accent counts as one character, so limit 2 keeps one such pair whole.
    const struct {
        JSONValue value;
        std::vector<PipeArg> args;
        QString out;
    } cases[] = {
        {"abcdefgh", {PipeArg::number(5)}, "abcd\u2026"},
        {"abcdefgh", {PipeArg::number(0)}, "\u2026"},
        {"abcdefgh", {PipeArg::number(1)}, "\u2026"},
        {"abcdefgh", {PipeArg::number(8)}, "abcdefgh"},
        {123, {}, "123"},
        {QString(60, u'x'), {text("10")}, QString(39, u'x') + u'\u2026'},
        {QStringLiteral("e\u0301e\u0301e\u0301"), {PipeArg::number(2)}, "e\u0301\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.plainText().toStdString());
        EXPECT_EQ(run(c.value, "truncate", c.args), JSONValue(c.out));
    }
}

TEST(PlainTextPipes, CaseUrlAndFlag)
{
    // Null stays null, while a number is turned into its text first.
    EXPECT_TRUE(run(JSONValue(), "upper").isNull());
    EXPECT_EQ(run(12.5, "upper"), JSONValue("12.5"));
    // Upper case can be longer than its source, here ß becoming SS, so the result can't be written
    // over the input character by character.
    EXPECT_EQ(run("straße", "upper"), JSONValue("STRASSE"));
    EXPECT_EQ(run("I", "lower", {}, QLocale(QLocale::Turkish, QLocale::Turkey)), JSONValue("\u0131"));
    EXPECT_EQ(run("I", "lower"), JSONValue("i"));
    // The ASCII fast path must agree with the locale's rules wherever they differ from the root's.
    const struct {
        const char* text;
        const char* pipe;
        QLocale locale;
        const char* expected;
    } localeCases[] = {
        {"istanbul", "upper", QLocale(QLocale::Azerbaijani, QLocale::Azerbaijan), "İSTANBUL"},
        {"Iri", "lower", QLocale(QLocale::Lithuanian, QLocale::Lithuania), "iri"},
        {"Ì", "lower", QLocale(QLocale::Lithuanian, QLocale::Lithuania), "i̇̀"},
        {"𐐀x", "lower", QLocale::c(), "𐐨x"}, // a capital outside the BMP
    };
    for (const auto& c : localeCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run(c.text, c.pipe, {}, c.locale), JSONValue(QString::fromUtf8(c.expected)));
    }

    // Percent-encoding works on UTF-8 bytes, so é gives two escapes. A space becomes %20 rather
    // than a plus, and the slash is escaped too.
    EXPECT_EQ(run("a b&c", "url"), JSONValue("a%20b%26c"));
    EXPECT_EQ(run("/é~-._", "url"), JSONValue("%2F%C3%A9~-._"));
    EXPECT_EQ(run("", "url"), JSONValue(""));
    EXPECT_EQ(run(QString(QChar(0xD800)), "url"), JSONValue("")); // a lone surrogate can't be encoded

    // Each letter becomes its regional indicator symbol, j giving U+1F1EF and p U+1F1F5. Longer
    // text and numbers come back unchanged.
    EXPECT_EQ(run("jp", "flag"), JSONValue(QStringLiteral("\U0001F1EF\U0001F1F5")));
    EXPECT_EQ(run("Japan", "flag"), JSONValue("Japan"));
    EXPECT_EQ(run(42, "flag"), JSONValue(42));
}

TEST(PlainTextPipes, EncodeDecodeAndHashReadTheTextForm)
{
    // The php format serializes the list itself, whereas base64 encodes its compact JSON text, the
    // three characters [1].
    EXPECT_EQ(run(JSONValue::array({1}), "encode", {text("php")}), JSONValue("a:1:{i:0;i:1;}"));
    EXPECT_EQ(run(JSONValue::array({1}), "encode", {text("base64")}), JSONValue("WzFd"));
    EXPECT_EQ(run(5, "encode", {text("base64")}), JSONValue("NQ=="));
    // The object's text has its keys sorted, so a comes before b whatever the order they were
    // given in.
    EXPECT_EQ(run(JSONValue{{"b", 1}, {"a", "é"}}, "encode", {text("hex")}),
              JSONValue(QString::fromLatin1(QByteArray("{\"a\":\"\xc3\xa9\",\"b\":1}").toHex())));
    // Without a format given as text, encode returns its input but decode gives null, as it does
    // for malformed base64. Missing padding is accepted.
    EXPECT_EQ(run("text", "encode"), JSONValue("text"));
    EXPECT_EQ(run("text", "encode", {PipeArg::number(1)}), JSONValue("text"));
    EXPECT_TRUE(run("%%%", "decode", {text("base64")}).isNull());
    EXPECT_TRUE(run("YQ", "decode").isNull());
    EXPECT_EQ(run("YQ", "decode", {text("base64")}), JSONValue("a"));
    // With no argument the digest has 64 hex digits, against 32 for md5 and 40 for sha1.
    EXPECT_EQ(run("", "hash"), JSONValue("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(run("abc", "hash", {text("md5")}), JSONValue("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(run(true, "hash", {text("sha1")}), JSONValue("5ffe533b830f08a0326348a9160afafc8ada44db")); // of "true"
    for (const char* name : {"encode", "decode", "hash", "url", "flag", "truncate", "pick"})
        EXPECT_TRUE(run(JSONValue(), name, {text("base64")}).isNull()) << name;
}

} // namespace merrowby
