/*
 * Checks how the workspaces file is read, tidied, saved and edited. Reading goes in two steps:
 * decode() turns JSON into a WorkspacesFile, and cleaned() then drops duplicates and replaces
 * values that aren't valid. The file tests go through load() and save() in a temporary store and
 * look at which files are left there. The edit tests pass a Workspace or a whole file to functions
 * that return a changed copy, so the original stays at hand for comparison. A fixed time is handed
 * in wherever a stamp or a file name depends on it.
 */
#include "core/shell/Workspaces.h"
#include "core/store/StoreFiles.h"
#include "tests/core/TestJson.h"
#include "tests/core/store/StoreTestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// Ends in 900 milliseconds on purpose: the stamps and file names below expect 1700000000, so the
// fraction is cut off. Rounding would give 1700000001.
const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000900);

// Decodes and tidies in one go. Text that can't be decoded is reported and gives an empty file, so
// the caller doesn't read an empty optional.
WorkspacesFile decoded(const char* json)
{
    const std::optional<WorkspacesFile> file = Workspaces::decode(json);
    EXPECT_TRUE(file) << json;
    return file ? Workspaces::cleaned(*file) : WorkspacesFile();
}

// Writes tiles as "app:size" in their stored order, so one comparison covers order, sizes and
// duplicates.
QStringList tileApps(const Workspace& w)
{
    QStringList apps;
    for (const Workspace::Tile& t : w.tiles)
        apps.append(t.app + u':' + t.size);
    return apps;
}

TEST(WorkspacesTest, ReadingFillsDefaultsAndTidies)
{
    // An empty object is a complete file with defaults, not a damaged one, so nothing counts as
    // lost.
    const WorkspacesFile empty = decoded("{}");
    EXPECT_EQ(empty, WorkspacesFile());
    EXPECT_FALSE(Workspaces::lostEntries("{}", empty));

    // Of the five tiles in w1 two remain. The one without an app and the 7 can't be read, and the
    // second "a" goes as a duplicate, so the first one's size counts. Its "xl" is unknown and
    // becomes "s". In the layout the column -1 is dropped while a keeps 1.
    const WorkspacesFile file = decoded(R"({"version": 2, "workspaces": [
        {"id": "w1", "tiles": [{"app": "a", "size": "xl"}, {"app": "b", "device": "desk"}, {"app": "a", "size": "l"},
                               {"size": "m"}, 7],
         "layouts": {"2": {"a": 1, "b": -1}}, "rev": 4, "updated_at": 12.5, "untouched": true},
        {"id": "w2", "name": "Work", "deleted_at": 99, "tiles": [{"app": "c", "from": "phone"}]}]})");
    EXPECT_EQ(file.version, 2);
    ASSERT_EQ(file.workspaces.size(), 2u);
    const Workspace& w1 = file.workspaces[0];
    EXPECT_EQ(tileApps(w1), (QStringList{"a:s", "b:s"}));
    EXPECT_EQ(w1.tiles[1].device, "desk");
    EXPECT_EQ(w1.name, "Home");
    EXPECT_EQ(w1.symbol, "square.grid.2x2");
    EXPECT_EQ(w1.layouts, (QMap<QString, QMap<QString, int>>{{"2", {{"a", 1}}}}));
    EXPECT_EQ(w1.rev, 4);
    EXPECT_EQ(w1.updated_at, 12.5);
    EXPECT_EQ(w1.untouched, true);
    EXPECT_EQ(file.workspaces[1].tiles[0].from, "phone");
    EXPECT_EQ(file.workspaces[1].deleted_at, 99);
    EXPECT_EQ(file.seen, (QStringList{"a", "b", "a", "c"})); // from the tiles as read, in file order
    EXPECT_EQ(file.home()->id, "w1");
    EXPECT_FALSE(file.showsWorkspaceName()); // the deleted one does not count

    struct Case {
        const char* name;
        const char* workspace;
        QMap<QString, QMap<QString, int>> layouts;
    };
    // The first case has a column on each tile and a column count of 3, which turns into a layout
    // under "3". The first "a" wins with 2, and b has no column and so no entry. In the next
    // three, one value that isn't a whole number in range empties all the layouts of that
    // workspace, unlike the negative column above. A column count given as text is ignored.
    const Case layouts[] = {
        {"earlier layout",
         R"({"layouts": {}, "columns": 3, "tiles": [{"app": "a", "column": 2}, {"app": "b"}, {"app": "a", "column": 0}]})",
         {{"3", {{"a", 2}}}}},
        {"one bad value", R"({"layouts": {"2": {"a": 1}, "3": {"b": "x"}}})", {}},
        {"out of range", R"({"layouts": {"2": {"a": 1e20}}})", {}},
        {"fraction", R"({"layouts": {"2": {"a": 1.5}}})", {}},
        {"bad columns", R"({"columns": "3", "tiles": [{"app": "a", "column": 2}]})", {}},
    };
    for (const Case& c : layouts) {
        SCOPED_TRACE(c.name);
        const WorkspacesFile one = decoded((QByteArray(R"({"workspaces": [)") + c.workspace + "]}").constData());
        ASSERT_EQ(one.workspaces.size(), 1u);
        EXPECT_EQ(one.workspaces[0].layouts, c.layouts);
    }
    // Without a "layouts" key, tiles with a column must still come through in their order.
    EXPECT_EQ(
        tileApps(decoded(R"({"workspaces": [{"columns": 3, "tiles": [{"app": "a", "column": 2}, {"app": "b"}]}]})")
                     .workspaces[0]),
        (QStringList{"a:s", "b:s"}));

    // A missing id and one that isn't text each get a fresh UUID, 36 characters with its dashes.
    // They must differ, or two workspaces would share an id.
    const WorkspacesFile ids = decoded(R"({"workspaces": [{}, {"id": 5}], "seen": ["x", 1]})");
    EXPECT_EQ(ids.workspaces[0].id.size(), 36);
    EXPECT_NE(ids.workspaces[0].id, ids.workspaces[1].id);
    EXPECT_TRUE(ids.seen.isEmpty()); // a seen list with a non-text is read from the tiles
    // Two live workspaces, so the name is needed to tell them apart.
    EXPECT_TRUE(ids.showsWorkspaceName());

    // The root must be an object and the JSON whole. Anything else gives no file at all, which
    // load() treats as unreadable.
    for (const char* bad : {"[]", "3", "{", "", "{\"workspaces\": [}"})
        EXPECT_EQ(Workspaces::decode(bad), std::nullopt) << bad;
}

TEST(WorkspacesTest, LostEntries)
{
    // Lost means an entry in the JSON that decoding had to drop, or a list that isn't one. A bad
    // "seen" doesn't count, because it is rebuilt from the tiles.
    const std::pair<const char*, bool> cases[] = {
        {R"({"workspaces": [{}, 3, {}]})", true},
        {R"({"workspaces": [{"tiles": [{"app": "a"}, {"size": "m"}]}]})", true},
        {R"({"workspaces": [{"tiles": [{"app": "a"}, {"app": "a"}]}]})", false}, // tidying is no loss
        {R"({"workspaces": {"a": 1}})", true},
        {R"({"workspaces": [{"tiles": 3}, 4]})", true},
        {R"({"seen": 3})", false},
    };
    for (const auto& [json, lost] : cases) {
        SCOPED_TRACE(json);
        // Compared with the decoded file before cleaning, so that dropped duplicates can't be
        // taken for losses. Each case has an object at its root, so decode() gives a value.
        EXPECT_EQ(Workspaces::lostEntries(json, *Workspaces::decode(json)), lost);
    }
}

class WorkspacesFileTest : public StoreTestSupport::StoreTest {
protected:
    QString file() const { return path("workspaces.json"); }
    // The name carries the seconds of the fixed time above, so a test knows it in advance.
    QString aside() const { return path("workspaces.unreadable-1700000000.json"); }
    // Sorted by name, so a comparison also shows that no other file was left in the root.
    QStringList rootFiles() const { return QDir(store.root).entryList(QDir::Files, QDir::Name); }
};

TEST_F(WorkspacesFileTest, MissingUnreadableAndLossyFiles)
{
    EXPECT_EQ(Workspaces::load(store, now), WorkspacesFile());
    EXPECT_FALSE(QFileInfo::exists(store.root)); // nothing written until the first save

    // Unreadable: moved aside whole; a second one in the same second doesn't replace the first.
    StoreTestSupport::put(file(), "[1, 2]");
    // Unreadable content loads as an empty file instead of an error, and the move leaves no
    // workspaces.json behind.
    EXPECT_EQ(Workspaces::load(store, now), WorkspacesFile());
    EXPECT_EQ(rootFiles(), QStringList{"workspaces.unreadable-1700000000.json"});
    EXPECT_EQ(StoreTestSupport::contents(aside()), "[1, 2]");
    // Loaded with the same time, this one would get the same name, so it is given "-2".
    StoreTestSupport::put(file(), "not json");
    EXPECT_EQ(Workspaces::load(store, now), WorkspacesFile());
    EXPECT_EQ(StoreTestSupport::contents(aside()), "[1, 2]");
    EXPECT_EQ(StoreTestSupport::contents(path("workspaces.unreadable-1700000000-2.json")), "not json");
    EXPECT_FALSE(QFileInfo::exists(file()));

    // Lossy: what could be read is used; a copy of every byte goes aside and the file stays.
    QDir(store.root).removeRecursively();
    // The bare 3 in the middle is what gets lost; the workspaces on both sides of it must survive.
    const QByteArray lossy = R"({"workspaces": [{"id": "a", "tiles": [{"app": "x"}]}, 3, {"id": "b"}]})";
    StoreTestSupport::put(file(), lossy);
    const WorkspacesFile loaded = Workspaces::load(store, now);
    ASSERT_EQ(loaded.workspaces.size(), 2u);
    EXPECT_EQ(loaded.seen, QStringList{"x"});
    EXPECT_EQ(StoreTestSupport::contents(file()), lossy);
    EXPECT_EQ(StoreTestSupport::contents(aside()), lossy);

    // A whole file sets nothing aside.
    QDir(store.root).removeRecursively();
    // Saved into an emptied store, so any extra file found below would come from this save or
    // load.
    Workspaces::save(store, loaded);
    EXPECT_EQ(Workspaces::load(store, now), loaded);
    EXPECT_EQ(rootFiles(), QStringList{"workspaces.json"});
}

// Runs a program with arguments; its standard output, or a failure with its error output.
QByteArray run(const QString& program, const QStringList& arguments)
{
    // Looked up first, so a missing tool is reported by name rather than as a strange exit code.
    const QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty()) {
        ADD_FAILURE() << program.toStdString() << " isn't installed (scripts/deps installs it)";
        return {};
    }
    QProcess process;
    process.start(found, arguments);
    // Blocks for up to 30 seconds, so a tool that hangs can't hold up the tests for good.
    process.waitForFinished(30000);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    return process.readAllStandardOutput();
}

// Holds values that are easy to lose on the way through JSON: a character outside ASCII, quotes, a
// fraction, unset optionals, two layouts and a deleted workspace. "old" is in seen without a tile,
// which must be kept too.
WorkspacesFile sample()
{
    Workspace home;
    home.id = "1b4e28ba-2fa1-11d2-883f-0016d3cca427";
    home.name = QStringLiteral("Zuhause ✨");
    home.order = 1.5;
    home.tiles = {{"notes", "local", "Ana's \"desk\"", "m"}, {"timer", "phone", std::nullopt, "l"}};
    home.layouts = {{"2", {{"notes", 1}, {"timer", 0}}}, {"3", {{"timer", 2}}}};
    home.rev = 7;
    home.updated_at = 1700000000;
    home.untouched = true;
    Workspace gone;
    gone.id = "gone";
    gone.deleted_at = 1600000000;
    return WorkspacesFile{1, {home, gone}, {"notes", "timer", "old"}};
}

TEST_F(WorkspacesFileTest, RoundTripsThroughOtherJsonTools)
{
    const WorkspacesFile original = sample();
    Workspaces::save(store, original);

    // Python reads every key, finds them sorted at every level, and finds only set optionals.
    const char* check = R"(
import json, sys
raw = open(sys.argv[1], encoding="utf-8").read()
data = json.loads(raw)
def sorted_keys(pairs):
    keys = [k for k, _ in pairs]
    assert keys == sorted(keys), keys
    return dict(pairs)
json.loads(raw, object_pairs_hook=sorted_keys)
home, gone = data["workspaces"]
assert home["name"] == "Zuhause \u2728" and home["tiles"][0]["device"] == 'Ana\'s "desk"'
assert "device" not in home["tiles"][1] and "deleted_at" not in home and home["untouched"] is True
assert gone["deleted_at"] == 1600000000 and "untouched" not in gone
assert home["layouts"] == {"2": {"notes": 1, "timer": 0}, "3": {"timer": 2}}
assert "\n  " in raw
# Written back in another style: ASCII escapes, no indentation, keys in reverse order.
def reverse(o):
    if isinstance(o, dict): return {k: reverse(o[k]) for k in sorted(o, reverse=True)}
    if isinstance(o, list): return [reverse(v) for v in o]
    return o
open(sys.argv[1], "w").write(json.dumps(reverse(data), ensure_ascii=True, separators=(",", ":")))
print("ok")
)";
    // The script gets the path as its first argument and also rewrites the file, so the load below
    // reads Python's compact, reversed version and not what save() wrote.
    EXPECT_EQ(run("python3", {"-c", check, file()}).trimmed(), "ok");
    EXPECT_EQ(Workspaces::load(store, now), original);

    // A hand edit with jq: a tile added to the home workspace, a size nobody knows, a layout.
    const QByteArray edited = run(
        "jq",
        {"-S",
         R"(.workspaces[0].tiles += [{"app": "clock", "size": "huge"}] | .workspaces[0].layouts["4"] = {"clock": 3})",
         file()});
    // jq prints its result and leaves the file alone, so the edit has to be written back here.
    StoreTestSupport::put(file(), edited);
    const WorkspacesFile loaded = Workspaces::load(store, now);
    WorkspacesFile expected = original;
    // The added tile had an app and a size alone: "huge" becomes "s", and the missing origin is
    // filled in as "local".
    expected.workspaces[0].tiles.push_back({"clock", "local", std::nullopt, "s"});
    expected.workspaces[0].layouts["4"] = {{"clock", 3}};
    EXPECT_EQ(loaded, expected);
    // An unknown size is tidied, not lost, so no copy was set aside.
    EXPECT_EQ(QDir(store.root).entryList(QDir::Files), QStringList{"workspaces.json"});

    // jq reads what was saved back, keys sorted as its own -S sorts them.
    Workspaces::save(store, loaded);
    const QByteArray ours = *StoreTestSupport::contents(file());
    // Compared as parsed values, because the two may differ in spacing.
    EXPECT_EQ(JSONValue::parse(run("jq", {"-S", ".", file()})), JSONValue::parse(ours));
    EXPECT_EQ(run("jq", {"-r", ".workspaces[0].tiles | map(.app + \":\" + .size) | join(\",\")", file()}).trimmed(),
              "notes:m,timer:l,clock:s");
}

// MARK: Edits

TEST(WorkspaceEditsTest, ReconcileAddsUnseenAppsOnce)
{
    // With no workspace at all, a Home is made first and the apps go into it, in the order given.
    WorkspacesFile file = Workspaces::reconciled(WorkspacesFile(), {"a", "b"}, "Mac", now);
    ASSERT_EQ(file.workspaces.size(), 1u);
    // A copy, since file is replaced several times below.
    const Workspace home = file.workspaces[0];
    EXPECT_EQ(home.name, "Home");
    EXPECT_EQ(home.untouched, true);
    EXPECT_EQ(home.updated_at, 1700000000);
    EXPECT_EQ(home.tiles, (std::vector<Workspace::Tile>{{"a", "local", "Mac", "s"}, {"b", "local", "Mac", "s"}}));
    EXPECT_EQ(file.seen, (QStringList{"a", "b"}));

    // Removing the tile leaves a in seen, so the next reconcile doesn't bring it back.
    // removingApp() also takes it out of seen, so after that it counts as new and is added at the
    // end.
    file.workspaces[0] = Workspaces::removing(file.workspaces[0], "a", now);
    file = Workspaces::reconciled(file, {"a", "b"}, "Mac", now);
    EXPECT_EQ(tileApps(file.workspaces[0]), QStringList{"b:s"});
    file = Workspaces::reconciled(Workspaces::removingApp(file, "a"), {"a", "b"}, "Mac", now);
    EXPECT_EQ(tileApps(file.workspaces[0]), (QStringList{"b:s", "a:s"}));

    WorkspacesFile deletedOnly;
    Workspace deleted;
    deleted.id = "old";
    deleted.deleted_at = 5;
    deletedOnly.workspaces.push_back(deleted);
    // A deleted workspace is no home. A live one is made and put in front, and the deleted one
    // stays unchanged.
    const WorkspacesFile withHome = Workspaces::reconciled(deletedOnly, {}, "Mac", now);
    ASSERT_EQ(withHome.workspaces.size(), 2u);
    EXPECT_EQ(withHome.workspaces[1], deleted);
    EXPECT_TRUE(withHome.workspaces[0].isLive());
}

// Starts as untouched and with rev 3, so tests can see that an edit clears the first and leaves
// the second alone.
Workspace workspace(const QStringList& apps)
{
    Workspace w;
    w.id = "w";
    w.untouched = true;
    w.rev = 3;
    for (const QString& app : apps)
        w.tiles.push_back({app, "local", std::nullopt, "s"});
    return w;
}

TEST(WorkspaceEditsTest, SizesAddingAndRemoving)
{
    const Workspace w = workspace({"a", "b"});
    // An unknown size changes nothing, not even the time stamp or the untouched mark. Adding an
    // app that is already there behaves the same way below.
    EXPECT_EQ(Workspaces::setSize(w, "a", "xl", now), w);
    const Workspace sized = Workspaces::setSize(w, "a", "m", now);
    EXPECT_EQ(tileApps(sized), (QStringList{"a:m", "b:s"}));
    EXPECT_EQ(sized.untouched, std::nullopt);
    EXPECT_EQ(sized.updated_at, 1700000000);
    EXPECT_EQ(sized.rev, 3);
    EXPECT_EQ(Workspaces::adding(w, "a", "Mac", now), w);
    EXPECT_EQ(tileApps(Workspaces::adding(w, "c", "Mac", now)), (QStringList{"a:s", "b:s", "c:s"}));
    // Unlike those two, removing an app that has no tile still counts as an edit.
    const Workspace removed = Workspaces::removing(w, "x", now);
    EXPECT_EQ(removed.tiles, w.tiles);
    EXPECT_EQ(removed.untouched, std::nullopt); // always an edit
    // Leaves out what already has a tile and keeps the order of the list passed in.
    EXPECT_EQ(Workspaces::addable(w, {"c", "a", "d"}), (QStringList{"c", "d"}));

    Workspace laid = w;
    laid.layouts = {{"2", {{"a", 1}}}};
    // Starts over with the given apps and forgets the stored columns.
    const Workspace fresh = Workspaces::reset(laid, {"c", "a"}, "Mac", now);
    EXPECT_EQ(tileApps(fresh), (QStringList{"c:s", "a:s"}));
    EXPECT_TRUE(fresh.layouts.isEmpty());
    // The app's entry goes, but the layout for two columns stays, now empty.
    EXPECT_EQ(Workspaces::removing(laid, "a", now).layouts, (QMap<QString, QMap<QString, int>>{{"2", {}}}));
}

TEST(WorkspaceEditsTest, MovingSwapsWithTheNeighbourInTheSameColumn)
{
    Workspace w = workspace({"a", "b", "c"});
    w.layouts = {{"3", {{"a", 0}, {"b", 1}, {"c", 0}}}};
    // c is in column 0 with a, while b is in column 1. One step up therefore passes over b and
    // swaps c with a. Both are in column 0, so the stored columns look the same afterwards.
    const Workspace moved = Workspaces::moving(w, "c", -1, {"a", "b", "c"}, 3, now);
    EXPECT_EQ(tileApps(moved), (QStringList{"c:s", "b:s", "a:s"}));
    EXPECT_EQ(moved.layouts["3"], (QMap<QString, int>{{"a", 0}, {"b", 1}, {"c", 0}}));

    // Without a stored column the neighbour in the shown order; columns swap, a missing one goes.
    Workspace partial = workspace({"a", "b", "c"});
    // The empty key holds the layout used when no column count is given. After the swap c takes
    // over b's column 2, and b has no entry because c had none.
    partial.layouts = {{"", {{"b", 2}}}};
    const Workspace swapped = Workspaces::moving(partial, "b", 1, {"a", "b", "c"}, std::nullopt, now);
    EXPECT_EQ(tileApps(swapped), (QStringList{"a:s", "c:s", "b:s"}));
    EXPECT_EQ(swapped.layouts[""], (QMap<QString, int>{{"c", 2}}));

    // A move with nowhere to go returns the workspace unchanged, without a new time stamp: a is
    // the first and c the last in column 0, and x has no tile. A very large step must end the same
    // way.
    EXPECT_EQ(Workspaces::moving(w, "a", -1, {"a", "b", "c"}, 3, now), w);
    EXPECT_EQ(Workspaces::moving(w, "c", 1, {"a", "b", "c"}, 3, now), w);
    EXPECT_EQ(Workspaces::moving(w, "x", 1, {"a", "b", "c"}, 3, now), w);
    EXPECT_EQ(Workspaces::moving(w, "a", 1, {"a", "z"}, 3, now), w); // no tile for the neighbour
    EXPECT_EQ(Workspaces::moving(w, "a", 2147483647, {"a", "b"}, 3, now), w);
}

TEST(WorkspaceEditsTest, ArrangingKeepsOtherTilesInPlace)
{
    Workspace w = workspace({"a", "x", "b", "c"});
    w.layouts = {{"2", {{"a", 0}}}, {"3", {{"a", 0}, {"b", 2}}}};
    // The arrangement names c, a and b, which fill places 0, 2 and 3 in that order. x isn't named
    // and keeps place 1; "gone" has no tile and is skipped.
    const Workspace arranged = Workspaces::arranging(w, {{"c", "a", "b", "gone"}, {{"a", 1}}}, 3, now);
    EXPECT_EQ(tileApps(arranged), (QStringList{"c:s", "x:s", "a:s", "b:s"}));
    EXPECT_EQ(arranged.layouts["2"], (QMap<QString, int>{{"a", 0}}));
    // The new columns are merged into the stored ones: a moves from 0 to 1 and b keeps its 2. The
    // layout for two columns isn't touched.
    EXPECT_EQ(arranged.layouts["3"], (QMap<QString, int>{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(arranged.untouched, std::nullopt);
}

TEST(WorkspaceEditsTest, RemovingAppReachesDeletedWorkspaces)
{
    WorkspacesFile file;
    Workspace live = workspace({"a", "b"});
    Workspace deleted = workspace({"a"});
    // A deleted workspace still holds tiles and columns, and the removed app must go from there as
    // well.
    deleted.deleted_at = 9;
    deleted.layouts = {{"2", {{"a", 1}}}};
    file.workspaces = {live, deleted};
    // a is listed twice, and both entries have to go, or a reconcile would still take it as seen.
    file.seen = {"a", "b", "a"};
    const WorkspacesFile result = Workspaces::removingApp(file, "a");
    EXPECT_EQ(result.seen, QStringList{"b"});
    EXPECT_EQ(tileApps(result.workspaces[0]), QStringList{"b:s"});
    EXPECT_TRUE(result.workspaces[1].tiles.empty());
    EXPECT_TRUE(result.workspaces[1].layouts["2"].isEmpty());
    EXPECT_EQ(result.workspaces[1].updated_at, 0); // no time stamp changes
}

TEST(ReopenGuardTest, LatestToken)
{
    ReopenGuard guard;
    // Set by hand to show that begin() counts on from the latest token, here from 2 to 3.
    guard.latest = 2;
    const qint64 token = guard.begin();
    EXPECT_EQ(token, 3);
    EXPECT_TRUE(guard.isLatest(3));
    // Cancelling makes the token already handed out outdated, so work that still holds 3 can tell
    // that it no longer counts.
    guard.cancel();
    EXPECT_FALSE(guard.isLatest(3));
}

} // namespace
} // namespace merrowby
