#include "core/network/Secrets.h"
#include "core/surfaces/WidgetActions.h"
#include "tests/core/TestJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

namespace merrowby {

namespace {

using TestJson::json;

const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000);
const QString firstID = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
const QString secondID = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");
const QString thirdID = QStringLiteral("16fd2706-8baf-433b-82eb-8c7fada847da");

WidgetActions::Request request(const QString& id, const QDateTime& at, const char* args = "{}")
{
    return WidgetActions::Request(id, "tally", "add", *json(args).objectValue(), at);
}

// Sets the entry's modification time, as another process's click or mark would have.
void touchAt(const QString& path, const QDateTime& moment)
{
    const QString stamp = QStringLiteral("@%1.%2")
                              .arg(moment.toMSecsSinceEpoch() / 1000)
                              .arg(moment.toMSecsSinceEpoch() % 1000, 3, 10, QChar(u'0'));
    ASSERT_EQ(QProcess::execute("touch", {"-m", "-d", stamp, path}), 0);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

unsigned modeOf(const QString& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

TEST(WidgetActionsTest, RequestsEncodeAndDecodeWithEveryKey)
{
    const WidgetActions::Request made = request(firstID, now.addMSecs(-1250), R"({"step": 2, "who": {"name": "Ann"}})");
    EXPECT_DOUBLE_EQ(made.at, 1'799'999'998.75);
    EXPECT_EQ(WidgetActions::Request::fromJSON(made.toJSON()), made);
    EXPECT_EQ(WidgetActions::Request::fromJSON(*JSONValue::parse(made.toJSON().encoded())), made);

    const char* broken[] = {
        R"({"app": "tally", "action": "add", "args": {}, "at": 1})",
        R"({"id": "x", "app": "tally", "action": "add", "args": [], "at": 1})",
        R"({"id": "x", "app": "tally", "action": "add", "args": {}, "at": "1"})",
        R"({"id": "x", "app": 3, "action": "add", "args": {}, "at": 1})",
        R"({"id": "x", "app": "tally", "args": {}, "at": 1})",
        R"([1])",
    };
    for (const char* text : broken)
        EXPECT_FALSE(WidgetActions::Request::fromJSON(json(text))) << text;
}

TEST(WidgetActionsTest, FolderOfTheSharedGroupOnly)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    const bool had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    EXPECT_EQ(WidgetActions::folder(QString(Secrets::widgetGroup)), home.path() + "/Merrowby/group/widget-actions");
    EXPECT_EQ(WidgetActions::folder("group.other"), std::nullopt);
    if (had)
        qputenv("XDG_DATA_HOME", saved);
    else
        qunsetenv("XDG_DATA_HOME");
}

TEST(WidgetActionsTest, RequestIDs)
{
    const std::pair<const char*, bool> cases[] = {
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
        {"7c9e6679-7425-40de-944b-e07fc1f90ae7", true},
        {"{7c9e6679-7425-40de-944b-e07fc1f90ae7}", false},
        {"7c9e6679742540de944be07fc1f90ae7", false},
        {"7c9e6679-7425-40de-944b-e07fc1f90ae", false},
        {"7c9e6679-7425-40de-944b-e07fc1f90aeg", false},
        {"7c9e6679_7425-40de-944b-e07fc1f90ae7", false},
        {"../../../../../../../../../etc/passwd", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(WidgetActions::isRequestID(QString::fromLatin1(text)), valid) << text;
}

TEST(WidgetActionsTest, PostedRequestsAreTakenOnceOldestFirst)
{
    QTemporaryDir temp;
    const QString container = temp.filePath("group");
    const QString folder = container + "/widget-actions";
    ASSERT_TRUE(WidgetActions::post(request(secondID, now.addSecs(-2)), folder));
    ASSERT_TRUE(WidgetActions::post(request(firstID, now.addSecs(-5)), folder));
    ASSERT_TRUE(WidgetActions::post(request(thirdID, now), folder));

    // Made for the owner only, whatever the umask.
    EXPECT_EQ(modeOf(container), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/" + firstID + ".json"), 0600u);

    const std::vector<WidgetActions::Request> taken = WidgetActions::take(folder, now);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0], request(firstID, now.addSecs(-5)));
    EXPECT_EQ(taken[1].id, secondID);
    EXPECT_EQ(taken[2].id, thirdID);
    EXPECT_TRUE(QDir(folder).isEmpty());
    EXPECT_TRUE(WidgetActions::take(folder, now).empty());
    EXPECT_TRUE(WidgetActions::take(temp.filePath("missing"), now).empty());
}

TEST(WidgetActionsTest, AFolderMadeWiderOrALinkInItsPlace)
{
    QTemporaryDir temp;
    const QString folder = temp.filePath("widget-actions");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_TRUE(WidgetActions::post(request(firstID, now), folder));
    EXPECT_EQ(modeOf(folder), 0700u);

    // So is the group's container around it, whichever of the writers comes first.
    const std::function<void(const QString&)> writers[] = {
        [](const QString& into) { EXPECT_TRUE(WidgetActions::post(request(firstID, now), into)); },
        [](const QString& into) { WidgetActions::markDone(firstID, into); },
        [](const QString& into) { WidgetActions::noteClick("tally", into); },
    };
    for (const auto& write : writers) {
        QTemporaryDir wider;
        const QString container = wider.filePath("group");
        ASSERT_TRUE(QDir().mkpath(container + "/widget-actions"));
        ASSERT_EQ(::chmod(QFile::encodeName(container).constData(), 0755), 0);
        write(container + "/widget-actions");
        EXPECT_EQ(modeOf(container), 0700u);
    }

    // A take through a link leaves the files it points to alone.
    const QString linked = temp.filePath("linked");
    ASSERT_TRUE(QFile::link(folder, linked));
    EXPECT_TRUE(WidgetActions::take(linked, now).empty());
    EXPECT_TRUE(QFileInfo::exists(folder + "/" + firstID + ".json"));
    EXPECT_EQ(WidgetActions::take(folder, now).size(), 1u);
}

TEST(WidgetActionsTest, PostBuildsNoPathFromABadID)
{
    QTemporaryDir temp;
    const QString folder = temp.filePath("group/widget-actions");
    for (const char* id : {"../escaped", "not-a-uuid", ".hidden"}) {
        SCOPED_TRACE(id);
        const Result<void> posted = WidgetActions::post(request(id, now), folder);
        EXPECT_FALSE(posted);
        EXPECT_FALSE(QFileInfo::exists(temp.filePath("group")));
        EXPECT_FALSE(QFileInfo::exists(temp.filePath("group/escaped.json")));
    }

    // A folder that can't be made is the writer's failure, not a silent drop.
    writeFile(temp.filePath("plain"), "x");
    EXPECT_FALSE(WidgetActions::post(request(firstID, now), temp.filePath("plain/widget-actions")));
}

TEST(WidgetActionsTest, TakeDropsWhatItCantUse)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool kept;
    };
    const auto encoded = [](const QString& id, const QDateTime& at) { return request(id, at).toJSON().encoded(); };
    const QString lowerFirst = firstID.toLower();
    const Case cases[] = {
        {"exact", encoded(secondID, now.addMSecs(-30000)), true},
        {"late", encoded(secondID, now.addMSecs(-30001)), false},
        {"future", encoded(secondID, now.addSecs(31)), false},
        {"near future", encoded(secondID, now.addSecs(29)), true},
        {"case of a letter", encoded(firstID, now), false},
        {"not a uuid", encoded("not-a-uuid", now), false},
        {"torn", encoded(secondID, now).left(20), false},
        {"empty", QByteArray(), false},
        {"oversized", encoded(secondID, now) + QByteArray(WidgetActions::maxRequestBytes, ' '), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir temp;
        const QString folder = temp.path();
        // The file is named after the lower-case id; only "case of a letter" holds the upper-case one.
        const QString name = (QByteArray(c.name) == "case of a letter" ? lowerFirst
                              : QByteArray(c.name) == "not a uuid"     ? QStringLiteral("not-a-uuid")
                                                                       : secondID)
                             + ".json";
        writeFile(folder + "/" + name, c.bytes);
        writeFile(folder + "/notes.txt", "left alone");
        const std::vector<WidgetActions::Request> taken = WidgetActions::take(folder, now);
        EXPECT_EQ(taken.size(), c.kept ? 1u : 0u);
        EXPECT_FALSE(QFileInfo::exists(folder + "/" + name));
        EXPECT_TRUE(QFileInfo::exists(folder + "/notes.txt"));
    }
}

TEST(WidgetActionsTest, DoneMarks)
{
    QTemporaryDir temp;
    const QString folder = temp.filePath("widget-actions");
    WidgetActions::markDone("not-an-id", folder);
    WidgetActions::markDone("../" + firstID, folder);
    EXPECT_FALSE(QFileInfo::exists(folder));

    WidgetActions::markDone(firstID, folder);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_TRUE(WidgetActions::takeDone(firstID, folder));
    EXPECT_FALSE(WidgetActions::takeDone(firstID, folder));
    EXPECT_FALSE(WidgetActions::takeDone("not-an-id", folder));

    // A take clears the marks no widget is waiting for any more.
    WidgetActions::markDone(firstID, folder);
    WidgetActions::markDone(secondID, folder);
    touchAt(folder + "/" + firstID + ".done", now.addSecs(-31));
    touchAt(folder + "/" + secondID + ".done", now.addSecs(-29));
    EXPECT_TRUE(WidgetActions::take(folder, now).empty());
    EXPECT_FALSE(WidgetActions::takeDone(firstID, folder));
    EXPECT_TRUE(WidgetActions::takeDone(secondID, folder));
}

TEST(WidgetActionsTest, WaitingAndClickTimes)
{
    const WidgetActions::Request made = request(firstID, now);
    EXPECT_FALSE(WidgetActions::stoppedWaiting(made, now.addMSecs(2500)));
    EXPECT_TRUE(WidgetActions::stoppedWaiting(made, now.addMSecs(2501)));
    EXPECT_FALSE(WidgetActions::stoppedWaiting(made, now.addSecs(-60)));

    QTemporaryDir temp;
    const QString folder = temp.filePath("widget-actions");
    WidgetActions::noteClick("Tally", folder);
    WidgetActions::noteClick("../tally", folder);
    EXPECT_FALSE(QFileInfo::exists(folder));

    WidgetActions::noteClick("tally", folder);
    EXPECT_TRUE(WidgetActions::clickedRecently("tally", folder, QDateTime::currentDateTime()));
    touchAt(folder + "/last-click-tally", now.addMSecs(-9900));
    EXPECT_TRUE(WidgetActions::clickedRecently("tally", folder, now));
    EXPECT_TRUE(WidgetActions::clickedRecently("tally", folder, now.addMSecs(-19000)));
    EXPECT_FALSE(WidgetActions::clickedRecently("tally", folder, now.addMSecs(100)));
    EXPECT_FALSE(WidgetActions::clickedRecently("other", folder, now));
    // A file under a name that isn't an app id's is never consulted.
    writeFile(folder + "/last-click-Tally", "");
    EXPECT_FALSE(WidgetActions::clickedRecently("Tally", folder, QDateTime::currentDateTime()));
    // The next click overwrites the time.
    WidgetActions::noteClick("tally", folder);
    EXPECT_TRUE(WidgetActions::clickedRecently("tally", folder, QDateTime::currentDateTime()));
}

TEST(WidgetActionsTest, ArgsComeOnlyFromAButtonShownNow)
{
    WidgetSnapshot snapshot;
    snapshot.app = "tally";
    snapshot.name = "Tally";
    snapshot.roots = *json(R"({"state": {"step": 2, "open": false, "busy": true}})").objectValue();
    snapshot.layout = json(R"({"stack": [
        {"button": "Phone", "on": "phone", "platforms": ["ios"]},
        {"button": "Nowhere", "on": "nowhere", "platforms": []},
        {"button": "Odd", "on": "odd", "platforms": "ios"},
        {"when": "$state.open", "stack": [{"button": "Hidden", "on": "hidden"}]},
        {"when": false, "stack": [{"button": "Hidden", "on": "off"}]},
        {"list": "$state.items", "row": [{"button": "Row", "on": "row"}]},
        {"table": "$state.items", "columns": [{"button": "Cell", "on": "cell"}]},
        {"button": "Sure?", "on": "sure", "confirm": "Really?"},
        {"button": "Send", "on": "form", "submit": true},
        {"button": "Busy", "on": "busy", "disabled": "$state.busy"},
        {"button": "Idle", "on": "idle", "disabled": "$state.open"},
        {"button": "By one", "on": "add", "args": {"by": 1}},
        {"button": "By step", "on": "add", "args": {"by": "$state.step"}},
        {"button": "Plain", "on": "plain"},
        {"button": "Bad args", "on": "bad", "args": "$state.step"},
        {"button": "Outer", "on": "nested", "args": {"which": "outer"}, "stack": [{"button": "x", "on": "inner"}]}
    ]})");
    snapshot.footer = json(R"({"row": {"b": {"button": "B", "on": "order", "args": {"k": "b"}},
                                      "a": {"button": "A", "on": "order", "args": {"k": "a"}}},
                              "z": {"button": "Foot", "on": "foot"}})");

    struct Case {
        const char* action;
        const char* args;
        std::optional<const char*> found;
    };
    const Case cases[] = {
        {"phone", "{}", std::nullopt},
        {"nowhere", "{}", std::nullopt},
        {"odd", "{}", "{}"}, // a "platforms" that isn't a list isn't tested
        {"hidden", "{}", std::nullopt},
        {"off", "{}", std::nullopt},
        {"row", "{}", std::nullopt},
        {"cell", "{}", std::nullopt},
        {"sure", "{}", std::nullopt},
        {"form", "{}", std::nullopt},
        {"busy", "{}", std::nullopt},
        {"idle", "{}", "{}"},
        {"add", R"({"by": 1})", R"({"by": 1})"},
        {"add", R"({"by": 2})", R"({"by": 2})"},
        {"add", R"({"by": 3})", std::nullopt},
        {"add", R"({"by": 1, "extra": true})", std::nullopt},
        {"plain", "{}", "{}"},
        {"plain", R"({"x": 1})", std::nullopt},
        {"bad", "{}", "{}"},
        {"nested", R"({"which": "outer"})", R"({"which": "outer"})"},
        {"inner", "{}", std::nullopt}, // a button's own members are never searched
        {"order", R"({"k": "a"})", R"({"k": "a"})"},
        {"order", R"({"k": "b"})", R"({"k": "b"})"},
        {"foot", "{}", "{}"},
        {"missing", "{}", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.args);
        WidgetActions::Request asked = request(firstID, now, c.args);
        asked.action = c.action;
        const std::optional<JSONObject> found = WidgetActions::args(asked, snapshot, now);
        ASSERT_EQ(found.has_value(), c.found.has_value());
        if (found) {
            EXPECT_EQ(JSONValue(*found), json(*c.found));
        }
    }

    // Without a footer only the layout is searched.
    snapshot.footer.reset();
    EXPECT_FALSE(WidgetActions::args(request(firstID, now), snapshot, now));
}

} // namespace
} // namespace merrowby
