// The shortcuts.run step through a platform's runner, and through the system's tool, which this
// system doesn't have.

#include "core/actions/ActionRunner.h"

#include "core/grants/Grants.h"
#include "core/platform/Availability.h"
#include "core/services/ShortcutService.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

struct ShortcutCall {
    QString name;
    std::optional<QString> input;
    double timeout;
};

class RecordingRunner : public ShortcutService {
public:
    std::vector<ShortcutCall> calls;

    QCoro::Task<JSONValue> run(QString name, std::optional<QString> input, double timeout) override
    {
        calls.push_back({name, input, timeout});
        if (name == u"Broken")
            throw ActionFailure(QStringLiteral("The Shortcut 'Broken' failed"));
        co_return JSONValue(QStringLiteral("ran ") + name);
    }
};

class ShortcutStepTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    EventLog log{dir.filePath("events")};
    ActionHost host = makeHost(JSONValue(JSONObject()), std::make_shared<RecordingState>(), log);
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    Scope scope = host.scope.with({{"args", json(R"({"amount": 250, "name": "Log Water"})")}});

    ShortcutStepTest() { grant({"shortcuts.run:Log Water", "shortcuts.run:Broken"}); }

    void grant(const QStringList& permissions)
    {
        host.grants = GrantSubject("water", permissions, permissions, log, Origin::timer());
        host.shortcuts = runner;
    }

    std::optional<JSONValue> run(const char* step)
    {
        return TestLoop::run([&] { return ActionRunner::runStep(json(step), scope, host, {}); });
    }

    QString failure(const char* step)
    {
        try {
            run(step);
        } catch (const Error& error) {
            return error.message;
        }
        return "ran";
    }

    std::vector<JSONValue> logged() const
    {
        std::vector<JSONValue> out;
        for (const JSONValue& record : loggedToday(log))
            if (record["type"] == JSONValue("shortcut.run"))
                out.push_back(JSONValue{{"name", record["name"]}, {"data", record["data"]}});
        return out;
    }
};

} // namespace

TEST_F(ShortcutStepTest, ThePlatformsRunnerGetsTheNameAsWrittenTheInputAndTheTimeout)
{
    const struct {
        const char* step;
        ShortcutCall call;
    } cases[] = {
        {R"({"shortcuts.run": "Log Water", "input": "$args.amount", "timeout": 5})", {"Log Water", "250", 5}},
        // No input is none; a timeout that is no number waits the default.
        {R"({"shortcuts.run": "Log Water", "timeout": "5"})", {"Log Water", std::nullopt, 120}},
        {R"({"shortcuts.run": "Log Water", "input": " ", "timeout": null})", {"Log Water", " ", 120}},
        {R"({"shortcuts.run": "Log Water", "input": {"ml": "$args.amount"}})", {"Log Water", R"({"ml":250})", 120}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.step);
        runner->calls.clear();
        EXPECT_EQ(run(each.step), JSONValue("ran " + each.call.name));
        ASSERT_EQ(runner->calls.size(), 1u);
        EXPECT_EQ(runner->calls[0].name, each.call.name);
        EXPECT_EQ(runner->calls[0].input, each.call.input);
        EXPECT_EQ(runner->calls[0].timeout, each.call.timeout);
    }
    // The runner's failure is the step's, and this path logs nothing.
    EXPECT_EQ(failure(R"({"shortcuts.run": "Broken"})"), "The Shortcut 'Broken' failed");
    EXPECT_TRUE(logged().empty());
}

TEST_F(ShortcutStepTest, EachShortcutIsItsOwnPermission)
{
    const auto refusal = [this](const QString& name) {
        try {
            Grants::check(host.grants, Permission::shortcut(name));
        } catch (const GrantDenied& denied) {
            return denied.message;
        }
        return QStringLiteral("allowed");
    };
    // The name is never resolved: "$args.name" asks for the Shortcut literally called so.
    for (const char* name : {"Log Coffee", "Log Water ", "$args.name"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(refusal(name), "allowed");
        EXPECT_EQ(failure(QStringLiteral(R"({"shortcuts.run": "%1"})").arg(name).toUtf8().constData()), refusal(name));
    }
    // A name that is no text is the empty name, which nothing grants.
    EXPECT_EQ(failure(R"({"shortcuts.run": 7})"), refusal(QString()));
    EXPECT_NE(refusal(QString()), "allowed");
    EXPECT_TRUE(runner->calls.empty());
}

TEST_F(ShortcutStepTest, WithoutARunnerTheRunIsLoggedAndGoesToTheSystemsTool)
{
    EXPECT_TRUE(Availability::runsStep("shortcuts.run"));
    if (QFileInfo::exists(QString::fromLatin1(AppleShortcuts::executable)))
        GTEST_SKIP() << "this system has a Shortcuts tool";
    host.shortcuts = nullptr;
    for (const char* step : {R"({"shortcuts.run": "Log Water", "input": " "})",
                             R"({"shortcuts.run": "Log Water", "input": "$args.missing"})",
                             R"({"shortcuts.run": "Log Water"})"})
        EXPECT_EQ(failure(step), "Couldn't start shortcuts: No such file or directory") << step;
    // Whitespace is an input; an empty text or none is not. The input itself is never logged.
    EXPECT_EQ(logged(), (std::vector<JSONValue>{json(R"({"name": "Log Water", "data": {"input": true}})"),
                                                json(R"({"name": "Log Water", "data": {"input": false}})"),
                                                json(R"({"name": "Log Water", "data": {"input": false}})")}));
}

} // namespace merrowby
