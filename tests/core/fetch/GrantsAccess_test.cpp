#include "core/fetch/GrantsAccess.h"
#include "core/grants/Grants.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/fetch/Peer.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

TEST(GrantsAccess, FetchesGoThroughTheAppsGrants)
{
    Peer peer;
    ASSERT_TRUE(peer.ready()) << "the local HTTPS peer didn't start";
    OAuth::Provider tracker;
    tracker.key = QStringLiteral("tracker");
    tracker.name = QStringLiteral("Tracker");
    tracker.hosts = QStringList{QStringLiteral("api.tracker.example")};
    const auto access = std::make_shared<GrantsAccess>(QMap<QString, OAuth::Provider>{{tracker.key, tracker}});
    const GrantSubject app(QStringLiteral("notes"), {"net:127.0.0.1", "net:localhost"}, {"net:127.0.0.1"}, std::nullopt,
                           Origin::user());
    const FetchContext context{peer.session(), access, std::nullopt, {}};
    auto fetch = [&](const JSONValue& declaration) {
        return TestLoop::run([&] { return Fetch::run(declaration, Scope(), app, std::nullopt, context); });
    };

    EXPECT_EQ(fetch({{"fetch", peer.url("/json")}}).value["a"], JSONValue(1));

    struct Case {
        const char* name;
        JSONValue declaration;
        QString permission;
        QString reason;
    };
    const std::vector<Case> refused{
        {"host declared, not granted", {{"fetch", peer.url("/json", false, "localhost")}}, "net:localhost", ""},
        {"sign-in to a host it doesn't cover",
         {{"fetch", peer.url("/api")}, {"auth", "oauth:tracker"}},
         "oauth:tracker",
         "Tracker sign-ins are sent only to api.tracker.example over https, not 127.0.0.1"},
        {"no such sign-in", {{"fetch", peer.url("/api")}, {"auth", "oauth:other"}}, "oauth:other", ""},
        {"connection not allowed", {{"fetch", peer.url("/api")}, {"auth", "svc"}}, "connection:svc", ""},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        try {
            fetch(c.declaration);
            ADD_FAILURE() << "sent";
        } catch (const GrantDenied& denied) {
            EXPECT_EQ(denied.permission, c.permission);
            if (!c.reason.isEmpty()) {
                EXPECT_EQ(denied.reason(), c.reason);
            }
        }
    }
}

} // namespace
} // namespace merrowby
