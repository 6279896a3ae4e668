/*
 * Builds dock bars from made-up apps and a settings file in a temporary directory, then inspects
 * the element tree that body() returns rather than a drawn window. The fixture's viewOf joins the
 * pieces: it resolves the kept ids against the installed faces and hooks the view's actions to
 * lists that the tests read afterwards. Presses, menu rows and drops run the view's own closures,
 * so their effect is looked up in the settings or in those lists. Items are worked out while
 * viewOf runs, so a test changes the settings and `existing` first and calls viewOf again after a
 * later change.
 */
#include "core/shell/AppHeader.h"
#include "core/shell/DockView.h"
#include "core/shell/StatusColours.h"
#include "core/view/Inspect.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// A valid app; `label` gives it a live menu-bar status of `tone`.
AppFace app(const QString& id, const std::optional<QString>& label = std::nullopt, const QString& tone = "good")
{
    AppFace face;
    face.id = id;
    // The name becomes the text that tests search for: id "a" gives "App a", both as the button to
    // press and as its help.
    JSONObject document{{QStringLiteral("name"), JSONValue(QStringLiteral("App ") + id)}};
    // Without a label the document has no "views" key at all, so the face has no menu-bar status
    // and its menu makes no status offer.
    if (label)
        document.insert(
            QStringLiteral("views"),
            JSONValue(JSONObject{
                {QStringLiteral("menubar"), JSONValue(JSONObject{{QStringLiteral("label"), JSONValue(*label)},
                                                                 {QStringLiteral("label_tone"), JSONValue(tone)}})}}));
    face.document = JSONValue(document);
    // These flags are the same for each face made here; a test that needs another state changes
    // its own copy, as PressesAndHelpTexts does with needsSetup.
    face.valid = true;
    face.canRun = true;
    return face;
}

// Splits at spaces and drops empty parts, so "a b" gives two ids and "" gives an empty list. An id
// or path that contains a space can't be written this way.
QStringList list(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QStringList idsOf(const std::vector<AppFace>& apps)
{
    QStringList ids;
    for (const AppFace& face : apps)
        ids << face.id;
    return ids;
}

// Dividers appear as "—" in the result, so a comparison also checks where the groups of a menu
// begin and end.
QStringList titles(const std::vector<AppMenuItem>& menu)
{
    QStringList result;
    for (const AppMenuItem& row : menu)
        result << (row.kind == AppMenuItem::Kind::Divider ? QStringLiteral("—") : row.title);
    return result;
}

// The frame a modifier sets on an element, or the first one under it.
const view::Frame* frameOf(const view::Element& element)
{
    // Modifiers wrap their content as the first child, so the search goes down one wrapper at a
    // time. It ends with null at the first element that is not a modifier; a frame set deeper
    // inside the content is not found.
    if (const view::Modifier* modifier = element.modifier()) {
        if (const auto* frame = std::get_if<view::Frame>(modifier))
            return frame;
        return element.children.empty() ? nullptr : frameOf(element.children.front());
    }
    return nullptr;
}

class DockViewTest : public ::testing::Test {
protected:
    DockViewTest() : settings(dir.filePath(QStringLiteral("Merrowby.conf")))
    {
        // The panel's show callback does nothing, so tests can switch the dock on without a window
        // behind it.
        DockSettings::Panel panel;
        panel.show = [] {};
        settings.setPanel(panel);
    }
    DockView viewOf(const std::vector<AppFace>& installed, const QSet<QString>& off = {})
    {
        // The view keeps a pointer to the fixture's settings but gets its items as a result worked
        // out here. A menu built later sees changed settings, while the icons stay as they were
        // until viewOf is called again.
        DockView view;
        view.settings = &settings;
        view.items =
            DockItems::of(settings, installed, off, [this](const QString& path) -> std::optional<DockDesktopApp> {
                // Plays the lookup of desktop entries on disk: a path counts as present only when
                // the test has put it in `existing`.
                if (!existing.contains(path))
                    return std::nullopt;
                // The name is taken from the last path part, so "/apps/x.desktop" is shown as
                // "Desk x.desktop".
                return DockDesktopApp{path, QStringLiteral("Desk ") + path.section(QLatin1Char('/'), -1), false,
                                      nullptr};
            });
        // Apps and desktop applications write to the same list, so one comparison shows both what
        // was pressed and in which order.
        view.actions.togglePopOut = [this](const QString& id) { pressed << id; };
        view.actions.launchDesktop = [this](const QString& path) { pressed << path; };
        view.actions.tell = [this](const QString& message) { told << message; };
        return view;
    }

    // Must stay declared before `settings`: members are built in this order, and the settings'
    // file path comes from the directory. Destruction runs the other way round, so the directory
    // is removed last.
    QTemporaryDir dir;
    DockSettings settings;
    QSet<QString> existing;
    QStringList pressed;
    QStringList told;
};

} // namespace

TEST_F(DockViewTest, ItemsSplitByStatusAndLeaveOutWhatIsGone)
{
    // The second argument only shows which list is meant: an app id such as "a" replaces the apps,
    // while "/" replaces the desktop applications. Here "gone" is not installed and "a" is listed
    // twice.
    settings.setList(list("gone a b c d a"), QStringLiteral("a"));
    settings.setStatus(QStringLiteral("a"), Dock::StatusMode::Auto);
    settings.setStatus(QStringLiteral("b"), Dock::StatusMode::Text); // turned off
    settings.setStatus(QStringLiteral("c"), Dock::StatusMode::Auto); // no status to show
    settings.setList({QStringLiteral("/apps/x.desktop"), QStringLiteral("/apps/missing.desktop")}, QStringLiteral("/"));
    existing = {QStringLiteral("/apps/x.desktop")};
    // App "a" is installed twice as well, so a repeat can come from either side and still has to
    // give a single item.
    const std::vector<AppFace> installed{app("a", QStringLiteral("3")), app("b", QStringLiteral("1")), app("c"),
                                         app("d"), app("a", QStringLiteral("second copy"))};
    const DockView view = viewOf(installed, {QStringLiteral("b")});
    // Only "a" passes: it has a status mode, a label and is turned on. "b" has a label but is
    // turned off, and "c" has a mode but no label, so both fall back to plain icons beside "d".
    EXPECT_EQ(idsOf(view.items.statusApps), list("a"));
    EXPECT_EQ(idsOf(view.items.iconApps), list("b c d"));
    ASSERT_EQ(view.items.desktopApps.size(), 1u);
    EXPECT_EQ(view.items.desktopApps[0].path, QStringLiteral("/apps/x.desktop"));
    // Left out, never pruned.
    EXPECT_EQ(settings.apps(), list("gone a b c d a"));
    // Both paths are still stored although only x.desktop was found, so an application that comes
    // back regains its place.
    EXPECT_EQ(settings.desktopApps().size(), 2);
}

TEST_F(DockViewTest, PlaceholderDividersAndButtons)
{
    {
        // With nothing kept, the placeholder is the only text, yet the two round buttons are still
        // there.
        view::Inspector bar(viewOf({}).body());
        EXPECT_EQ(bar.texts(), QStringList{DockView::horizontalPlaceholder});
        EXPECT_TRUE(bar.button(QStringLiteral("Dashboard")));
        EXPECT_TRUE(bar.button(QStringLiteral("Apps")));
    }
    // A vertical bar is narrow, so its placeholder puts one word on a line.
    settings.setEdge(Dock::Edge::Left);
    EXPECT_EQ(view::Inspector(viewOf({}).body()).texts(), QStringList{QStringLiteral("Keep\napps\nhere")});
    // Back to the bottom edge, because the divider counts below are taken on a horizontal bar.
    settings.setEdge(Dock::Edge::Bottom);

    // Counts the 1-point dividers of the bar: one before the round buttons, plus one between groups.
    const auto dividers = [](const view::Inspector& bar) {
        // Dividers carry no id, so they are recognised by size: 1 by 32 in a horizontal bar, 32 by
        // 1 in a vertical one. Another element framed to exactly that size would be counted too.
        return view::findAll(bar.root(),
                             [](const view::Element& e) {
                                 const view::Modifier* modifier = e.modifier();
                                 const auto* frame = modifier ? std::get_if<view::Frame>(modifier) : nullptr;
                                 return frame
                                        && ((frame->width == 1.0 && frame->height == 32.0)
                                            || (frame->width == 32.0 && frame->height == 1.0));
                             })
            .size();
    };
    settings.setList({QStringLiteral("/apps/x.desktop")}, QStringLiteral("/"));
    existing = {QStringLiteral("/apps/x.desktop")};
    EXPECT_EQ(dividers(view::Inspector(viewOf({}).body())), 1u); // only desktop applications
    settings.setStatus(QStringLiteral("s"), Dock::StatusMode::Text);
    // An empty list with "/" clears the desktop applications, which leaves the status app as the
    // only group.
    settings.setList({}, QStringLiteral("/"));
    EXPECT_EQ(dividers(view::Inspector(viewOf({app("s", QStringLiteral("9"))}).body())), 1u); // only status apps
    settings.toggle(QStringLiteral("i"));
    settings.setList({QStringLiteral("/apps/x.desktop")}, QStringLiteral("/"));
    // Three groups are filled now: status, icons and desktop applications. That makes two dividers
    // between them plus the one before the round buttons, 3 in total.
    EXPECT_EQ(dividers(view::Inspector(viewOf({app("s", QStringLiteral("9")), app("i")}).body())), 3u);
}

TEST_F(DockViewTest, PressesAndHelpTexts)
{
    settings.setList(list("a b"), QStringLiteral("a"));
    settings.setList({QStringLiteral("/apps/x.desktop")}, QStringLiteral("/"));
    existing = {QStringLiteral("/apps/x.desktop")};
    AppFace setup = app("b");
    // Both flags are set on "b" before the view is built; its help then reads "App b: Set up"
    // instead of the name alone.
    setup.needsSetup = true;
    setup.hasSetup = true;
    view::Inspector bar(viewOf({app("a"), setup}).body());
    EXPECT_TRUE(bar.press(QStringLiteral("App a")));
    EXPECT_TRUE(bar.press(QStringLiteral("Desk x.desktop")));
    // An app press reports the id through togglePopOut and a desktop press reports the full path
    // through launchDesktop, not the name that was used to find the button.
    EXPECT_EQ(pressed, (QStringList{QStringLiteral("a"), QStringLiteral("/apps/x.desktop")}));
    QStringList helps;
    for (const view::ButtonInfo& info : bar.buttons())
        helps << info.help;
    // The buttons come in bar order: app icons, desktop applications, then the round buttons. The
    // comparison therefore fixes the layout as well as the help texts.
    EXPECT_EQ(helps, (QStringList{"App a", "App b: Set up", "Desk x.desktop", "Dashboard", "Apps"}));
}

// A status button's menu, as the bar draws it, ends with the bar's own items.
TEST_F(DockViewTest, StatusButtonMenuEndsWithTheBarsItems)
{
    settings.setStatus(QStringLiteral("s"), Dock::StatusMode::Text);
    view::Inspector bar(viewOf({app("s", QStringLiteral("9"))}).body());
    const view::Element* button = bar.find(QStringLiteral("dock.status.s"));
    ASSERT_TRUE(button);
    // Exactly one context menu may sit under the button. The app's own rows and the bar's rows
    // have to be joined into one list, not attached as two menus.
    const std::vector<const view::Element*> menus = view::findAll(*button, [](const view::Element& e) {
        const view::Modifier* modifier = e.modifier();
        return modifier && std::holds_alternative<view::mod::ContextMenu>(*modifier);
    });
    ASSERT_EQ(menus.size(), 1u);
    QStringList labels;
    for (const view::MenuItem& row : std::get<view::mod::ContextMenu>(*menus.front()->modifier()).items)
        labels << row.label;
    // Stops the test on a short menu, since the start position given to mid() below would
    // otherwise be negative.
    ASSERT_GE(labels.size(), 4);
    EXPECT_EQ(labels.mid(labels.size() - 4),
              (QStringList{"Add Desktop App…", "Position", "Hide the desktop's panel", "Hide Dock"}));
}

// A status app with pill colours fills its capsule with them and shows no tone dot, unless the
// person set it plain.
TEST_F(DockViewTest, StatusPillColoursFollowThePlainChoice)
{
    settings.setStatus(QStringLiteral("s"), Dock::StatusMode::Text);
    AppFace face = app("s");
    // app() has no parameter for a fill, so the whole document is replaced. The name has to be
    // given again because nothing of the old document is kept.
    face.document = JSONValue(
        JSONObject{{QStringLiteral("name"), JSONValue(QStringLiteral("App s"))},
                   {QStringLiteral("views"),
                    JSONValue(JSONObject{
                        {QStringLiteral("menubar"),
                         JSONValue(JSONObject{{QStringLiteral("label"), JSONValue(QStringLiteral("9"))},
                                              {QStringLiteral("label_tone"), JSONValue(QStringLiteral("good"))},
                                              {QStringLiteral("label_fill"), JSONValue(QStringLiteral("blue"))}})}})}});
    // Confirms that the fill was read from the document. Otherwise a rejected colour would only
    // show up later as a wrong number of dots.
    ASSERT_TRUE(face.menubarStatus() && face.menubarStatus()->fill);

    PlainStatus plain(dir.filePath(QStringLiteral("Plain.conf")));
    // Builds a new view on each call, so the plain choice made between two calls takes effect.
    const auto dots = [&] {
        DockView view = viewOf({face});
        view.plain = &plain;
        view::Inspector bar(view.body());
        return view::findAll(bar.root(),
                             [](const view::Element& e) {
                                 const view::Modifier* modifier = e.modifier();
                                 const auto* frame = modifier ? std::get_if<view::Frame>(modifier) : nullptr;
                                 // The tone dot is recognised by its 8 by 8 frame, as it has no id
                                 // to search for.
                                 return frame && frame->width == 8.0 && frame->height == 8.0;
                             })
            .size();
    };
    // The fill stands in for the dot at first; setting "s" plain drops the pill colours, and the
    // dot for the tone "good" comes back.
    EXPECT_EQ(dots(), 0u);
    plain.set(QStringLiteral("s"), true);
    EXPECT_EQ(dots(), 1u);
}

TEST(DockLength, ScrollsPastTheLimit)
{
    // 3 status apps and 10 icons on a 1440-point-wide screen fit; one more does not.
    EXPECT_EQ(DockLength::estimate(3, 10, 0, false), 1220);
    // One icon adds 52 points: 1220 + 52 = 1272. That passes the limit of 1240, while 1220 stayed
    // below it.
    EXPECT_EQ(DockLength::estimate(3, 11, 0, false), 1272);
    // The limit leaves 200 points of the screen free: 1440 - 200 = 1240. A length of 0, as for a
    // screen not yet known, gives fixed values instead, 1240 across and 700 down. The short
    // vertical screen of 343 is expected to give 144, not the 143 that the subtraction yields.
    EXPECT_EQ(DockLength::limit(1440, false), 1240);
    EXPECT_EQ(DockLength::limit(0, false), 1240);
    EXPECT_EQ(DockLength::limit(0, true), 700);
    EXPECT_EQ(DockLength::limit(343, true), 144);
    // Vertical bars add nothing for status texts.
    EXPECT_EQ(DockLength::estimate(3, 0, 0, true), 52 * 3 + 34);
}

// Repeats the counts of the DockLength test on a real view: 3 status apps and 10 icons estimate to
// 1220 and fit, and the eleventh icon brings 1272, so the list moves into a scroll element.
TEST_F(DockViewTest, ALongListScrollsInAFrameOfTheLimit)
{
    QStringList ids;
    std::vector<AppFace> installed;
    for (int index = 0; index < 3; ++index) {
        const QString id = QStringLiteral("s%1").arg(index);
        settings.setStatus(id, Dock::StatusMode::Text);
        installed.push_back(app(id, QStringLiteral("%1").arg(index)));
    }
    for (int index = 0; index < 10; ++index) {
        const QString id = QStringLiteral("i%1").arg(index);
        // toggle() adds an id that is not kept yet, so ten calls with different ids pin ten icons.
        settings.toggle(id);
        installed.push_back(app(id));
    }
    DockView view = viewOf(installed);
    // viewOf returns a view without a screen length, so it has to be set after each call, here and
    // again after the rebuild below.
    view.screenLength = 1440;
    EXPECT_EQ(view::Inspector(view.body()).find(QStringLiteral("dock.scroll")), nullptr);
    // The new icon must be both pinned and installed; an id that is only pinned is left out of the
    // items and would not lengthen the bar.
    settings.toggle(QStringLiteral("i10"));
    installed.push_back(app("i10"));
    view = viewOf(installed);
    view.screenLength = 1440;
    view::Inspector bar(view.body());
    const view::Element* scroll = bar.find(QStringLiteral("dock.scroll"));
    ASSERT_NE(scroll, nullptr);
    const view::Frame* frame = frameOf(*scroll);
    ASSERT_NE(frame, nullptr);
    // The frame is held to the limit of 1240, not to the estimated 1272; the rest is reached by
    // scrolling.
    EXPECT_EQ(frame->width, 1240);
    EXPECT_EQ(frame->height, 48);
}

// The three apps cover the cases of the menu: "a" can offer a status, "b" has no label and is
// popped out, "c" has a label but is turned off. Their places matter too, since the first has no
// "Move Earlier" and the last no "Move Later".
TEST_F(DockViewTest, IconMenus)
{
    settings.setList(list("a b c"), QStringLiteral("a"));
    const std::vector<AppFace> installed{app("a", QStringLiteral("1")), app("b"), app("c", QStringLiteral("2"))};
    DockView view = viewOf(installed, {QStringLiteral("c")});
    view.poppedOut = {QStringLiteral("b")};
    // The ids in the order the bar shows them. The menu takes the neighbours for its move rows
    // from this list, which is why a list with one id offers no move at all.
    const QStringList shown = list("a b c");
    const QStringList barItems = titles(view.barMenu());
    EXPECT_EQ(barItems, (QStringList{"Add Desktop App…", "Position", "Hide the desktop's panel", "Hide Dock"}));

    // The bar's own rows close each icon's menu after a divider, so they are compared in full once
    // and the checks below look only at the first five rows.
    EXPECT_EQ(titles(view.iconMenu(installed[0], shown)),
              (QStringList{"Open", "Move Later", "Remove from Dock", "Show Status in Dock", "—", "Turn Off", "—"}
               + barItems));
    // No menu-bar label: no "Show Status in Dock"; an open pop-out is brought forward.
    EXPECT_EQ(titles(view.iconMenu(installed[1], shown)).mid(0, 5),
              (QStringList{"Bring Forward", "Move Earlier", "Move Later", "Remove from Dock", "—"}));
    // Turned off: no status offer either, and it turns on.
    EXPECT_EQ(titles(view.iconMenu(installed[2], shown)).mid(0, 5),
              (QStringList{"Open", "Move Earlier", "Remove from Dock", "—", "Turn On"}));
    // A single icon can't move.
    EXPECT_FALSE(titles(view.iconMenu(installed[0], {QStringLiteral("a")})).contains(QStringLiteral("Move Later")));

    // The menu's items act on the settings.
    for (const AppMenuItem& row : view.iconMenu(installed[0], shown))
        if (row.title == QStringLiteral("Move Later"))
            row.action();
    // "Move Later" takes "a" one place on, past "b", and the new order is already stored when the
    // action returns.
    EXPECT_EQ(settings.apps(), list("b a c"));
    // The menu is built afresh from the same `shown` list. The status offer does not depend on the
    // icon's place, so the move just made does not disturb it.
    for (const AppMenuItem& row : view.iconMenu(installed[0], shown))
        if (row.title == QStringLiteral("Show Status in Dock"))
            row.action();
    EXPECT_EQ(settings.mode(QStringLiteral("a")), Dock::StatusMode::Auto);
    EXPECT_TRUE(settings.statuses().contains(QStringLiteral("a")));
}

TEST_F(DockViewTest, BarMenuPositionAndTheOtherDesktopsDock)
{
    DockView view = viewOf({});
    // Converts the rows to the form the renderer takes, where nested items and ticks can be read.
    const std::vector<view::MenuItem> menu = AppMenu::menuItems(view.barMenu());
    QStringList labels;
    for (const view::MenuItem& row : menu)
        labels << row.label;
    EXPECT_EQ(labels, (QStringList{"Add Desktop App…", "Position", "Hide the desktop's panel", "Hide Dock"}));
    // "Position" is a picker of the edges, the current one ticked.
    const std::vector<view::MenuItem>& edges = menu[1].items;
    // Guards the access to edges[2] below, and with it the order Bottom, Left, Right.
    ASSERT_EQ(edges.size(), 3u);
    QStringList picks;
    for (const view::MenuItem& edge : edges)
        picks << (edge.checked ? QStringLiteral("✓ ") : QString()) + edge.label;
    EXPECT_EQ(picks, (QStringList{"✓ Bottom", "Left", "Right"}));
    edges[2].action();
    EXPECT_EQ(settings.edge(), Dock::Edge::Right);
    // A built menu keeps its old tick, so it has to be built again to see "Right" checked.
    EXPECT_TRUE(AppMenu::menuItems(view.barMenu())[1].items[2].checked);
    // The fixture sets no panel hiding, so there is nothing to switch: the person is told why and
    // the setting stays off.
    menu[2].action();
    EXPECT_EQ(told, QStringList{DockSettings::macDockUnavailable});
    EXPECT_FALSE(settings.hidesMacDock());
    // Shown first, so that the check after "Hide Dock" sees a change and not merely the starting
    // state.
    settings.setShown(true);
    menu[3].action();
    EXPECT_FALSE(settings.shown());
}

// With the desktop's panels, turning the switch on asks first and only the accepting button turns
// it on; turning it off asks nothing.
TEST_F(DockViewTest, HidingTheDesktopsPanelAsksFirst)
{
    // Not a sandbox run: the panels below are the test's own.
    const std::optional<QByteArray> sandbox =
        qEnvironmentVariableIsSet("MERROWBY_SANDBOX") ? std::optional(qgetenv("MERROWBY_SANDBOX")) : std::nullopt;
    // The variable is removed for this test only. The guard below puts the old value back on
    // leaving the scope, also when an ASSERT ends the test early, and leaves the variable unset if
    // it was unset before.
    qunsetenv("MERROWBY_SANDBOX");
    const auto putBack = qScopeGuard([&sandbox] {
        if (sandbox)
            qputenv("MERROWBY_SANDBOX", *sandbox);
    });
    QStringList writes;
    // Plays the desktop's stored setting: read reports it and write changes it, so a later read
    // sees what was written.
    QString value = QStringLiteral("0");
    DockSettings::PanelHiding panels;
    panels.read = [&value] {
        // Gives the panel's name, its present value, whether that value means hidden, and the
        // value to write for hiding it. "0" therefore reads as visible and "2" as hidden.
        return std::optional(std::vector<DockSettings::PanelSetting>{
            {QStringLiteral("panel-1"), value, value == u"2", QStringLiteral("2")}});
    };
    panels.write = [&](const QString& name, const std::optional<QString>& written) {
        // Records a write as "name=value"; a write without a value would show as "panel-1=" with
        // nothing after the sign.
        writes << name + u'=' + written.value_or(QString());
        value = written.value_or(QString());
        return true;
    };
    settings.setPanelHiding(panels);
    DockView view = viewOf({});
    QStringList asked;
    std::function<void()> accept;
    // Keeps the accepting closure instead of running it, so the test can look at the settings
    // between the question and the answer.
    view.actions.confirm = [&](const QString& title, const QString& text, const QString& button,
                               std::function<void()> yes) {
        asked << title << text << button;
        accept = std::move(yes);
    };
    const auto press = [&view] {
        for (const AppMenuItem& row : view.barMenu())
            if (row.title == QStringLiteral("Hide the desktop's panel"))
                row.action();
    };
    press();
    // One question adds three entries: title, text and button. Checking the size first protects
    // the indexed reads below.
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0], QStringLiteral("Hide the desktop's panel?"));
    EXPECT_TRUE(asked[1].endsWith(QStringLiteral("hide the Merrowby Dock or quit Merrowby.")))
        << asked[1].toStdString();
    EXPECT_EQ(asked[2], QStringLiteral("Hide the desktop's panel"));
    EXPECT_FALSE(settings.hidesMacDock()) << "nothing changes before the answer";

    settings.setShown(true);
    // Plays the person pressing the accepting button. Only now is the switch on and the panel
    // written, from "0" to "2".
    accept();
    EXPECT_TRUE(settings.hidesMacDock());
    EXPECT_EQ(writes, list("panel-1=2"));
    // The same row now turns the switch off. The count of 3 shows that no second question came,
    // and the last write restores "0", the value found before hiding.
    press();
    EXPECT_FALSE(settings.hidesMacDock());
    EXPECT_EQ(asked.size(), 3);
    EXPECT_EQ(writes, list("panel-1=2 panel-1=0"));
    // With panels available the "unavailable" message must not appear, neither when hiding nor
    // when bringing back.
    EXPECT_TRUE(told.isEmpty());
}

// An icon dragged onto another, as the renderer carries it (only URLs reach a drop target), moves
// before it; an app never moves among desktop applications.
TEST_F(DockViewTest, IconsDraggedOntoEachOtherMoveBeforeThem)
{
    const QString entry = dir.filePath(QStringLiteral("editor.desktop"));
    settings.setList(list("tea pad log"), QStringLiteral("a"));
    settings.setList({entry}, QStringLiteral("/"));
    existing = {entry};
    // The pointer parameter only names the modifier type to look for; callers pass a null pointer
    // that is never dereferenced.
    const auto modifierUnder = [](const view::Inspector& bar, const QString& id, auto* kind) {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        const view::Element* item = bar.find(id);
        const std::vector<const view::Element*> found =
            item ? view::findAll(
                *item,
                [](const view::Element& e) { return e.modifier() && std::holds_alternative<Kind>(*e.modifier()); })
                 : std::vector<const view::Element*>{};
        // An ASSERT can't be used in a lambda that returns a value, so a miss is recorded as a
        // failure and an empty modifier is returned. Its callbacks are unset, hence the checks in
        // `drag` before they are called.
        if (found.empty()) {
            ADD_FAILURE() << "nothing of that kind under " << qPrintable(id) << (item ? "" : " (no such item)");
            return Kind{};
        }
        return std::get<Kind>(*found.front()->modifier());
    };
    // What the renderer hands a drop target: the dragged items' URLs.
    const auto drag = [&](const QString& from, const QString& onto) {
        // A new bar for each drag, because an earlier one may have changed the order that the
        // closures work on.
        view::Inspector bar(viewOf({app("tea"), app("pad"), app("log")}).body());
        const auto out = modifierUnder(bar, QStringLiteral("dock.item.") + from, (view::mod::DragOut*)nullptr);
        QList<QUrl> urls;
        if (!out.drag.items)
            return false;
        // Only items that carry a file URL are passed on. An icon that offered its id merely as
        // text would leave the list empty, and the drag would count as refused.
        for (const view::DragItem& item : out.drag.items().value_or(std::vector<view::DragItem>{}))
            if (!item.file.isEmpty())
                urls << item.file;
        const auto target = modifierUnder(bar, QStringLiteral("dock.item.") + onto, (view::mod::DropURLs*)nullptr);
        return !urls.isEmpty() && target.drop && target.drop(urls);
    };
    // "log" lands before "tea", so "tea pad log" becomes "log tea pad". Dropping "tea" on the
    // desktop entry is refused and leaves both lists as they are.
    EXPECT_TRUE(drag(QStringLiteral("log"), QStringLiteral("tea")));
    EXPECT_EQ(settings.apps(), list("log tea pad"));
    EXPECT_FALSE(drag(QStringLiteral("tea"), entry));
    EXPECT_EQ(settings.apps(), list("log tea pad"));
    EXPECT_EQ(settings.desktopApps(), QStringList{entry});
}

TEST_F(DockViewTest, DropsKeepOnlyApplicationEntries)
{
    const QString entry = dir.filePath(QStringLiteral("editor.desktop"));
    const QString other = dir.filePath(QStringLiteral("viewer.desktop"));
    const QSet<QString> applications{entry, other};
    // Answers from a fixed set, so no entry file has to exist on disk and the test decides which
    // paths count as applications.
    const auto isApplication = [&applications](const QString& path) { return applications.contains(path); };
    settings.setList(list("a b"), QStringLiteral("a"));

    // Not an application, no text, a missing file: refused and nothing changes.
    EXPECT_FALSE(DockDrops::ontoItem(settings, std::nullopt, QStringLiteral("a"), isApplication));
    EXPECT_FALSE(
        DockDrops::ontoItem(settings, dir.filePath(QStringLiteral("notes.txt")), QStringLiteral("a"), isApplication));
    // The ending ".desktop" is not enough; the path must also pass isApplication.
    EXPECT_FALSE(DockDrops::ontoItem(settings, dir.filePath(QStringLiteral("nothing.desktop")), QStringLiteral("a"),
                                     isApplication));
    EXPECT_FALSE(
        DockDrops::ontoBar(settings, {QUrl::fromLocalFile(dir.filePath(QStringLiteral("notes.txt")))}, isApplication));
    EXPECT_TRUE(settings.desktopApps().isEmpty());

    // Onto an app: at the end; onto an entry: before it; onto the bar: at the end.
    EXPECT_TRUE(
        DockDrops::ontoItem(settings, QUrl::fromLocalFile(entry).toString(), QStringLiteral("a"), isApplication));
    // The entry before was dropped as the text of a file URL, this one as a plain path; both forms
    // are taken. Landing on `entry` puts `other` in front of it.
    EXPECT_TRUE(DockDrops::ontoItem(settings, other, entry, isApplication));
    EXPECT_EQ(settings.desktopApps(), (QStringList{other, entry}));
    // Onto the bar: taken, and a kept entry stays where it is.
    EXPECT_TRUE(DockDrops::ontoBar(settings, {QUrl::fromLocalFile(other)}, isApplication));
    // The drop is reported as taken although `other` was already kept: it neither appears twice
    // nor moves to the end.
    EXPECT_EQ(settings.desktopApps(), (QStringList{other, entry}));

    // A kept app onto another app moves before it; onto an entry, nothing.
    EXPECT_TRUE(DockDrops::ontoItem(settings, QStringLiteral("b"), QStringLiteral("a"), isApplication));
    EXPECT_EQ(settings.apps(), list("b a"));
    // Apps and desktop applications are separate lists, so an app has no place before an entry and
    // the drop returns false.
    EXPECT_FALSE(DockDrops::ontoItem(settings, QStringLiteral("b"), entry, isApplication));
    EXPECT_EQ(settings.apps(), list("b a"));
}

TEST(DockStatusArea, TimesOpenTextsAndLooks)
{
    DockStatusTimes times;
    // The time belongs to the last change of tone, not to the last record. "a" stays "good" and
    // keeps 10, "b" goes from no tone to "bad" and gets 20, and "c" is first seen at 20.
    times.record({{QStringLiteral("a"), QStringLiteral("good")}, {QStringLiteral("b"), QString()}}, 10);
    times.record({{QStringLiteral("a"), QStringLiteral("good")},
                  {QStringLiteral("b"), QStringLiteral("bad")},
                  {QStringLiteral("c"), QString()}},
                 20);
    EXPECT_EQ(times.times().value(QStringLiteral("a")), 10); // unchanged tone keeps its time
    EXPECT_EQ(times.times().value(QStringLiteral("b")), 20);
    EXPECT_EQ(times.times().value(QStringLiteral("c")), 20); // joined
    times.record({}, 30);
    EXPECT_TRUE(times.times().contains(QStringLiteral("a"))); // never forgotten

    // The look is optional: "accent" and "bad" give a colour, while "good" and a missing tone give
    // none.
    EXPECT_EQ(dockStatusLook(QStringLiteral("accent")), view::Color::tint());
    EXPECT_TRUE(dockStatusLook(QStringLiteral("bad")));
    EXPECT_FALSE(dockStatusLook(QStringLiteral("good")));
    EXPECT_FALSE(dockStatusLook(std::nullopt));

    QTemporaryDir dir;
    DockSettings settings(dir.filePath(QStringLiteral("Merrowby.conf")));
    settings.setStatus(QStringLiteral("w"), Dock::StatusMode::Icon);
    DockStatusArea area;
    area.settings = &settings;
    // The labels cover the edge cases: "w" has blanks and a line break around its text, "x" has
    // blanks only, and "y" and "z" are ordinary.
    area.apps = {app("w", QStringLiteral(" 5 min \n"), "warn"), app("x", QStringLiteral("   "), "bad"),
                 app("y", QStringLiteral("Late"), "bad"), app("z", QStringLiteral("ok"))};
    area.times = {{QStringLiteral("y"), 3}};
    const std::vector<Dock::StatusEntry> entries = area.entries();
    // The blank label of "x" does not remove its entry; it only clears hasLabel. The entries keep
    // the order of `apps`, so the indexes below match.
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].mode, Dock::StatusMode::Icon);
    EXPECT_FALSE(entries[1].hasLabel); // a blank label
    EXPECT_EQ(entries[2].changed, 3);
    EXPECT_EQ(entries[2].tone, QStringLiteral("bad"));
    EXPECT_EQ(dockStatusText(area.apps[0]), QStringLiteral("5 min"));
    // The help joins name and trimmed text with a colon; with a blank label the name stands alone,
    // without a trailing colon.
    EXPECT_EQ(DockStatusArea::help(area.apps[0]), QStringLiteral("App w: 5 min"));
    EXPECT_EQ(DockStatusArea::help(area.apps[1]), QStringLiteral("App x"));

    // The open texts show; a vertical area shows none.
    view::Inspector row(area.body());
    EXPECT_TRUE(row.texts().contains(QStringLiteral("Late")));
    EXPECT_TRUE(row.texts().contains(QStringLiteral("ok")));
    EXPECT_FALSE(row.texts().contains(QStringLiteral("5 min"))); // icon only
    // Upright bars open no status text, not even for the "bad" tone of "y".
    area.vertical = true;
    EXPECT_TRUE(view::Inspector(area.body()).texts().isEmpty());
}

TEST(DockStatusArea, ButtonMenu)
{
    QTemporaryDir dir;
    DockSettings settings(dir.filePath(QStringLiteral("Merrowby.conf")));
    settings.setList(list("a b"), QStringLiteral("a"));
    settings.setStatus(QStringLiteral("a"), Dock::StatusMode::Text);
    QStringList turned;
    DockActions actions;
    actions.turn = [&turned](const QString& id, bool on) { turned << id + (on ? "+" : "-"); };
    QStringList opened;
    // Both ways of opening write to one list with different prefixes, so the check shows which of
    // the two the menu used.
    actions.openPopOut = [&opened](const QString& id) { opened << "pop-out " + id; };
    actions.openInWindow = [&opened](const QString& id) { opened << "in window " + id; };
    DockStatusArea area;
    area.settings = &settings;
    area.actions = actions;
    // This view is needed only for its barMenu(); the area receives those rows ready-made and puts
    // them after its own.
    DockView bar;
    bar.settings = &settings;
    area.panelMenu = bar.barMenu();
    const AppFace face = app("a", QStringLiteral("1"));
    // The rows are built once, and the indexes used below refer to this list: 1 is "Show Text", 2
    // "Show as Icon" and 6 "Turn Off". A new row near the top shifts them.
    const std::vector<view::MenuItem> menu = AppMenu::menuItems(area.buttonMenu(face, list("a b")));
    QStringList labels;
    for (const view::MenuItem& row : menu)
        labels << (row.divider ? QStringLiteral("—") : row.label);
    EXPECT_EQ(labels,
              (QStringList{"Open in Window", "Show Text", "Show as Icon", "Move Later", "Remove from Dock", "—",
                           "Turn Off", "—", "Add Desktop App…", "Position", "Hide the desktop's panel", "Hide Dock"}));
    QStringList modes;
    for (const view::MenuItem& mode : menu[1].items)
        modes << (mode.checked ? QStringLiteral("✓ ") : QString()) + mode.label;
    // The tick sits on "Always" because the status was set to Text; picking the third row stores
    // Icon.
    EXPECT_EQ(modes, (QStringList{"When There's Room", "✓ Always", "Never (Icon Only)"}));
    menu[0].action();
    EXPECT_EQ(opened, QStringList{QStringLiteral("in window a")});
    menu[1].items[2].action();
    EXPECT_EQ(settings.mode(QStringLiteral("a")), Dock::StatusMode::Icon);
    menu[6].action();
    EXPECT_EQ(turned, QStringList{QStringLiteral("a-")});
    menu[2].action();
    // "Show as Icon" takes away the status entry but keeps "a" pinned, so it goes on as a plain
    // icon in its old place.
    EXPECT_FALSE(settings.statuses().contains(QStringLiteral("a")));
    EXPECT_EQ(settings.apps(), list("a b"));
}

} // namespace merrowby
