// Sections, tabs and trees drawn offscreen on real Qt Quick items: a click on a section's title,
// a tab or a tree line changes what the card shows, in place.

#include "core/cards/CardContext.h"
#include "core/cards/CardView.h"
#include "core/expr/AppScope.h"
#include "tests/ui/view/TestHost.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestHost::click;
using TestHost::findText;

// The doc value nests one array, so the tree starts with a line that can open, and the words true
// and null are found only inside it.
const char* foldingApp = R"({
  "state": { "doc": { "type": "object", "default": { "a": [true, null], "b": 1 } } },
  "cards": [ { "id": "main", "layout": { "column": [
    { "section": "Recent", "collapsible": true, "collapsed": true, "children": [{ "text": "folded away" }] },
    { "tabs": [ { "label": "Open", "children": [{ "text": "first tab" }] },
                { "label": "Done", "children": [{ "text": "second tab" }] } ] },
    { "tree": "$doc" }
  ] } } ]
})";

// The context's callbacks are all empty and the view is set once, so whatever a click changes
// comes from the drawn parts themselves, not from a state write or a rebuilt card.
TEST(FoldingParts, ClicksOpenSectionsPickTabsAndOpenTreeLines)
{
    const JSONValue app = *JSONValue::parse(QByteArray(foldingApp));
    // No stored state is given, only the declared defaults, so $doc resolves to {"a": [true,
    // null], "b": 1}.
    const Scope scope(AppScope::roots(app, AppScope::defaults(app), {}, {}, {}, std::nullopt), QLocale::c(),
                      QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    const CardContext context(scope, CardWidth::Default, std::nullopt, false, {}, {}, {}, {}, {});
    ui::OffscreenView v({.width = 420, .height = 500, .background = QColor(Qt::white)});
    v.setView(CardView((*app["cards"].arrayValue())[0]["layout"], std::nullopt, std::nullopt, context, {}).body());
    v.grab();
    // This pointer is used after every click, so the test relies on the root staying while the
    // items below it change.
    QQuickItem* root = v.host().rootItem();

    // Checking for absence first is what ties the later find to the click.
    EXPECT_FALSE(findText(root, "folded away"));
    QQuickItem* recent = findText(root, "Recent");
    ASSERT_TRUE(recent);
    click(v.window(), recent);
    // Flushing applies what the click changed before the next lookup reads the items.
    v.host().flush();
    EXPECT_TRUE(findText(root, "folded away"));

    EXPECT_TRUE(findText(root, "first tab"));
    QQuickItem* done = findText(root, "Done");
    ASSERT_TRUE(done);
    click(v.window(), done);
    v.host().flush();
    EXPECT_TRUE(findText(root, "second tab"));
    // Picking a tab has to take the other's content away, not just add its own.
    EXPECT_FALSE(findText(root, "first tab"));

    EXPECT_FALSE(findText(root, "true"));
    // The closed line for "a" sums up its array, [true, null], by its count.
    QQuickItem* line = findText(root, "[2 items]");
    ASSERT_TRUE(line);
    click(v.window(), line);
    v.host().flush();
    EXPECT_TRUE(findText(root, "true"));
    EXPECT_TRUE(findText(root, "null"));
    // And closed again by a second click.
    click(v.window(), findText(root, "[2 items]"));
    v.host().flush();
    EXPECT_FALSE(findText(root, "true"));
}

// Lines with and without a chevron, mixed: every line is as tall as the next, so the outline
// steps down evenly whatever kind of value each line holds.
TEST(FoldingParts, TreeLinesAreEvenlySpaced)
{
    // "b" and "d" hold children and the other four are plain values, so both kinds of line sit
    // next to each other.
    const JSONValue app = *JSONValue::parse(QByteArray(R"({"cards": [{"id": "main", "layout":
        {"tree": {"a": 1, "b": [1], "c": true, "d": {"k": 1}, "e": "text", "f": null}}}]})"));
    const Scope scope(AppScope::roots(app, AppScope::defaults(app), {}, {}, {}, std::nullopt), QLocale::c(),
                      QTimeZone::utc(), QDateTime::currentDateTimeUtc());
    const CardContext context(scope, CardWidth::Default, std::nullopt, false, {}, {}, {}, {}, {});
    ui::OffscreenView v({.width = 420, .height = 300, .background = QColor(Qt::white)});
    v.setView(CardView((*app["cards"].arrayValue())[0]["layout"], std::nullopt, std::nullopt, context, {}).body());
    v.grab();
    QQuickItem* root = v.host().rootItem();
    QList<double> tops;
    for (const char* key : {"a:", "b:", "c:", "d:", "e:", "f:"}) {
        QQuickItem* item = findText(root, QString::fromUtf8(key));
        ASSERT_TRUE(item) << key;
        // An item's own y is relative to its parent, so the tops are compared in scene
        // coordinates.
        tops.append(item->mapToScene(QPointF(0, 0)).y());
    }
    // The first gap is the measure, so the loop starts at the second: six tops give five gaps, and
    // i runs from 1 to 4. Each is held against that first gap, so half-point errors can't add up
    // unseen down the outline.
    for (qsizetype i = 1; i + 1 < tops.size(); ++i)
        EXPECT_NEAR(tops[i + 1] - tops[i], tops[1] - tops[0], 0.5) << "after line " << i;
}

} // namespace
} // namespace merrowby
