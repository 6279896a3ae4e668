/*
 * Checks the syntax highlighter: which tokens each language gives, where they lie, and how masking
 * hides values. Token positions count graphemes, not UTF-16 units, so the tests turn them into
 * text through the grapheme boundaries. Most language tests go through one helper that compares
 * readable "kind text" entries and checks the order of the tokens. The last tests pass tokens to
 * Syntax::masked, which relies on the same positions, and so a miscounted character would leave
 * part of a value readable.
 */
#include "core/text/Syntax.h"
#include "core/text/Unicode.h"
#include "tests/core/TestText.h"

#include <QFile>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The tokens of a text as "kind text" entries, the text cut by grapheme positions.
QStringList described(const QString& text, const std::vector<Syntax::Token>& tokens)
{
    // The list holds the end of the text as well as the start of each character, because a token
    // may end at the last one. In "A=e" with a combining acute, the value at 2 to 3 maps to units
    // 2 to 4.
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    QStringList out;
    for (const Syntax::Token& token : tokens) {
        const qsizetype from = bounds[size_t(token.start)];
        const qsizetype to = bounds[size_t(token.end)];
        out.append(Syntax::kindName(token.kind) + u' ' + text.mid(from, to - from));
    }
    return out;
}

struct Case {
    const char* lang;
    const char* text;
    QStringList tokens;
};

void expectTokens(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(std::string(c.lang) + ": " + c.text);
        // The third argument is left out here, so these cases run without the masking flag that
        // the later tests pass as true.
        const std::vector<Syntax::Token> tokens = Syntax::tokens(text, QString::fromUtf8(c.lang));
        EXPECT_EQ(described(text, tokens), c.tokens);
        for (size_t i = 0; i < tokens.size(); ++i) {
            // Equality is allowed because a lexer may give an empty token, as for the value in
            // "KEY= #x".
            EXPECT_LE(tokens[i].start, tokens[i].end);
            if (i > 0) {
                // Tokens must come in text order and may touch but not overlap.
                EXPECT_LE(tokens[i - 1].end, tokens[i].start) << "tokens overlap";
            }
        }
    }
}

TEST(SyntaxTest, LanguageResolvesNamesAndAliases)
{
    struct NameCase {
        const char* name;
        std::optional<QString> canonical;
    };
    // Lookup ignores case but does not trim, so " js" is unknown. The dot in ".ENV" belongs to a
    // listed name and is not stripped as a prefix. Aliases share one canonical name, as TypeScript
    // does with "js".
    const NameCase cases[] = {
        {"TypeScript", QStringLiteral("js")},
        {".ENV", QStringLiteral("env")},
        {"MD", QStringLiteral("markdown")},
        {"json", QStringLiteral("json")},
        {"zsh", QStringLiteral("shell")},
        {"ruby", std::nullopt},
        {"", std::nullopt},
        {" js", std::nullopt},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Syntax::language(QString::fromUtf8(c.name)), c.canonical);
    }
    // The joined string pins the whole list, aliases included, in sorted order. Adding a language
    // or an alias means changing it here too.
    EXPECT_EQ(Syntax::names().join(u','),
              QStringLiteral(".env,bash,blade,css,dotenv,env,html,javascript,js,json,jsonc,jsx,markdown,md,php,scss,"
                             "sh,shell,sql,svg,swift,toml,ts,tsx,typescript,xml,yaml,yml,zsh"));
    EXPECT_EQ(Syntax::kindNamed(QStringLiteral("heading")), Syntax::Kind::Heading);
    EXPECT_EQ(Syntax::kindNamed(QStringLiteral("Heading")), std::nullopt);
    // An unknown language gives no tokens at all, even for a word that is a literal in several
    // known ones.
    EXPECT_TRUE(Syntax::tokens(QStringLiteral("true"), QStringLiteral("ruby")).empty());
}

TEST(SyntaxTest, GeneralLexerReadsEachLanguage)
{
    // A JSON string is a key when a colon follows, even after a space. A shell string stops after
    // the line break, so the closing quote on the next line opens a second string; PHP quotes and
    // JavaScript backticks run on. Word case counts in some languages: ECHO is a PHP keyword,
    // while "nan" in JavaScript and SELF in Swift are plain words.
    expectTokens({
        {"json",
         R"({"a" : 1, "b": [true, null], "c": "x"} // end)",
         {"key \"a\"", "number 1", "key \"b\"", "literal true", "literal null", "key \"c\"", "string \"x\"",
          "comment // end"}},
        {"jsonc", "/* a */ 1", {"comment /* a */", "number 1"}},
        // "#" after a word is no comment; "$#" is no variable either.
        {"sh", "echo $HOME ${X}y # c\nx=a#b", {"keyword echo", "variable $HOME", "variable ${X}", "comment # c"}},
        {"bash",
         "if true; then exit 1; fi",
         {"keyword if", "literal true", "keyword then", "keyword exit", "number 1", "keyword fi"}},
        {"sh", "a=\"x\ny\"", {"string \"x\n", "string \""}},
        {"sh", "echo ${unclosed\nz", {"keyword echo", "variable ${unclosed\n"}},
        {"sql",
         "SELECT id FROM t WHERE x IS NULL -- c\n# d",
         {"keyword SELECT", "keyword FROM", "keyword WHERE", "keyword IS", "literal NULL", "comment -- c",
          "comment # d"}},
        {"php",
         "$a = 'x\ny'; /*/ still */ ECHO",
         {"variable $a", "string 'x\ny'", "comment /*/ still */", "keyword ECHO"}},
        {"js",
         "const s = `a\n${b}`; let n = NaN, m = nan; undefinedX",
         {"keyword const", "string `a\n${b}`", "keyword let", "literal NaN"}},
        {"ts", "x = 'it\\'s'", {"string 'it\\'s'"}},
        // Numbers: hex, underscores and units are one number; "1." stops at the dot; "1e-5" is two.
        {"js",
         "0xFF 1_000 3.14 12px 1. 1e-5 a1",
         {"number 0xFF", "number 1_000", "number 3.14", "number 12px", "number 1", "number 1e", "number 5"}},
        {"swift", "let x: Self = self ?? nil", {"keyword let", "keyword Self", "keyword self", "literal nil"}},
        {"swift", "SELF letter", {}},
        {"js", "/**/x/* open", {"comment /**/", "comment /* open"}},
    });
}

TEST(SyntaxTest, EnvLexerFindsKeysValuesAndComments)
{
    // "#" starts a comment after a space, so "a#b" is one value, while "KEY= #x" gives an empty
    // value and a comment. Quoted values run over line breaks, and an unclosed quote takes in the
    // rest of the text, "B=2" included, which masking then hides too. Without quotes the spaces at
    // the end stay outside the value.
    expectTokens({
        {"env",
         "export GREETING = \"good day\" # note",
         {"keyword export", "key GREETING", "value \"good day\"", "comment # note"}},
        {".env", "KEY=a#b", {"key KEY", "value a#b"}},
        {"dotenv", "KEY= #x", {"key KEY", "value ", "comment #x"}},
        {"env", "KEY=", {"key KEY"}},
        {"env", "  # KEY=x", {"comment # KEY=x"}},
        {"env", "KEY: x  ", {"key KEY", "value x"}},
        {"env", "no separator here\n\n", {}},
        {"env", "=x", {"value x"}},
        {"env",
         "A=\"one\ntwo\nthree\" # c\nB=2",
         {"key A", "value \"one\ntwo\nthree\"", "comment # c", "key B", "value 2"}},
        {"env", "A='open\nB=2", {"key A", "value 'open\nB=2"}},
    });
}

TEST(SyntaxTest, YamlAndTomlLexers)
{
    // A YAML colon needs a space or the line's end after it, so "key:value" has no key, and "#"
    // inside "a/#top" starts no comment. "True" is a literal as a whole value but not inside a
    // list, where "true" is. TOML takes "yes" for no literal, and a missing name before the sign
    // still gives an empty key.
    expectTokens({
        {"yaml", "- name: \"x\" # c", {"keyword -", "key name", "string \"x\"", "comment # c"}},
        {"yml",
         "enabled: Yes\nport: 8_080\nref: *base\nanchor: &a",
         {"key enabled", "literal Yes", "key port", "number 8_080", "key ref", "variable *base", "key anchor",
          "variable &a"}},
        {"yaml",
         "path: a/#top\ntitle: \"a # b\"\n---\nkey:value",
         {"key path", "key title", "string \"a # b\"", "keyword ---"}},
        {"yaml",
         "list: [1, true, \"x\"]\nflow: [True]\nplain: True",
         {"key list", "number 1", "literal true", "string \"x\"", "key flow", "key plain", "literal True"}},
        {"yaml",
         "- - a: ~\n: v\n... x\nn: 1e3 # e\nh: 0x1F\nw: inf",
         {"keyword -", "keyword -", "key a", "literal ~", "key ", "keyword ...", "key n", "number 1e3", "comment # e",
          "key h", "number 0x1F", "key w", "number inf"}},
        {"toml",
         "[server.main]  # main\nport = 8080\nname = 'x'\non = yes",
         {"heading [server.main]", "comment # main", "key port", "number 8080", "key name", "string 'x'", "key on"}},
        {"toml",
         "[[servers]]\n[open\n= 1\nflag = true\nlist = [1, \"a#b\"] # c",
         {"heading [[servers]]", "heading [open", "key ", "number 1", "key flag", "literal true", "key list",
          "number 1", "string \"a#b\"", "comment # c"}},
    });
}

TEST(SyntaxTest, HtmlAndCssLexers)
{
    expectTokens({
        {"html",
         "<a href=\"x\" data-id=7>t</a>",
         {"tag <a", "attribute href", "string \"x\"", "attribute data-id", "tag >", "tag </a", "tag >"}},
        {"xml", "<br/>", {"tag <br", "tag />"}},
        {"svg", "x <!-- open\n<b>", {"comment <!-- open\n<b>"}},
        {"html", "a < b &amp; <1>", {}},
        {"blade",
         "<div @click=\"go\" v-on:click=go xml:lang='en'>",
         {"tag <div", "attribute @click", "string \"go\"", "attribute v-on:click", "attribute go", "attribute xml:lang",
          "string 'en'", "tag >"}},
        {"html", "<!-->x<?xml v?>", {"comment <!-->", "tag <?xml", "attribute v", "tag >"}},
        {"css",
         "a:hover, b { color: #fff; margin: -2px; }",
         {"tag a:hover", "tag b", "key color", "number #fff", "key margin"}},
        {"css", "@media (max-width: 600px) {", {"keyword @media", "tag (max-width: 600px)"}},
        {"scss", "} a { width : 50%; x: 1.5em }", {"tag a", "key width", "number 50%", "key x", "number 1.5em"}},
        {"css",
         "/*/ p /* x */ { content: \"a\nb\" }",
         {"comment /*/", "tag p", "comment /* x */", "key content", "string \"a\n", "string \" }"}},
        {"css", "@ x{}", {"keyword @", "tag x"}},
    });
}

TEST(SyntaxTest, MarkdownLexer)
{
    // Lines inside a fence are strings, so the "#" there makes no heading. Here "~~~" ends a fence
    // opened with backticks, and the heading after it is read as usual. Single-star emphasis gets
    // no token, while an unclosed "__x" or "`open" is still marked.
    expectTokens({
        {"md",
         "  ```js\n# not a heading\n\n~~~\n# Title",
         {"comment ```js", "string # not a heading", "comment ~~~", "heading # Title"}},
        {"markdown", "1) item **bold** and [link](page.md)", {"keyword 1)", "keyword **bold**", "attribute (page.md)"}},
        {"md", "*em* `code` __x", {"string `code`", "keyword __x"}},
        {"md",
         "> quote\n- a `open\n* b\n+c\n12. d",
         {"comment > quote", "keyword -", "string `open", "keyword *", "keyword 12."}},
    });
}

TEST(SyntaxTest, PositionsCountGraphemes)
{
    // "é" as e and a combining acute, a flag, a family emoji and a CRLF pair: each one character.
    const QString text =
        QString::fromUtf8("A=e\u0301\U0001F1EB\U0001F1F7\r\nB=\U0001F468\u200D\U0001F469\u200D\U0001F467 #x\r\n");
    const std::vector<Syntax::Token> tokens = Syntax::tokens(text, QStringLiteral("env"));
    // Counted in characters: A, "=", the accented e, the flag and the line break take 0 to 4, so
    // the first value is 2 to 4 and B starts at 5. The family emoji is the single position 7.
    const std::vector<Syntax::Token> expected{
        {0, 1, Syntax::Kind::Key},   {2, 4, Syntax::Kind::Value},    {5, 6, Syntax::Kind::Key},
        {7, 8, Syntax::Kind::Value}, {9, 11, Syntax::Kind::Comment},
    };
    EXPECT_EQ(tokens, expected);
    const QString hidden = Syntax::masked(text, tokens);
    EXPECT_EQ(hidden, QString::fromUtf8("A=\u2022\u2022\r\nB=\u2022 #x\r\n"));
    // One bullet replaces one character, so the count stays the same and the tokens of the
    // original text still fit the masked one.
    EXPECT_EQ(Unicode::graphemeCount(hidden), Unicode::graphemeCount(text));

    // A letter with a combining mark stays a word character; a quote with one is no quote.
    const QString word = QString::fromUtf8("return\u0301 'a\u0301' \"\u0301x");
    EXPECT_EQ(described(word, Syntax::tokens(word, QStringLiteral("js"))),
              QStringList{QString::fromUtf8("string 'a\u0301'")});
}

TEST(SyntaxTest, MaskingHidesOnlyValues)
{
    const QString text = QStringLiteral("export GREETING = \"good day\" # note\nA=\"x\ny\"");
    // The flag marks the tokens as wanted for masking; for a text this short they cover the same
    // places as without it.
    const std::vector<Syntax::Token> tokens = Syntax::tokens(text, QStringLiteral("env"), true);
    // The quotes are hidden together with the value, giving ten bullets for "good day" in its
    // quotes. The line break inside the second value stays, so the lines keep their places.
    EXPECT_EQ(Syntax::masked(text, tokens),
              QString::fromUtf8("export GREETING = \u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022 # "
                                "note\nA=\u2022\u2022\n\u2022\u2022"));
    // Other kinds and positions past the end change nothing.
    EXPECT_EQ(Syntax::masked(QStringLiteral("ab"), {{0, 2, Syntax::Kind::String}, {1, 9, Syntax::Kind::Value}}),
              QString::fromUtf8("a\u2022"));
    // A token that starts past the end is skipped without reading outside the text.
    EXPECT_EQ(Syntax::masked(QStringLiteral("ab"), {{5, 9, Syntax::Kind::Value}}), QStringLiteral("ab"));
}

TEST(SyntaxTest, LongTextsGiveNoTokensUnlessMaskingEnv)
{
    // A text of exactly the limit is still read: one long number, one token. One character more
    // turns the lexer off.
    const QString atLimit = QStringLiteral("1").repeated(Syntax::limit);
    EXPECT_EQ(Syntax::tokens(atLimit, QStringLiteral("js")).size(), 1u);
    const QString over = atLimit + u'1';
    // The flag lifts the limit for env alone; a long JavaScript text stays without tokens even
    // when it is set.
    EXPECT_TRUE(Syntax::tokens(over, QStringLiteral("js"), true).empty());
    EXPECT_TRUE(Syntax::tokens(QStringLiteral("K=") + over, QStringLiteral("env")).empty());
    // With no tokens a long env text would pass through masking unchanged and show its values, so
    // the flag has to give the key and the value at any length.
    EXPECT_EQ(Syntax::tokens(QStringLiteral("K=") + over, QStringLiteral("env"), true).size(), 2u);
    // Counted in characters: 60000 two-unit emoji are within the limit.
    const QString emoji = QString::fromUtf8("\U0001F600").repeated(60000);
    EXPECT_EQ(Syntax::tokens(QStringLiteral("\"") + emoji, QStringLiteral("js")).size(), 1u);
}

// Unicode's own grapheme break cases: each cluster of a case is one character, so masking
// a value over the whole text gives one bullet per cluster and keeps the line breaks.
TEST(SyntaxTest, PositionsFollowUnicodesGraphemeBreakCases)
{
    QFile cases(QStringLiteral("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt"));
    if (!cases.open(QIODevice::ReadOnly)) {
        // The data file is optional on a developer's machine, but in CI its absence is a failure,
        // so that the check can't drop out unnoticed.
        if (qEnvironmentVariable("CI") == u"true")
            FAIL() << "unicode-data is needed here (scripts/deps installs it)";
        GTEST_SKIP() << "no unicode-data";
    }
    int checked = 0;
    while (!cases.atEnd()) {
        // Each line of data may end in a comment after "#". Cutting it off leaves comment lines
        // empty, and those are passed over.
        const QString line = QString::fromUtf8(cases.readLine()).section(u'#', 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        QString text;
        QString expected;
        qsizetype clusters = 0;
        QString cluster;
        // Closes the cluster being collected and adds it to both strings. A line begins and ends
        // with a break mark, so this also runs with nothing collected and must then count nothing.
        const auto endCluster = [&] {
            if (cluster.isEmpty())
                return;
            const char32_t first = cluster.at(0).isHighSurrogate()
                                       ? QChar::surrogateToUcs4(cluster.at(0), cluster.at(1))
                                       : char32_t(cluster.at(0).unicode());
            // Masking keeps line breaks as they are. The first code point is enough to decide,
            // since a line break joins no other character except as the pair CR LF, which begins
            // with CR.
            const bool lineBreak =
                (first >= 0x0A && first <= 0x0D) || first == 0x85 || first == 0x2028 || first == 0x2029;
            expected += lineBreak ? cluster : QString(QChar(0x2022));
            text += cluster;
            ++clusters;
            cluster.clear();
        };
        // The division sign marks a break between clusters, the multiplication sign marks none,
        // and the other parts are code points in hexadecimal. So "÷ 0061 × 0308 ÷" is one cluster
        // of two code points and expects one bullet.
        for (const QString& part : line.split(u' ', Qt::SkipEmptyParts)) {
            if (part == u"\u00F7")
                endCluster();
            else if (part != u"\u00D7") {
                const char32_t code = part.toUInt(nullptr, 16);
                cluster += QString::fromUcs4(&code, 1);
            }
        }
        // Takes in a last cluster if no break mark closed it, and does nothing otherwise.
        endCluster();
        SCOPED_TRACE(line.toStdString());
        // The value token runs one past the counted clusters, which masking must tolerate. Should
        // the text be split more finely than the data says, the extra pieces become extra bullets
        // and the comparison fails.
        EXPECT_EQ(Syntax::masked(text, {{0, clusters + 1, Syntax::Kind::Value}}), expected);
        ++checked;
    }
    // A file that opens but yields few or no cases would otherwise pass without checking anything.
    EXPECT_GT(checked, 500);
}

} // namespace
} // namespace merrowby
