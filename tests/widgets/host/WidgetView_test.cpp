/*
 * Builds CardWidgetView from hand-made entries and inspects the resulting view tree, its
 * background and the card context. An entry without a snapshot becomes a message chosen by its
 * missing reason; one with a snapshot is drawn from the stored layout and roots at the entry's
 * date. Buttons are recorded by a stub builder, which shows which app and action reach it.
 */
#include "core/cards/Design.h"
#include "core/view/Inspect.h"
#include "tests/core/TestJson.h"
#include "tests/core/TestText.h"
#include "widgets/host/WidgetView.h"

#include <gtest/gtest.h>

namespace merrowby::widgets {

namespace {

using TestJson::json;
using Missing = CardEntry::Missing;

// NotWritten is also what makeCardEntry sets beside a snapshot it found, so these entries look
// like the provider's own.
CardEntry entryWith(WidgetSnapshot snapshot, QDateTime date = QDateTime(QDate(2026, 3, 2), QTime(10, 7)))
{
    return {date, std::move(snapshot), Missing::NotWritten};
}

WidgetSnapshot counter()
{
    WidgetSnapshot snapshot;
    snapshot.app = QStringLiteral("water");
    snapshot.name = QStringLiteral("Water");
    snapshot.layout = json(R"({"column": [{"text": "{$glasses} glasses"}, {"button": "Drink", "on": "drink"}]})");
    // The result is dereferenced unchecked, so this literal has to stay a JSON object.
    snapshot.roots = *json(R"({"glasses": 3, "settings": {}, "meta": {}})").objectValue();
    return snapshot;
}

TEST(CardWidgetView, AnEntryWithoutASnapshotSaysWhyAndWhatToDo)
{
    struct Case {
        Missing missing;
        const char* text;
    };
    const Case cases[] = {
        {Missing::None, "Add a card in Merrowby, then pick it here"},
        {Missing::Removed, "This card was removed. Hold the widget to pick another"},
        {Missing::NotWritten, "Open Merrowby to show this card here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CardWidgetView view{{QDateTime::currentDateTime(), std::nullopt, c.missing}, {}, {}};
        const view::Inspector inspector(view.body());
        EXPECT_EQ(inspector.texts(), QStringList{QString::fromUtf8(c.text)});
        EXPECT_EQ(inspector.symbols(), QStringList{"square.grid.2x2"});
        EXPECT_EQ(view.background(), Design::background());
    }
    const CardWidgetView placeholder{CardProvider::placeholder(QDateTime::currentDateTime()), {}, {}};
    EXPECT_EQ(view::Inspector(placeholder.body()).texts(), QStringList{"Open Merrowby to show this card here"});
}

TEST(CardWidgetView, DrawsTheSnapshotAtTheEntrysDateWithoutRunningAnything)
{
    // The card's bindings read the snapshot's roots, and its time the entry's date.
    WidgetSnapshot snapshot = counter();
    snapshot.layout = json(R"({"column": [{"text": "{$glasses} glasses"}, {"text": "{$now | time}"}]})");
    const QDateTime first(QDate(2026, 3, 2), QTime(10, 7));
    const QStringList a = view::Inspector(CardWidgetView{entryWith(snapshot, first), {}, {}}.body()).texts();
    const QStringList b =
        view::Inspector(CardWidgetView{entryWith(snapshot, first.addSecs(60)), {}, {}}.body()).texts();
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[0], u"3 glasses");
    // Both views share one snapshot and differ by a minute in entry date, so the time can't come
    // from the system clock. Only the difference is checked, not how the time is written.
    EXPECT_NE(a[1], b[1]);

    // Buttons go through the builder bound to the snapshot's app, and nowhere else.
    QStringList built;
    const WidgetButtonFor builder = [&built](const QString& app) {
        // The app is captured by value because the inner function is used after this call has
        // returned; the list is shared by reference and outlives both.
        return [&built, app](const QString& action, const JSONObject&, const view::View& label) {
            built << app + u'/' + action;
            return label;
        };
    };
    const view::Inspector drawn(CardWidgetView{entryWith(counter()), builder, {}}.body());
    // The entry is added while the body is built, without a click: app "water" and action "drink"
    // give "water/drink".
    EXPECT_EQ(built, QStringList{"water/drink"});
}

TEST(CardWidgetView, TheContextIsAWidgetsWhateverTheSnapshotAsks)
{
    WidgetSnapshot snapshot = counter();
    snapshot.style = json(R"({"accent": "#2255aa", "density": "normal"})");
    snapshot.unavailable.insert(QStringLiteral("drink"), QStringLiteral("Needs the phone"));
    const CardEntry entry = entryWith(snapshot);
    const CardContext context = entryCardContext(entry);
    // Holds although the snapshot's style asks for normal density.
    EXPECT_TRUE(context.compact);
    EXPECT_TRUE(context.inWidget);
    EXPECT_FALSE(context.showsToast);
    EXPECT_FALSE(context.showsToolbar);
    EXPECT_EQ(context.width, CardWidth::Narrow);
    EXPECT_EQ(context.scope.now, entry.date);
    // The expected accent goes through CardContext::style too, so the test doesn't depend on how
    // the hex value becomes a colour.
    EXPECT_EQ(context.accent, CardContext::style(json(R"({"style": {"accent": "#2255aa"}})")).accent);
    EXPECT_EQ(context.unavailable.value(QStringLiteral("drink")), u"Needs the phone");
    // Without a card style there is no poster, and the widget has the window's colour.
    EXPECT_FALSE(entryPosterLook(entry));
    // The extra parentheses keep the macro from splitting the braced initializer at its commas.
    EXPECT_EQ((CardWidgetView{entry, {}, {}}.background()), Design::background());

    // A poster card's fill is the whole widget's background.
    snapshot.cardStyle = json(R"({"look": "poster", "fill": "blue"})");
    // The earlier entry holds its own copy of the snapshot, so the card style set above reaches
    // only this one.
    const CardEntry poster = entryWith(snapshot);
    const std::optional<PosterLook> look = entryPosterLook(poster);
    ASSERT_TRUE(look);
    EXPECT_EQ((CardWidgetView{poster, {}, {}}.background()), look->fill);
    // The context carries the same look as the background, so the card and the area around it
    // agree.
    EXPECT_EQ(entryCardContext(poster).poster, look);
}

} // namespace
} // namespace merrowby::widgets
