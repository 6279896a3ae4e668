// One step of each family of the personal-data, model, share, Shortcut, system and command steps,
// run through an installed app with the services the program gives it: a cli step in real
// bubblewrap, a volume set on a PulseAudio of the test's own, reminders added and ticked off in
// Evolution Data Server's private session (RunningAppRemindersSession, under
// tests/scripts/eds-session.sh), a translation through Apertium, and what this desktop doesn't
// have answering its sentence.

#include "app/intelligence/Apertium.h"
#include "app/intelligence/LocalIntelligence.h"
#include "app/intelligence/LocalModel.h"
#include "app/personal/EvolutionCalendars.h"
#include "app/runtime/AppSandbox.h"
#include "app/system/LinuxSystem.h"
#include "core/grants/Binaries.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/app/system/PulseServer.h"
#include "tests/core/process/TestSandbox.h"

#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>

namespace merrowby {

using namespace RuntimeFixture;

namespace {

class RunningAppSteps : public StoreFixture {
protected:
    // Installs and loads the app of these permissions and actions, checking it validates.
    std::unique_ptr<RunningApp> start(const char* permissions, const char* actions, const char* state = "{}")
    {
        const QString text =
            QStringLiteral(R"({"schema": "merrowby/v0", "app": "steps", "name": "Steps",
            "permissions": %1, "actions": %2, "state": %3, "cards": [{"id": "main", "layout": {"text": "Steps"}}]})")
                .arg(QString::fromUtf8(permissions), QString::fromUtf8(actions), QString::fromUtf8(state));
        const std::optional<JSONValue> document = JSONValue::parse(text.toUtf8());
        EXPECT_TRUE(document) << text.toStdString();
        // Approved as the approval sheet does it: with the programs it runs pinned where they are.
        install(document.value_or(JSONValue()), false);
        QStringList granted;
        for (const JSONValue& permission : *(*document)["permissions"].arrayValue())
            granted.append(*permission.stringValue());
        store.saveGrants(QStringLiteral("steps"),
                         GrantRecord(granted, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"),
                                     Binaries::pinAll(*document, Binaries::searchPath(QDir::homePath())), {}, {}, false,
                                     AppDiff::fingerprint(*document)));
        std::unique_ptr<RunningApp> app = load(QStringLiteral("steps"));
        EXPECT_TRUE(app->validation().ok) << app->validation().json().encoded().toStdString();
        return app;
    }

    RunningActions::Outcome request(RunningApp& app, const QString& action, JSONObject args = {})
    {
        return TestLoop::wait(
            app.actions().runRequest(RunningActions::Request{action, std::move(args), Origin::user()}), 60000);
    }

    std::vector<JSONValue> events(const QString& type) const
    {
        std::vector<JSONValue> found;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTimeUtc()))
            if (record["type"] == JSONValue(type))
                found.push_back(record);
        return found;
    }
};

} // namespace

TEST_F(RunningAppSteps, ACommandRunsInTheRealSandboxWithItsArgumentsAsGiven)
{
    REQUIRE_SANDBOX();
    // The test's store stands where the program keeps its own, so the sandbox's policy knows it.
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", temp.path().toUtf8());
    const auto restore = qScopeGuard([&] {
        if (hadDataHome)
            qputenv("XDG_DATA_HOME", savedDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    });
    ASSERT_EQ(StoreFiles::defaultRoot(), store.root);
    SandboxChooser chooser(temp.filePath(QStringLiteral("config/Merrowby.conf")));
    services.sandboxChooser = &chooser;
    ASSERT_TRUE(QDir().mkpath(store.root));
    QFile secret(store.root + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("do not show");
    secret.close();

    std::unique_ptr<RunningApp> app = start(R"(["cli:printf", "cli:cat"])", R"({
        "say": {"args": {"text": "text"}, "steps": [{"cli": "printf", "args": ["%s", "$args.text"], "as": "out"}]},
        "peek": {"args": {"path": "text"}, "steps": [{"cli": "cat", "args": ["$args.path"]}]}})");
    // Outside text is one argument, never a shell's words.
    const RunningActions::Outcome said = request(*app, "say", {{"text", "a; rm -rf ~ $(id)"}});
    ASSERT_TRUE(said.ok) << said.message.toStdString();
    EXPECT_EQ(said.value, JSONValue("a; rm -rf ~ $(id)"));
    ASSERT_EQ(events("sandbox.backend").size(), 1u);
    EXPECT_EQ(events("sandbox.backend")[0]["name"], JSONValue("bubblewrap"));

    // The program's store stays closed to the app's programs, and the failure says it was a read.
    const RunningActions::Outcome peeked = request(*app, "peek", {{"path", secret.fileName()}});
    EXPECT_FALSE(peeked.ok);
    EXPECT_EQ(peeked.message.toStdString(),
              "Merrowby blocked reading " + secret.fileName().toStdString()
                  + ". Apps can't read keys, browser data or Merrowby's own files. If the app really needs this, "
                    "the user can turn on Trusted in its ⋯ menu");
    EXPECT_FALSE(peeked.value.encoded().contains("do not show"));
    ASSERT_EQ(events("sandbox.denied").size(), 1u);
    EXPECT_EQ(events("sandbox.denied")[0]["name"], JSONValue("reading " + secret.fileName()));
}

TEST_F(RunningAppSteps, AVolumeStepSetsTheSoundServersOutput)
{
    PulseServers::PulseServer pulse;
    ASSERT_TRUE(pulse.ready) << "PulseAudio didn't start";
    PulseServers::ask({"set-default-sink", "speakers"});
    PulseServers::ask({"set-sink-volume", "speakers", "50%"});
    services.system = std::make_shared<LinuxSystem>();

    std::unique_ptr<RunningApp> app = start(R"(["audio.control"])", R"({"louder": {"args": {"to": "number"}, "steps": [
            {"audio.volume.set": "$args.to", "as": "change"}]}})");
    const RunningActions::Outcome outcome = request(*app, "louder", {{"to", 70}});
    ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
    EXPECT_EQ(outcome.value["before"], JSONValue(50));
    EXPECT_EQ(outcome.value["after"], JSONValue(70));
    EXPECT_TRUE(PulseServers::ask({"get-sink-volume", "speakers"}).contains("70%"));
    // The change is the app's to undo.
    ASSERT_TRUE(app->actions().lastSystemChange());
    EXPECT_EQ(app->actions().lastSystemChange()->step, QStringLiteral("audio.volume.set"));
}

// The program's model and translator: Apertium translates a pair it has and names one it can't;
// with no model server on the chosen address the model is off. No share menu (these services
// give none): each step checks what is its own to check, then answers that the service isn't
// here.
TEST_F(RunningAppSteps, WhatTheDesktopDoesntHaveAnswersItsSentence)
{
    // A port that nothing listens on any more.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const QTemporaryDir settingsDir;
    const QString settings = settingsDir.filePath(QStringLiteral("settings.ini"));
    QSettings(settings, QSettings::IniFormat)
        .setValue(LocalModel::serverKey, QStringLiteral("http://127.0.0.1:%1").arg(port));
    services.intelligence = std::make_shared<LocalIntelligence>(settings, Apertium::dataFolder());

    std::unique_ptr<RunningApp> app = start(R"(["ai.generate", "translate", "share"])",
                                            R"({"ask": {"steps": [{"ai.generate": "Say hi"}]},
            "french": {"steps": [{"translate": "Hello", "from": "en", "to": "fr"}]},
            "spanish": {"steps": [{"translate": "The dog", "from": "en", "to": "es"}]},
            "badlang": {"args": {"to": "text"}, "steps": [{"translate": "Hello", "to": "$args.to"}]},
            "send": {"steps": [{"share": {"text": "Hello", "url": "https://example.com"}}]},
            "ftp": {"steps": [{"share": {"url": "ftp://example.com"}}]}})");
    const struct {
        const char* action;
        std::string message;
        JSONObject args = {};
    } cases[] = {
        {"ask", "ai_unavailable: the local model is off: start a local model server, such as Ollama, on 127.0.0.1:"
                    + std::to_string(port)},
        {"french", "translate_unavailable: this computer can't translate English to French"},
        {"badlang", "translate's 'to' is a language code like \"fr\" or \"pt-BR\", not 'French'", {{"to", "French"}}},
        {"send", "Sharing isn't available here"},
        {"ftp", "'ftp://example.com' isn't a web link (https:// or http://), so it can't be shared"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.action);
        const RunningActions::Outcome outcome = request(*app, each.action, each.args);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.message.toStdString(), each.message);
    }
    const RunningActions::Outcome spanish = request(*app, "spanish");
    ASSERT_TRUE(spanish.ok) << spanish.message.toStdString();
    EXPECT_EQ(spanish.value, JSONValue("El perro"));
    EXPECT_TRUE(events("share.opened").empty());
    EXPECT_TRUE(events("ai.generated").empty());
}

// Reminders through the session's Evolution Data Server: added to its default list, read back,
// ticked off.
class RunningAppRemindersSession : public RunningAppSteps {};

TEST_F(RunningAppRemindersSession, RemindersReachTheCalendarStore)
{
    if (!qEnvironmentVariableIsSet("MERROWBY_EDS_TEST"))
        GTEST_SKIP() << "runs in tests/scripts/eds-session.sh";
    services.personal = EvolutionCalendars::shared();
    std::unique_ptr<RunningApp> app = start(R"(["reminders.write"])", R"({
        "remember": {"args": {"title": "text"}, "steps": [
            {"reminders.add": {"title": "$args.title", "notes": "from a step"}, "as": "id"},
            {"set": {"last": "$id"}}, {"reminders.done": {"id": "$id"}}]}})",
                                            R"({"last": {"type": "text", "default": ""}})");
    const RunningActions::Outcome outcome = request(*app, "remember", {{"title", "Buy lemons"}});
    ASSERT_TRUE(outcome.ok) << outcome.message.toStdString();
    const JSONValue* kept = app->state().values().find(QStringLiteral("last"));
    ASSERT_TRUE(kept && kept->isString());
    const JSONValue id = *kept;

    const JSONValue listed =
        TestLoop::wait(EvolutionCalendars::shared()->reminders(JSONValue{{"list", "Personal"}}), 30000);
    ASSERT_TRUE(listed.isArray());
    const auto found = std::find_if(listed.arrayValue()->begin(), listed.arrayValue()->end(),
                                    [&](const JSONValue& reminder) { return reminder["id"] == id; });
    ASSERT_NE(found, listed.arrayValue()->end()) << listed.encoded().toStdString();
    EXPECT_EQ((*found)["title"], JSONValue("Buy lemons"));
    EXPECT_EQ((*found)["notes"], JSONValue("from a step"));
    EXPECT_EQ((*found)["done"], JSONValue(true));
    EXPECT_EQ(events("reminders.added").size(), 1u);
}

} // namespace merrowby
