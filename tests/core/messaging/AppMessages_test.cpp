/*
 * Checks how AppMessages settles where a message goes and who may send it. The tests cover the
 * routes drawn from a "to" value, the permission that covers a send step, documents whose steps
 * send to other devices, and inboxes that take messages from other apps. Inputs are JSON literals
 * and expected results are mostly whole values, so a changed member or word in a refusal fails the
 * test.
 */
#include "core/async/ActionErrors.h"
#include "core/messaging/AppMessages.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

// Both ids are also spelled out in the raw JSON of the route table, so a change here must be made
// there too.
const QString me = QStringLiteral("dev_aaaaaa");
const QString other = QStringLiteral("dev_bbbbbb");

TEST(AppMessagesTest, RoutesGoHereThereOrBoth)
{
    using Route = AppMessages::Route;
    const Route localOnly{true, false, {}};
    struct Case {
        std::optional<JSONValue> to;
        std::optional<QString> thisDevice;
        Route route;
    };
    // A missing, null or empty target stays here. "devices" gives one remote entry without an id,
    // whether or not this device's id is known. In a list, this device's own id becomes local
    // delivery and leaves the remote entries; with no id known, both listed ids are remote and
    // nothing is delivered here.
    const Case cases[] = {
        {std::nullopt, me, localOnly},
        {JSONValue(), me, localOnly},
        {JSONValue(""), me, localOnly},
        {JSONValue("devices"), me, {true, true, {std::nullopt}}},
        {JSONValue("devices"), std::nullopt, {true, true, {std::nullopt}}},
        {json(R"(["dev_aaaaaa", "dev_bbbbbb"])"), me, {true, false, {other}}},
        {json(R"(["dev_aaaaaa", "dev_bbbbbb"])"), std::nullopt, {false, false, {me, other}}},
        {json(R"(["dev_aaaaaa"])"), me, {true, false, {}}},
        {JSONValue("dev_bbbbbb"), me, {false, false, {other}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to ? c.to->encoded().toStdString() : "missing");
        const Route route = AppMessages::route(c.to, c.thisDevice);
        EXPECT_EQ(route, c.route);
        EXPECT_EQ(route.leaves(), !c.route.remote.empty());
    }
    // An empty list is refused though an empty string is local, and "Devices" doesn't pass for the
    // keyword "devices".
    for (const char* failing : {"[]", R"("Devices")"}) {
        SCOPED_TRACE(failing);
        EXPECT_THROW(AppMessages::route(json(failing), me), ActionFailure);
    }
    // The loop above already requires the throw; this block pins the words of the message.
    try {
        AppMessages::route(json("[]"), me);
    } catch (const ActionFailure& failure) {
        EXPECT_EQ(failure.message, QStringLiteral("Pick at least one device to send to"));
    }
}

TEST(AppMessagesTest, SendPermissionsCoverTheirSteps)
{
    const JSONValue own = json(R"({"send": {"S": 1}})");
    const JSONValue toA = json(R"({"send": {"S": 1}, "app": "alpha"})");
    const JSONValue bound = json(R"({"send": {"S": 1}, "app": "$args.from_app"})");
    const JSONValue numbered = json(R"({"send": {"S": 1}, "app": 7})");
    struct Case {
        // The last row binds a temporary to this reference. Brace initialization of an aggregate
        // keeps it alive as long as the array, which a constructor on Case would end.
        const JSONValue& step;
        const char* target;
        bool covered;
    };
    const Case cases[] = {
        {own, "S", true},
        {own, "alpha/S", false},
        {own, "*/S", false},
        {own, "T", false},
        {toA, "alpha/S", true},
        {toA, "*/S", true},
        {toA, "S", false},
        {toA, "beta/S", false},
        {toA, "alpha/T", false},
        {bound, "*/S", true},
        {bound, "alpha/S", false},
        {numbered, "*/S", false},
        {json(R"({"send": [1]})"), "S", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step.encoded().toStdString() + " " + c.target);
        EXPECT_EQ(AppMessages::sendStep(c.step, QString::fromUtf8(c.target)), c.covered);
    }
    // The presence of "app" decides, even when its value is null.
    EXPECT_TRUE(AppMessages::isAppSend(json(R"({"send": {}, "app": null})")));
    EXPECT_FALSE(AppMessages::isAppSend(own));
    EXPECT_FALSE(AppMessages::isAppSend(json(R"([{"app": "x"}])")));
}

TEST(AppMessagesTest, AppSendsLeaveTheDeviceAtAnyDepth)
{
    EXPECT_TRUE(AppMessages::leavesDevice(json(R"({"actions": {"a": {"steps": [{"set": {}}]}, "b": {"steps": [
        {"if": "$x", "then": [{"each": "$list", "do": [{"send": {"in": 1}, "app": "peer", "to": "devices"}]}]}]}}})")));
    EXPECT_FALSE(
        AppMessages::leavesDevice(json(R"({"actions": {"b": [{"send": {"in": 1}, "app": "peer", "to": "x"}]}})")));
    // Each step here meets half of the condition: one goes to "devices" without an "app", the
    // other has an "app" but no "to". Both must stand in the same step.
    EXPECT_FALSE(AppMessages::leavesDevice(json(R"({"actions": {"b": {"steps": [{"send": {}, "to": "devices"},
        {"send": {}, "app": "peer"}]}}})")));
    EXPECT_FALSE(AppMessages::leavesDevice(json(R"({"actions": []})")));
}

TEST(AppMessagesTest, InboxesAcceptOnlyTheAppsTheyList)
{
    // Source keys and inbox names sort differently: by key "mid" would come before "aa", so the
    // expected list shows sorting by inbox name. "phone" is left out of that list because its
    // platforms name only ios.
    const JSONValue document = json(R"({"sources": {
        "z": {"inbox": "zz", "from_apps": "any"},
        "a": {"inbox": "mid", "from_apps": ["alpha", 3]},
        "m": {"inbox": "aa", "from_apps": "alpha"},
        "p": {"inbox": "phone", "from_apps": "any", "platforms": ["ios"]},
        "n": {"inbox": "none"}}})");
    EXPECT_EQ(AppMessages::accepting(document), json(R"([{"inbox": "aa", "from_apps": "alpha"},
        {"inbox": "mid", "from_apps": ["alpha", 3]}, {"inbox": "zz", "from_apps": "any"}])"));

    const Refusal blocked{403, QStringLiteral("You blocked 'alpha' from sending to this app (blocked)")};
    const auto notAccepting = [](const char* inbox) {
        return Refusal{403,
                       QStringLiteral("Inbox '") + QString::fromUtf8(inbox)
                           + QStringLiteral("' doesn't take messages from other apps (not_accepting). Its app lists "
                                            "who may send in \"from_apps\"")};
    };
    struct Case {
        const char* inbox;
        const char* sender;
        QStringList blocked;
        std::optional<Refusal> refusal;
    };
    // "aa" is listed as accepting, yet its "from_apps" is a plain string other than "any", so even
    // alpha is refused. Its blocked row shows that not accepting is told before a block. "phone"
    // and an undeclared inbox give no refusal here.
    const Case cases[] = {
        {"mid", "alpha", {}, std::nullopt},
        {"mid", "beta", {}, notAccepting("mid")},
        {"mid", "alpha", {"alpha"}, blocked},
        {"aa", "alpha", {}, notAccepting("aa")},
        {"aa", "alpha", {"alpha"}, notAccepting("aa")},
        {"zz", "anyone", {}, std::nullopt},
        {"none", "alpha", {}, notAccepting("none")},
        {"phone", "alpha", {}, std::nullopt},
        {"undeclared", "alpha", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inbox) + " from " + c.sender);
        EXPECT_EQ(AppMessages::refusal(document, QString::fromUtf8(c.inbox), QString::fromUtf8(c.sender), c.blocked),
                  c.refusal);
    }
    EXPECT_FALSE(AppMessages::accepts(nullptr, QStringLiteral("alpha")));
    EXPECT_TRUE(AppMessages::accepting(json("{}")).arrayValue()->empty());
}

} // namespace
} // namespace merrowby
