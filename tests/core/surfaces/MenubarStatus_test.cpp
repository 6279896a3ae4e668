#include "core/catalogue/Catalogue.h"
#include "core/expr/Scope.h"
#include "core/surfaces/MenubarStatus.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace merrowby {

namespace {

Scope scope()
{
    return Scope({{"n", 7}, {"word", "busy"}, {"ends", 4000000000.0}}, QLocale::c(), QTimeZone::utc(),
                 QDateTime::fromSecsSinceEpoch(0));
}

JSONValue withMenubar(const char* view)
{
    return TestJson::json((QByteArray(R"({"app": "x", "views": {"menubar": )") + view + "}}").constData());
}

// Character boundaries as ICU's own break iterator finds them, independent of the code under test.
std::vector<int32_t> icuBoundaries(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    const icu::UnicodeString u(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    it->setText(u);
    std::vector<int32_t> bounds;
    for (int32_t b = it->first(); b != icu::BreakIterator::DONE; b = it->next())
        bounds.push_back(b);
    return bounds;
}

TEST(MenubarStatusTest, StatusFromTheMenubarView)
{
    struct Case {
        const char* view;
        std::optional<MenubarStatus> expected;
    };
    const Case cases[] = {
        {R"({"label": "$n"})", MenubarStatus{"7", {}, {}, {}, {}}},
        {R"({"label": 7})", MenubarStatus{"7", {}, {}, {}, {}}},
        {R"({"label": "{$"})", MenubarStatus{"", {}, {}, {}, {}}},
        {R"({"label": "x", "label_tone": "$word"})", MenubarStatus{"x", {}, {}, {}, {}}},
        {R"({"label": "x", "label_tone": " good"})", MenubarStatus{"x", {}, {}, {}, {}}},
        {R"({"label": "x", "label_tone": "good"})", MenubarStatus{"x", "good", {}, {}, {}}},
        {R"({"label": "x", "label_fill": " blue "})", MenubarStatus{"x", {}, {}, "blue", "white"}},
        {R"({"label": "x", "label_fill": "yellow"})", MenubarStatus{"x", {}, {}, "yellow", "black"}},
        {R"({"label": "x", "label_fill": "blue", "label_text": "black"})", MenubarStatus{"x", {}, {}, "blue", "white"}},
        {R"({"label": "x", "label_fill": "blue", "label_text": "blue"})", MenubarStatus{"x", {}, {}, "blue", "white"}},
        {R"({"label": "x", "label_fill": "blue", "label_text": "pink"})", MenubarStatus{"x", {}, {}, "blue", "pink"}},
        {R"({"label": "x", "label_fill": "good", "label_text": "green"})", MenubarStatus{"x", {}, {}, "good", "white"}},
        {R"({"label": "x", "label_text": "pink"})", MenubarStatus{"x", {}, {}, {}, {}}},
        {R"({"label": "x", "label_fill": "none", "label_text": "pink"})", MenubarStatus{"x", {}, {}, {}, {}}},
        {R"({"label": "x", "label_icon": " timer "})", MenubarStatus{"x", {}, "timer", {}, {}}},
        {R"({"label": "x", "label_icon": "a b"})", MenubarStatus{"x", {}, {}, {}, {}}},
        {R"({"label_tone": "good"})", std::nullopt},
        {R"({})", std::nullopt},
        {R"("label")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        EXPECT_EQ(MenubarStatus::of(withMenubar(c.view), scope()), c.expected);
    }
    const QString longIcon(81, u'a');
    EXPECT_EQ(
        MenubarStatus::of(
            JSONValue{{"views", JSONValue{{"menubar", JSONValue{{"label", "x"}, {"label_icon", longIcon}}}}}}, scope())
            ->icon,
        std::nullopt);
}

TEST(MenubarStatusTest, MenubarViewAndMenuMode)
{
    const JSONValue noViews = TestJson::json(R"({"app": "x"})");
    EXPECT_EQ(MenubarStatus::menubarView(noViews), JSONValue(JSONObject{}));
    EXPECT_EQ(MenubarStatus::of(noViews, scope()), std::nullopt);
    EXPECT_EQ(MenubarStatus::inMenu(noViews), "card");
    EXPECT_FALSE(MenubarStatus::hasLabel(noViews));

    const JSONValue floatingOnly = TestJson::json(R"({"app": "x", "views": {"floating": {}}})");
    EXPECT_EQ(MenubarStatus::menubarView(floatingOnly), std::nullopt);
    EXPECT_EQ(MenubarStatus::inMenu(withMenubar(R"({"in_menu": "row"})")), "row");
    EXPECT_TRUE(MenubarStatus::hasLabel(withMenubar(R"({"label": ""})")));
}

TEST(MenubarStatusTest, LabelsAreCutAtTwentyFourCharactersAsIcuCountsThem)
{
    const QString flag = QString::fromUtf8("\U0001F1EB\U0001F1F7");                         // one character, 4 units
    const QString family = QString::fromUtf8("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, 8 units
    const QString accent = QStringLiteral("e\u0301");                                       // one character, 2 units
    const QString labels[] = {
        QString(24, u'a'),
        QString(34, u'a'),
        QString(23, u'a') + flag,
        QString(22, u'a') + family + flag,
        QString(20, u'a') + accent.repeated(6),
        flag.repeated(30),
        QString(22, u'a') + QStringLiteral("\r\nbc"), // a line end is one character
    };
    for (const QString& label : labels) {
        SCOPED_TRACE(label.toStdString());
        const std::vector<int32_t> bounds = icuBoundaries(label);
        const qsizetype characters = qsizetype(bounds.size()) - 1;
        const QString expected = characters <= 24 ? label : label.left(bounds[23]) + QStringLiteral("…");
        const std::optional<MenubarStatus> status =
            MenubarStatus::of(JSONValue{{"views", JSONValue{{"menubar", JSONValue{{"label", label}}}}}}, scope());
        ASSERT_TRUE(status);
        EXPECT_EQ(status->label, expected);
        EXPECT_LE(qsizetype(icuBoundaries(status->label).size()) - 1, MenubarStatus::maxLength);
    }
}

TEST(MenubarStatusTest, LiveWhenTimePassesByItself)
{
    EXPECT_TRUE(MenubarStatus::isLive(withMenubar(R"({"label": "{$ends | until}"})")));
    EXPECT_TRUE(MenubarStatus::isLive(withMenubar(R"({"label": "{$now | time}"})")));
    EXPECT_TRUE(MenubarStatus::isLive(withMenubar(R"({"label": "x", "label_fill": "$now | ago"})")));
    EXPECT_FALSE(MenubarStatus::isLive(withMenubar(R"({"label": "wait until noon"})")));
    EXPECT_FALSE(MenubarStatus::isLive(withMenubar(R"({"label": "$n"})")));
    EXPECT_FALSE(MenubarStatus::isLive(TestJson::json(R"({"views": {"floating": {}}})")));
}

TEST(MenubarStatusTest, HardToReadAndAutoText)
{
    struct Case {
        const char* fill;
        const char* text;
        bool hard;
    };
    const Case cases[] = {
        {"green", "green", true},  {"good", "green", true},    {"bad", "red", true},     {"neutral", "gray", true},
        {"warn", "orange", true},  {"mint", "white", true},    {"cyan", "white", true},  {"indigo", "black", true},
        {"accent", "black", true}, {"good", "red", false},     {"warn", "green", false}, {"none", "auto", false},
        {"blue", "white", false},  {"yellow", "black", false}, {"gray", "black", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenubarStatus::hardToRead(c.fill, c.text), c.hard) << c.fill << " " << c.text;
    // Every fill a status may have takes black text exactly when it is light.
    for (const QString& fill : Catalogue::labelFills()) {
        const bool light = fill == "yellow" || fill == "mint" || fill == "cyan";
        EXPECT_EQ(MenubarStatus::autoText(fill), light ? "black" : "white") << fill.toStdString();
    }
    // A name that is no status fill (already refused as one) still reads white.
    for (const char* other : {"white", "black", "auto", ""})
        EXPECT_EQ(MenubarStatus::autoText(other), "white") << other;
}

TEST(StatusItemsTest, ShownAndToggled)
{
    const QStringList candidates{"a", "b", "c", "d", "e", "f", "g"};
    EXPECT_EQ(StatusItems::shown(candidates, std::nullopt), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(StatusItems::shown(candidates, QStringList{"g", "x", "a"}), (QStringList{"g", "a"}));
    EXPECT_EQ(StatusItems::toggled("f", candidates, std::nullopt), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(StatusItems::toggled("c", candidates, std::nullopt), (QStringList{"a", "b", "d", "e"}));
    EXPECT_EQ(StatusItems::toggled("x", candidates, QStringList{"a"}), QStringList{"a"});
    EXPECT_EQ(StatusItems::toggled("b", candidates, QStringList{"a"}), (QStringList{"a", "b"}));
    // An app picked twice shows once, and leaves its second place to the next pick.
    const QStringList twice{"a", "a", "a", "a", "a", "b"};
    EXPECT_EQ(StatusItems::shown(candidates, twice), (QStringList{"a", "b"}));
    EXPECT_EQ(StatusItems::toggled("c", candidates, twice), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(StatusItems::toggled("a", candidates, twice), QStringList{"b"});
}

} // namespace
} // namespace merrowby
