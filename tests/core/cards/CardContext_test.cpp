/*
 * Exercises CardContext and CardWidth through their return values and fields, without drawing a
 * card. Most tests run a table of small JSON inputs and compare each result with the value beside
 * it. The static functions style and declaredStateOnly take a parsed document and need no context,
 * while the text and default checks build one through contextWith. State writes are watched by
 * wrapping a recording function in declaredStateOnly and calling the wrapper as a card would.
 */
#include "core/cards/CardContext.h"
#include "core/platform/FileInput.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// The four callbacks take an action, a submitted text, a URL and a state write, and drop them.
// Tests built on this context can therefore judge only what it returns or holds, not what it
// passes on.
CardContext contextWith(Scope scope)
{
    return CardContext(
        std::move(scope), CardWidth::Default, std::nullopt, false, {}, [](const QString&, const JSONObject&) {},
        [](const QString&) {}, [](const QUrl&) {}, [](const QString&, const QStringList&, const JSONValue&) {});
}

// An accent counts only as "#" followed by exactly six hex digits, in either case: "#1a2B3c" gives
// red 0x1a / 255, about 0.102. Short, eight-digit, padded or signed forms yield no accent. Density
// is read separately, so the numeric accent 123456 is dropped while the "compact" next to it still
// holds, and "Compact" with a capital does not match.
TEST(CardContextTest, StyleReadsAccentAndDensityIndependently)
{
    struct Case {
        const char* document;
        std::optional<view::Rgba> accent;
        bool compact;
    } cases[] = {
        {R"({"style": {"accent": "#1a2B3c"}})", view::Rgba{0x1a / 255.0, 0x2b / 255.0, 0x3c / 255.0, 1}, false},
        {R"({"style": {"accent": "#FFFFFF", "density": "compact"}})", view::Rgba{1, 1, 1, 1}, true},
        {R"({"style": {"accent": "#12345"}})", std::nullopt, false},
        {R"({"style": {"accent": "#12345678"}})", std::nullopt, false},
        {R"({"style": {"accent": "123456"}})", std::nullopt, false},
        {R"({"style": {"accent": " #123456"}})", std::nullopt, false},
        {R"({"style": {"accent": "#123456 "}})", std::nullopt, false},
        {R"({"style": {"accent": "#abc"}})", std::nullopt, false},
        {R"({"style": {"accent": "#12345g"}})", std::nullopt, false},
        {R"({"style": {"accent": "#+12345"}})", std::nullopt, false},
        {R"({"style": {"accent": 123456, "density": "compact"}})", std::nullopt, true},
        {R"({"style": {"density": "Compact"}})", std::nullopt, false},
        {R"({"style": {"density": "comfortable"}})", std::nullopt, false},
        {R"({"style": "compact"})", std::nullopt, false},
        {R"({})", std::nullopt, false},
        {R"([{"style": {"density": "compact"}}])", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        const CardContext::Style style = CardContext::style(json(c.document));
        EXPECT_EQ(style.compact, c.compact) << c.document;
        EXPECT_EQ(style.accent.has_value(), c.accent.has_value()) << c.document;
        // Leaves the case once only one side has an accent. The mismatch is already reported, and
        // dereferencing the empty optional below would be undefined.
        if (style.accent.has_value() != c.accent.has_value())
            continue;
        if (c.accent) {
            const view::Rgba drawn = style.accent->resolve(view::ColorScheme::Light);
            // Channels are quotients of 255 held as doubles, so they are compared with a
            // tolerance. One colour step is about 0.0039, so 1e-9 still catches a digit that is
            // off by one.
            EXPECT_NEAR(drawn.r, c.accent->r, 1e-9) << c.document;
            EXPECT_NEAR(drawn.g, c.accent->g, 1e-9) << c.document;
            EXPECT_NEAR(drawn.b, c.accent->b, 1e-9) << c.document;
            EXPECT_EQ(drawn.a, 1) << c.document;
            // Resolving for Dark must give the same colour as for Light, so a document's accent
            // looks the same in both schemes.
            EXPECT_EQ(style.accent->resolve(view::ColorScheme::Dark), drawn) << "an accent does not adapt";
        }
    }
}

// A dash stands for a missing value, an explicit null, a path that leads nowhere and a template
// whose brace is never closed. An empty string is a value of its own and stays empty instead of
// becoming a dash.
TEST(CardContextTest, TextResolvesInItsScopeWithADashForNothing)
{
    // "gone" exists but is null, whereas "missing" is no root at all, so both ways of finding
    // nothing are covered. The C locale and UTC keep the machine's own settings out of the shown
    // text.
    const CardContext context = contextWith(Scope(JSONObject{{QStringLiteral("count"), 3},
                                                             {QStringLiteral("name"), "Ada"},
                                                             {QStringLiteral("gone"), JSONValue()},
                                                             {QStringLiteral("list"), JSONValue::array({1, "a"})}},
                                                  QLocale::c(), QTimeZone::utc(), QDateTime()));
    const QString dash = QStringLiteral("—");
    struct Case {
        // nullopt means there is no value at all and reaches text as a null pointer, while
        // JSONValue() is a null that was written down.
        std::optional<JSONValue> value;
        QString shown;
    } cases[] = {
        {std::nullopt, dash},
        {JSONValue(), dash},
        {JSONValue("Hi {$name"), dash},
        {JSONValue("$gone"), dash},
        {JSONValue("$missing.path"), dash},
        {JSONValue(3), QStringLiteral("3")},
        {JSONValue(true), QStringLiteral("true")},
        {JSONValue("$count"), QStringLiteral("3")},
        {JSONValue("Hi {$name}"), QStringLiteral("Hi Ada")},
        {JSONValue("$list"), QStringLiteral("[1,\"a\"]")},
        {JSONValue("plain words"), QStringLiteral("plain words")},
        {JSONValue(""), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(context.text(c.value ? &*c.value : nullptr), c.shown)
            << (c.value ? c.value->encoded().constData() : "none");
}

TEST(CardContextTest, ConstructorLeavesEveryOtherMemberAtItsDefault)
{
    const CardContext context = contextWith(Scope());
    EXPECT_TRUE(context.showsToast);
    EXPECT_TRUE(context.showsToolbar);
    EXPECT_FALSE(context.inWidget);
    EXPECT_TRUE(context.unavailable.isEmpty());
    EXPECT_EQ(context.toolbarTrailingInset, 0);
    // The members are joined into one expression, so a failure here says that something is set but
    // not which one. A new optional member has to be added by hand to be covered.
    EXPECT_FALSE(context.poster || context.widestLeadingNumber || context.viewStateKey || context.appFolder
                 || context.receivedFolder || context.drawingsFolder || context.keptFolder);
    EXPECT_FALSE(context.canRead || context.onChange || context.cameraPreview || context.dragSource || context.pickFiles
                 || context.onFiles || context.widgetButton);
    EXPECT_FALSE(context.fillsHeight || context.fillsTall || context.isListRow || context.isRowAction
                 || context.fillsCell || context.avatarRing || context.insetGroupList || context.detectsLinks
                 || context.errorsShownByRow);
}

// The wrapper looks up only the top-level key among the document's declared state. The path below
// it and the value's type are not held against the declaration: "picked" is declared as a list,
// yet the write of 2 at a.b goes through.
TEST(CardContextTest, WritesOnlyReachDeclaredStateKeys)
{
    QStringList written;
    const CardContext::WriteCall write =
        CardContext::declaredStateOnly(json(R"({"state": {"picked": {"type": "list"}, "café": {"type": "text"}}})"),
                                       [&written](const QString& key, const QStringList& path, const JSONValue& value) {
                                           // Joins key, path and value into one line, so a write
                                           // of 2 to picked at {a, b} is recorded as
                                           // "picked/a.b=2", and an empty path leaves nothing
                                           // between the slash and the equals sign.
                                           written << key + "/" + path.join('.') + "=" + value.plainText();
                                       });
    write("picked", {}, JSONValue(JSONArray{1}));
    write("picked", {"a", "b"}, 2);
    // Here the accented letter is "e" plus a combining accent, so its code units differ from the
    // declared key's. The write must still match, and it arrives in the caller's spelling, as the
    // expected list shows.
    const QString decomposed = QString::fromUtf8("cafe\xcc\x81"); // the declared key, decomposed
    write(decomposed, {}, "x");
    write("other", {}, 3);
    write("", {}, 4);
    write("running", {}, true);
    EXPECT_EQ(written, (QStringList{"picked/=[1]", "picked/a.b=2", decomposed + "/=x"}));

    // A document without state declares nothing.
    int calls = 0;
    // A state that is a number instead of an object has no keys to match. The generic lambda
    // accepts whatever arguments come, because only the number of calls matters.
    CardContext::declaredStateOnly(json(R"({"state": 5})"), [&calls](auto&&...) { ++calls; })("x", {}, 1);
    EXPECT_EQ(calls, 0);
}

TEST(CardContextTest, WidthClasses)
{
    EXPECT_EQ(CardWidth(CardWidth::Narrow).points(), 340);
    EXPECT_EQ(CardWidth(CardWidth::Default).points(), 420);
    EXPECT_EQ(CardWidth(CardWidth::Wide).points(), 720);
    EXPECT_EQ(CardWidth::menuCard, 292);
    EXPECT_EQ(CardWidth::menuSideInset, 8);
    // Each width must survive the trip to its raw name and back, so a width added to allCases
    // without a matching name in fromRaw fails here.
    for (CardWidth::Value width : CardWidth::allCases)
        EXPECT_EQ(CardWidth::fromRaw(CardWidth(width).rawValue()), CardWidth(width));
    EXPECT_EQ(CardWidth(CardWidth::allCases[0]).rawValue(), QStringLiteral("narrow"));
    EXPECT_EQ(CardWidth(CardWidth::allCases[2]).rawValue(), QStringLiteral("wide"));
    // Names match exactly: a capital, a leading space or an empty name gives no width instead of
    // falling back to the default.
    EXPECT_FALSE(CardWidth::fromRaw(QStringLiteral("Wide")));
    EXPECT_FALSE(CardWidth::fromRaw(QStringLiteral(" wide")));
    EXPECT_FALSE(CardWidth::fromRaw(QString()));
}

} // namespace
} // namespace merrowby
