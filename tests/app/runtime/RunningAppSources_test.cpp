// The source loop over a real running app from a real store, with a fetch source against the
// local HTTPS peer.

#include "app/runtime/SourceLoop.h"
#include "core/grants/EventLog.h"
#include "core/services/PersonalDataService.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/fetch/Peer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using RuntimeFixture::spinUntil;

// Checks what the real source loop leaves in an app's state, its source meta and its store. Each
// test installs a document, loads it with the loop, calls start() and then turns the event loop
// until the expected value appears, because sources finish in their own time. Most checks after
// that read what the same source run has already written, so the wait must be for the last effect
// in the chain.
class RunningAppSourcesTest : public RuntimeFixture::StoreFixture {
protected:
    // Gives the app the peer's network session and the real loop in a copy of the fixture's
    // services. The app isn't started, so a test can look at its validation first.
    std::unique_ptr<RunningApp> loadWithLoop(const QString& id)
    {
        RuntimeServices given = services;
        given.session = peer.session();
        given.makeSources = [](RunningApp& app) { return makeSourceLoop(app); };
        return RunningApp::load(id, store, given);
    }

    Peer peer;
};

// A calendar store that answers each query with what it was asked.
class EchoingCalendars : public PersonalDataService {
public:
    // The query comes back as the single element of a list, so a test can read from the app's
    // state what the source passed on.
    QCoro::Task<JSONValue> events(JSONValue query, QDateTime) override { co_return JSONValue(JSONArray{query}); }
    QCoro::Task<JSONValue> reminders(JSONValue query) override { co_return JSONValue(JSONArray{query}); }
    QCoro::Task<JSONValue> addReminder(JSONValue reminder) override { co_return reminder["title"]; }
};

TEST_F(RunningAppSourcesTest, AFetchSourceFillsItsKeyRunsItsOnChangeAndKeepsItsEntityTag)
{
    ASSERT_TRUE(peer.ready());
    // The peer picks its address at run time, so %1 is filled in below. The "pushed" source is
    // declared beside the fetch to show that the loop leaves it alone.
    const QString document = QStringLiteral(R"({
      "schema": "merrowby/v0", "app": "feed", "name": "Feed", "permissions": ["net:127.0.0.1", "inbox:x"],
      "state": {"data": {"type": "object"}, "seen": {"type": "text", "default": ""}},
      "sources": {"data": {"fetch": "%1", "on_change": "mark"},
                  "pushed": {"inbox": "x", "mode": "push"}},
      "actions": {"mark": {"steps": [{"set": {"seen": "$data.name"}}]}},
      "cards": [{"id": "main", "layout": {"text": "$seen"}}]
    })")
                                 .arg(peer.url("/json"));
    install(*JSONValue::parse(document.toUtf8()));
    std::unique_ptr<RunningApp> app = loadWithLoop("feed");
    ASSERT_TRUE(app);
    for (const auto& issue : app->validation().errors)
        ADD_FAILURE() << issue.path.toStdString() << ": " << issue.message.toStdString();
    ASSERT_TRUE(app->validation().ok);
    app->start();
    // "seen" is written by the on_change action from the fetched data, so once it reads "peer"
    // both the fetch and the action that follows are done.
    ASSERT_TRUE(spinUntil([&] { return app->state().values().value("seen") == JSONValue("peer"); }, 30000))
        << app->sources().meta().value("data").encoded().toStdString();
    EXPECT_EQ(app->state().values().value("data")["a"], JSONValue(1));
    EXPECT_EQ(app->sources().meta().value("data")["status"], JSONValue("ok"));
    // The tag is kept with its quotation marks, which are part of an HTTP entity tag.
    EXPECT_EQ(store.runtime("feed").etags.value("data"), "\"v1\"");
    EXPECT_EQ(store.state("feed")->value("seen"), JSONValue("peer"));
    EXPECT_FALSE(app->sources().meta().contains("pushed")); // inbox sources never run from the loop

    // An inbox source run on request fails, and the failure goes to the store's activity log.
    QCoro::waitFor(app->sources().loop()->runNow("pushed"));
    // The failure is recorded in the source's meta and doesn't come out of runNow as an exception.
    EXPECT_EQ(app->sources().meta().value("pushed")["status"], JSONValue("error"));
    // A second reader on the store's event folder, so the record is known to have been written to
    // disk.
    const auto records = EventLog(QDir(store.root).filePath("events")).read(QDateTime::currentDateTime());
    std::vector<JSONValue> failures;
    for (const JSONValue& record : records)
        if (record["type"] == JSONValue("source.error"))
            failures.push_back(record);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0]["app"], JSONValue("feed"));
    EXPECT_EQ(failures[0]["name"], JSONValue("pushed"));
    // Counts failures of this source in a row so far; this was its first run.
    EXPECT_EQ(failures[0]["data"]["failures"], JSONValue(1));
    app->stop();
}

// The calendar and reminders sources and the reminder steps reach the program's calendar store.
TEST_F(RunningAppSourcesTest, CalendarSourcesAndReminderStepsReachTheCalendarStore)
{
    install(*JSONValue::parse(QByteArray(R"({
      "schema": "merrowby/v0", "app": "agenda", "name": "Agenda",
      "permissions": ["calendar.read", "reminders.read", "reminders.write"],
      "state": {"events": {"type": "list"}, "todo": {"type": "list"}, "added": {"type": "text", "default": ""}},
      "sources": {"events": {"calendar": {"days": 3, "calendars": "Work"}},
                  "todo": {"reminders": {"list": "Errands", "done": false}}},
      "actions": {"add": {"steps": [{"reminders.add": {"title": "Milk"}, "as": "made"}, {"set": {"added": "$made"}}]}},
      "cards": [{"id": "main", "layout": {"text": "$added"}}]
    })")));
    // Spelled out instead of using loadWithLoop(), since the calendar store has to be in the
    // services before the app loads. No network session is needed here.
    RuntimeServices given = services;
    given.personal = std::make_shared<EchoingCalendars>();
    given.makeSources = [](RunningApp& app) { return makeSourceLoop(app); };
    std::unique_ptr<RunningApp> app = RunningApp::load("agenda", store, given);
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->validation().ok) << app->validation().json().encoded().toStdString();
    app->start();
    // The two sources may answer in either order, so each is waited for by itself.
    ASSERT_TRUE(spinUntil([&] { return app->state().values().value("todo").isArray(); }, 30000))
        << JSONValue(app->sources().meta()).encoded().toStdString();
    ASSERT_TRUE(spinUntil([&] { return app->state().values().value("events").isArray(); }, 30000));
    // The fake echoes its query, so finding "Work" and "Errands" here shows that each source's
    // options reached the right call.
    EXPECT_EQ(app->state().values().value("events").arrayValue()->at(0)["calendars"], JSONValue("Work"));
    EXPECT_EQ(app->state().values().value("todo").arrayValue()->at(0)["list"], JSONValue("Errands"));

    // The step's answer, the title "Milk", is bound to "made" by "as", and the next step copies it
    // into the state.
    const RunningActions::Outcome added =
        TestLoop::wait(app->actions().runRequest(RunningActions::Request{"add", {}, Origin::user()}));
    EXPECT_TRUE(added.ok) << added.message.toStdString();
    EXPECT_EQ(app->state().values().value("added"), JSONValue("Milk"));
    app->stop();
}

// A folder source lists the chosen folder, and a file added there is listed again without a press:
// the watch runs the source within a second or so.
TEST_F(RunningAppSourcesTest, AFolderSourceListsItsFolderAndFollowsNewFiles)
{
    QTemporaryDir chosen;
    ASSERT_TRUE(chosen.isValid());
    QFile first(chosen.filePath("first.txt"));
    // Opening for writing creates the file; it stays empty, as only its name matters.
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    first.close();
    install(*JSONValue::parse(QByteArray(R"({
      "schema": "merrowby/v0", "app": "drop", "name": "Drop", "permissions": ["files.read:inbox"],
      "settings": {"inbox": {"type": "folder", "label": "Inbox"}},
      "state": {"files": {"type": "object"}},
      "sources": {"files": {"folder": "$settings.inbox"}},
      "cards": [{"id": "main", "layout": {"text": "{$files.files | count} files"}}]
    })")));
    // Saved before the app loads, so "$settings.inbox" already names the folder when the source
    // first runs.
    ASSERT_TRUE(store.saveSettings("drop", JSONObject{{"inbox", chosen.path()}}));
    std::unique_ptr<RunningApp> app = loadWithLoop("drop");
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->validation().ok) << app->validation().json().encoded().toStdString();
    app->start();
    // Gives an empty list until the source has answered, because arrayValue() is null for anything
    // but an array. That lets it be polled from the first moment.
    const auto names = [&] {
        QStringList listed;
        if (const JSONArray* files = app->state().values().value("files")["files"].arrayValue())
            for (const JSONValue& file : *files)
                listed.append(file["name"].plainText());
        return listed;
    };
    ASSERT_TRUE(spinUntil([&] { return names() == QStringList{"first.txt"}; }, 30000))
        << JSONValue(app->sources().meta()).encoded().toStdString();
    EXPECT_EQ(app->sources().meta().value("files")["status"], JSONValue("ok"));

    // Created after the first listing is in; made earlier, it could be part of that listing and
    // the watch would go untested.
    QFile second(chosen.filePath("second.txt"));
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.close();
    ASSERT_TRUE(spinUntil([&] { return names().contains("second.txt"); }, 30000)) << names().join(u',').toStdString();
    // "added" holds just what is new since the listing before: second.txt, and not first.txt.
    EXPECT_EQ(app->state().values().value("files")["added"].arrayValue()->size(), 1u);
    app->stop();
}

} // namespace
} // namespace merrowby
