// The person's choices through the library: which apps show a tray status (five at most, in
// the picked order, a toggle saving what shows), shortcut choices saved in the store and read
// back by the next library, and the Dashboard's workspaces kept in step with the installed
// apps, saved only when reconciling changed them and always after an edit.

#include "app/library/LibraryChoices.h"
#include "app/library/LibraryInstalls.h"
#include "core/shell/Workspaces.h"
#include "tests/app/library/LibraryOpsFixture.h"

#include <QFile>

namespace merrowby {
namespace {

using namespace LibraryOps;

// The apps here differ in their "menubar" label, which is what makes an app a candidate for the
// tray.
class LibraryChoicesTest : public Fixture {
protected:
    // The label is put between quotes in the JSON, so the default "3" is a text and not a number,
    // and an empty argument gives an empty text, not a missing label. A label with a quote in it
    // would break the document.
    QByteArray labelled(const QString& id, const QString& label = QStringLiteral("3"))
    {
        return document(id, QStringLiteral(R"("views": {"menubar": {"label": "%1"}})").arg(label));
    }

    // Lists the ids in the order in which the tray shows them, read from the fixture's current
    // library.
    QStringList shown() const
    {
        QStringList list;
        for (const RunningApp* app : library->choices().statusApps())
            list.append(app->id());
        return list;
    }
};

TEST_F(LibraryChoicesTest, StatusesShowFiveCandidatesAndAToggleSavesWhatShows)
{
    // Six are one more than the tray holds, so "app-f" is the one left out. "app-c" gets an empty
    // label below.
    const QStringList six = {QStringLiteral("app-a"), QStringLiteral("app-b"), QStringLiteral("app-c"),
                             QStringLiteral("app-d"), QStringLiteral("app-e"), QStringLiteral("app-f")};
    for (const QString& id : six)
        put(id, labelled(id, id == u"app-c" ? QString() : id));
    put(QStringLiteral("plain"), document(QStringLiteral("plain")));
    // A number as the label and an unknown member make this document invalid, although it does
    // have a label.
    put(QStringLiteral("broken"),
        document(QStringLiteral("broken"), R"("views": {"menubar": {"label": 3}}, "bogus": 1)"));
    Library& lib = open();
    lib.reload();
    // Makes sure that it is missing from the candidates for being invalid, and not because it
    // failed to load at all.
    ASSERT_FALSE(lib.app(QStringLiteral("broken"))->validation().ok);

    // An empty label still counts; a document without one, or an invalid one, doesn't.
    EXPECT_EQ(lib.choices().statusCandidates(), six);
    // No pick is not the same as an empty one: while nothing was ever picked, the first five
    // candidates show.
    EXPECT_EQ(lib.choices().pickedStatuses(), std::nullopt);
    EXPECT_EQ(shown(), six.mid(0, 5));
    RunningApp& sixth = *lib.app(QStringLiteral("app-f"));
    // An app can show if it holds a place already or one is free. "app-f" has neither, "app-e"
    // holds the fifth place, and "plain" has no label to show.
    EXPECT_FALSE(lib.choices().canShowInMenuBar(sixth));
    EXPECT_FALSE(lib.choices().isShownInMenuBar(sixth));
    EXPECT_TRUE(lib.choices().canShowInMenuBar(*lib.app(QStringLiteral("app-e"))));
    EXPECT_FALSE(lib.choices().canShowInMenuBar(*lib.app(QStringLiteral("plain"))));

    // Full: the sixth stays out, but the shown five become the pick.
    lib.choices().toggleMenuBarStatus(sixth);
    EXPECT_EQ(shown(), six.mid(0, 5));
    EXPECT_EQ(lib.choices().pickedStatuses(), six.mid(0, 5));
    EXPECT_EQ(saved(QStringLiteral("menuBarStatuses")).toStringList(), six.mid(0, 5));

    // Hiding one keeps the others in their order and makes room.
    lib.choices().toggleMenuBarStatus(*lib.app(QStringLiteral("app-b")));
    const QStringList fourLeft = {QStringLiteral("app-a"), QStringLiteral("app-c"), QStringLiteral("app-d"),
                                  QStringLiteral("app-e")};
    EXPECT_EQ(saved(QStringLiteral("menuBarStatuses")).toStringList(), fourLeft);
    // Four are picked now, so the fifth place is free. The sixth app is added at the end and not
    // sorted in by its id.
    EXPECT_TRUE(lib.choices().canShowInMenuBar(sixth));
    lib.choices().toggleMenuBarStatus(sixth);
    EXPECT_EQ(shown(), fourLeft + QStringList{QStringLiteral("app-f")});

    // A turned-off app isn't shown while the pick keeps it, and a toggle of it changes nothing.
    lib.turn(*lib.app(QStringLiteral("app-a")), false);
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("app-c"), QStringLiteral("app-d"), QStringLiteral("app-e"),
                                    QStringLiteral("app-f")}));
    // The pick still holds "app-a", so it counts as able to show even while it is off.
    EXPECT_TRUE(lib.choices().canShowInMenuBar(*lib.app(QStringLiteral("app-a"))));
    lib.turn(*lib.app(QStringLiteral("app-a")), true);
    EXPECT_EQ(shown(), fourLeft + QStringList{QStringLiteral("app-f")}) << "the pick still held it";
    lib.turn(*lib.app(QStringLiteral("app-a")), false);
    // The toggle saves what shows at that moment. "app-a" is off and doesn't show, so the saved
    // pick becomes c, d, e, f and its place is given up.
    lib.choices().toggleMenuBarStatus(*lib.app(QStringLiteral("app-a")));
    EXPECT_EQ(lib.choices().pickedStatuses(), (QStringList{QStringLiteral("app-c"), QStringLiteral("app-d"),
                                                           QStringLiteral("app-e"), QStringLiteral("app-f")}));

    // The picked order decides, and a new library reads the pick back.
    Library& again = open();
    EXPECT_EQ(again.choices().pickedStatuses(), (QStringList{QStringLiteral("app-c"), QStringLiteral("app-d"),
                                                             QStringLiteral("app-e"), QStringLiteral("app-f")}));
}

TEST_F(LibraryChoicesTest, PickedOrderDecidesWhatShows)
{
    for (const QString& id : {QStringLiteral("app-a"), QStringLiteral("app-b"), QStringLiteral("app-c")})
        put(id, labelled(id));
    Library& lib = open();
    lib.reload();
    // The pick is neither alphabetical nor all installed. "gone" is passed over when showing,
    // without an error and without taking the others along.
    lib.choices().setPickedStatuses(
        QStringList{QStringLiteral("app-c"), QStringLiteral("gone"), QStringLiteral("app-a")});
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("app-c"), QStringLiteral("app-a")}));
    // "app-b" has a label and there is room for it, but once there is a pick, candidates outside
    // it no longer fill the free places.
    EXPECT_FALSE(lib.choices().isShownInMenuBar(*lib.app(QStringLiteral("app-b"))));

    // What the source loops are told: shown in the tray, the menu open, or shown elsewhere.
    RunningApp& hidden = *lib.app(QStringLiteral("app-b"));
    // Any one of the three reasons is enough. They are tried one at a time, which is why the menu
    // is closed again before the last one is set.
    EXPECT_TRUE(lib.isVisible(*lib.app(QStringLiteral("app-c"))));
    EXPECT_FALSE(lib.isVisible(hidden));
    lib.setMenuIsOpen(true);
    EXPECT_TRUE(lib.isVisible(hidden));
    lib.setMenuIsOpen(false);
    // Compares addresses, so it holds for this very object and not for another one loaded later
    // under the same id.
    lib.shownElsewhere = [&](const RunningApp& app) { return &app == &hidden; };
    EXPECT_TRUE(lib.isVisible(hidden));
}

TEST_F(LibraryChoicesTest, ShortcutChoicesAreSavedLoggedAndReadBack)
{
    Library& lib = open();
    lib.choices().setShortcut(QStringLiteral("notes/open"), Shortcuts::Choice::use(QStringLiteral("shift+mod+k")));
    lib.choices().setShortcut(QStringLiteral("notes/actions.add"), Shortcuts::Choice::skipped());
    lib.choices().setShortcut(QStringLiteral("_shell/dashboard"), Shortcuts::Choice::use(QStringLiteral("ctrl+opt+d")));
    // No choice takes the entry away, so the shortcut goes back to having none. A skipped one, as
    // above, stays in the map as a choice of its own.
    lib.choices().setShortcut(QStringLiteral("_shell/dashboard"), std::nullopt);
    lib.choices().setShortcut(QStringLiteral("/"), Shortcuts::Choice::skipped());

    // Five calls leave three entries, because the two for the dashboard cancel each other out.
    const Shortcuts::Choices expected = {
        {QStringLiteral("notes/open"), Shortcuts::Choice::use(QStringLiteral("shift+mod+k"))},
        {QStringLiteral("notes/actions.add"), Shortcuts::Choice::skipped()},
        {QStringLiteral("/"), Shortcuts::Choice::skipped()},
    };
    EXPECT_EQ(lib.choices().shortcutChoices(), expected);
    EXPECT_EQ(open().choices().shortcutChoices(), expected) << "a new library reads them from the store";

    const std::vector<JSONValue> logged = events(QStringLiteral("shortcut.set"));
    // Taking a choice back is logged as well, so there is one event for each of the five calls.
    ASSERT_EQ(logged.size(), 5u);
    struct Row {
        JSONValue app;
        const char* name;
        const char* data;
    };
    // In the order of the calls. The app is the part of the name before the slash, so "/" alone
    // gives null. The keys are null both for a skipped and for a removed shortcut; the log doesn't
    // tell these apart.
    const std::vector<Row> rows = {
        {JSONValue(QStringLiteral("notes")), "notes/open", R"({"keys": "shift+mod+k"})"},
        {JSONValue(QStringLiteral("notes")), "notes/actions.add", R"({"keys": null})"},
        {JSONValue(QStringLiteral("_shell")), "_shell/dashboard", R"({"keys": "ctrl+opt+d"})"},
        {JSONValue(QStringLiteral("_shell")), "_shell/dashboard", R"({"keys": null})"},
        {JSONValue(), "/", R"({"keys": null})"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(logged[i]["app"], rows[i].app);
        EXPECT_EQ(logged[i]["name"], JSONValue(QString::fromUtf8(rows[i].name)));
        EXPECT_EQ(logged[i]["data"], json(QString::fromUtf8(rows[i].data)));
        EXPECT_EQ(logged[i]["via"], JSONValue(QStringLiteral("user")));
    }
}

TEST_F(LibraryChoicesTest, WorkspacesFollowTheInstalledAppsAndEditsAlwaysSave)
{
    put(QStringLiteral("one"), document(QStringLiteral("one")));
    put(QStringLiteral("two"), document(QStringLiteral("two")));
    Library& lib = open();
    lib.reload();
    // Tests below delete this file, so that its return proves a write and its absence proves there
    // was none.
    const QString file = store.root + u'/' + Workspaces::fileName;
    ASSERT_TRUE(lib.choices().workspaces().home());
    EXPECT_TRUE(lib.choices().workspaces().home()->hasTile(QStringLiteral("one")));
    EXPECT_TRUE(lib.choices().workspaces().home()->hasTile(QStringLiteral("two")));
    EXPECT_EQ(Workspaces::load(store, QDateTime::currentDateTimeUtc()), lib.choices().workspaces()) << "saved as held";

    // Nothing new: nothing written.
    ASSERT_TRUE(QFile::remove(file));
    lib.choices().reconcileWorkspaces();
    EXPECT_FALSE(QFile::exists(file));

    // An edit reconciles, changes the home workspace and saves, even when nothing changed.
    lib.choices().removeFromWorkspace(*lib.app(QStringLiteral("one")));
    // "one" is still installed. Reconciling must not put back a tile that the person took away.
    EXPECT_FALSE(lib.choices().workspaces().home()->hasTile(QStringLiteral("one")));
    EXPECT_EQ(Workspaces::load(store, QDateTime::currentDateTimeUtc()), lib.choices().workspaces());
    lib.choices().addToWorkspace(QStringLiteral("one"));
    EXPECT_TRUE(lib.choices().workspaces().home()->hasTile(QStringLiteral("one")));
    // The tile is there already, so the content can't show whether this add saved anything; the
    // file can.
    ASSERT_TRUE(QFile::remove(file));
    lib.choices().addToWorkspace(*lib.app(QStringLiteral("one")));
    EXPECT_TRUE(QFile::exists(file)) << "an add of a tile already there still saves";
    // The callback gets the home workspace by value, and what it returns takes the old one's
    // place. A change to the argument that isn't returned would be lost.
    lib.choices().editWorkspace([](Workspace home) {
        home.name = QStringLiteral("Desk");
        return home;
    });
    EXPECT_EQ(Workspaces::load(store, QDateTime::currentDateTimeUtc()).home()->name, QStringLiteral("Desk"));

    // A new install lands on the home workspace.
    const QByteArray three = document(QStringLiteral("three"));
    // No reconcile is called here: the install does that itself and saves the result, which is
    // read back from the store.
    lib.installs().install(three, QStringLiteral("three"), approval(three), QStringLiteral("agent"), false, {});
    EXPECT_TRUE(Workspaces::load(store, QDateTime::currentDateTimeUtc()).home()->hasTile(QStringLiteral("three")));
}

} // namespace
} // namespace merrowby
