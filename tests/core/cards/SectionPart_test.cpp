// The section part: its title row, when its children show, and the fold a person chose, kept
// for the view and, with a view-state key, in the remembered view state under a key no title can
// bend into another.

#include "core/cards/PartView.h"
#include "core/cards/SectionPart_p.h"
#include "core/cards/ViewMemory.h"
#include "tests/core/cards/PartDrawing.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using PartDrawing::Drawn;

const auto drawPart = [](const JSONObject& object, const CardContext& context) {
    return PartView{object, context}.body();
};

JSONObject roots()
{
    return JSONObject{{"yes", JSONValue(true)}, {"no", JSONValue(false)}, {"name", JSONValue(QStringLiteral("Ada"))}};
}

// A settings file of its own for each test; nothing remembered once it ends.
class SectionMemory : public ::testing::Test {
protected:
    void SetUp() override { ViewMemory::useFile(path()); }
    void TearDown() override { ViewMemory::useFile(QString()); }
    QString path() const { return dir.path() + QStringLiteral("/settings.ini"); }
    static Drawn draw(const char* part, std::optional<QString> key)
    {
        return Drawn(part, drawPart, roots(), [key](CardContext& context) { context.viewStateKey = key; });
    }
    QTemporaryDir dir;
};

TEST_F(SectionMemory, WhenTheChildrenShow)
{
    const struct {
        const char* part;
        QStringList texts;
        bool chevron;
    } cases[] = {
        // Not collapsible: always open, "collapsed" ignored, no chevron.
        {R"({"section": "Recent", "collapsed": true, "children": [{"text": "a"}, {"text": "b"}]})",
         {"Recent", "a", "b"},
         false},
        {R"({"section": "Recent", "collapsible": "true", "collapsed": true, "children": [{"text": "a"}]})",
         {"Recent", "a"},
         false},
        {R"({"section": "Recent", "collapsible": true, "collapsed": true, "children": [{"text": "a"}]})",
         {"Recent"},
         true},
        {R"({"section": "Recent", "collapsible": true, "collapsed": "$yes", "children": [{"text": "a"}]})",
         {"Recent"},
         true},
        {R"({"section": "Recent", "collapsible": true, "collapsed": "$no", "children": [{"text": "a"}]})",
         {"Recent", "a"},
         true},
        // A "collapsed" that doesn't parse counts as null: open.
        {R"({"section": "Recent", "collapsible": true, "collapsed": "{$yes", "children": [{"text": "a"}]})",
         {"Recent", "a"},
         true},
        {R"({"section": "Hi {$name}", "children": "not a list"})", {"Hi Ada"}, false},
        {R"({"section": null, "children": []})", {"—"}, false},
        // Bidi overrides and control characters show instead of reordering the row.
        {R"({"section": "a\u202Eb\u0007"})", {"a\uFFFDb\uFFFD"}, false},
        {R"({"section": "T", "trailing": {"text": "end"}, "children": [{"text": "a"}]})", {"T", "end", "a"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.part);
        const Drawn drawn = draw(c.part, std::nullopt);
        EXPECT_EQ(drawn.texts(), c.texts);
        // The chevron points down while open.
        const QString chevron = c.texts.size() > 1 ? "chevron.down" : "chevron.right";
        EXPECT_EQ(drawn.inspector.symbols(), c.chevron ? QStringList{chevron} : QStringList{});
        EXPECT_EQ(drawn.inspector.buttons().size(), c.chevron ? 1u : 0u);
    }
}

TEST_F(SectionMemory, AFoldLastsForTheViewWithoutAKey)
{
    const char* part = R"({"section": "Recent", "collapsible": true, "collapsed": true, "children": [{"text": "a"}]})";
    Drawn drawn = draw(part, std::nullopt);
    ASSERT_TRUE(drawn.inspector.press("Recent"));
    EXPECT_EQ(drawn.texts(), (QStringList{"Recent", "a"}));
    EXPECT_EQ(drawn.inspector.symbols(), QStringList{"chevron.down"});
    // A new view of the part starts closed again: nothing was kept.
    EXPECT_EQ(draw(part, std::nullopt).texts(), QStringList{"Recent"});
    ASSERT_TRUE(drawn.inspector.press("Recent"));
    EXPECT_EQ(drawn.texts(), QStringList{"Recent"});
    // In a widget the same chevron and title, but nothing to press.
    const Drawn widget(part, drawPart, roots(), [](CardContext& context) { context.inWidget = true; });
    EXPECT_EQ(widget.inspector.symbols(), QStringList{"chevron.right"});
    EXPECT_EQ(widget.texts(), QStringList{"Recent"});
    EXPECT_TRUE(widget.inspector.buttons().empty());
}

TEST_F(SectionMemory, AFoldIsRememberedUnderTheCardAndTitle)
{
    const char* part = R"({"section": "Recent", "collapsible": true, "collapsed": true, "children": [{"text": "a"}]})";
    Drawn drawn = draw(part, QStringLiteral("home"));
    ASSERT_TRUE(drawn.inspector.press("Recent"));
    EXPECT_EQ(QSettings(path(), QSettings::IniFormat).value("views/section.home.Recent").toBool(), true);
    // Every later view with that key starts open, whatever "collapsed" says; a section of the
    // same title on that card shares it; another card's doesn't.
    EXPECT_EQ(draw(part, QStringLiteral("home")).texts(), (QStringList{"Recent", "a"}));
    EXPECT_EQ(draw(R"({"section": "Recent", "collapsible": true, "collapsed": "$yes", "children": [{"text": "b"}]})",
                   QStringLiteral("home"))
                  .texts(),
              (QStringList{"Recent", "b"}));
    EXPECT_EQ(draw(part, QStringLiteral("away")).texts(), QStringList{"Recent"});
    // Closed again: remembered closed, though "collapsed" is false.
    ASSERT_TRUE(drawn.inspector.press("Recent"));
    EXPECT_EQ(draw(R"({"section": "Recent", "collapsible": true, "children": [{"text": "a"}]})", QStringLiteral("home"))
                  .texts(),
              QStringList{"Recent"});
    // A value there that is no bool is ignored.
    {
        QSettings(path(), QSettings::IniFormat).setValue("views/section.home.Odd", "maybe");
    }
    ViewMemory::useFile(path());
    EXPECT_EQ(draw(R"({"section": "Odd", "collapsible": true, "collapsed": true, "children": [{"text": "a"}]})",
                   QStringLiteral("home"))
                  .texts(),
              QStringList{"Odd"});
}

// Titles holding the settings file's own separators, escapes and other scripts: each section
// keeps its own fold, every key stays one key of the one group, and a title can't write into
// another card's key.
TEST_F(SectionMemory, TitlesCannotReachAnotherKey)
{
    const QStringList titles = {"a/b", "a\\b",  "a=b",  "a",         "b",         "a.b", "a%2Fb", "a;b",
                                "a b", "Grüße", "東京", "[General]", "a\nb=true", "a,b", "#x"};
    for (const QString& title : titles) {
        SCOPED_TRACE(title.toStdString());
        JSONObject part{
            {"section", JSONValue(title)},
            {"collapsible", JSONValue(true)},
            {"collapsed", JSONValue(true)},
            {"children", JSONValue::array({JSONValue(JSONObject{{"text", JSONValue(QStringLiteral("in"))}})})}};
        CardContext context = CardTesting::context(std::make_shared<CardTesting::Calls>());
        context.viewStateKey = QStringLiteral("k");
        view::Inspector inspector{PartView{JSONValue(part), context}.body()};
        ASSERT_TRUE(inspector.press(title.contains('\n') ? inspector.buttons().front().label : title));
        // Opening this one opens no other title's section, nor that of the card "k.a".
        for (const QString& other : titles) {
            if (other == title)
                continue;
            const SectionPart section{JSONObject{{"section", JSONValue(other)},
                                                 {"collapsible", JSONValue(true)},
                                                 {"collapsed", JSONValue(true)}},
                                      context};
            EXPECT_FALSE(section.isOpen(std::nullopt)) << other.toStdString();
        }
        CardContext nested = context;
        nested.viewStateKey = QStringLiteral("k.a");
        EXPECT_FALSE((SectionPart{JSONObject{{"section", JSONValue(QStringLiteral("b"))},
                                             {"collapsible", JSONValue(true)},
                                             {"collapsed", JSONValue(true)}},
                                  nested}
                          .isOpen(std::nullopt)));
        // Closed again, so the next title starts from all closed.
        ASSERT_TRUE(inspector.press(inspector.buttons().front().label));
    }
    // One group, one plain ASCII key per title.
    QSettings file(path(), QSettings::IniFormat);
    file.beginGroup("views");
    EXPECT_TRUE(file.childGroups().isEmpty());
    EXPECT_EQ(file.childKeys().size(), titles.size());
    for (const QString& key : file.childKeys()) {
        EXPECT_TRUE(key.startsWith("section.k."));
        for (QChar c : key)
            EXPECT_TRUE(c.isLetterOrNumber() || QStringLiteral(".%-_~").contains(c)) << key.toStdString();
    }
}

} // namespace
} // namespace merrowby
