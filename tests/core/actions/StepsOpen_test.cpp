/*
 * Runs open steps through ActionRunner against a window service that records links instead of
 * opening them. Each test picks the permissions and the service for its host, and runOpen turns a
 * run into one string: the error's message, or "opened" when nothing was thrown. The first test
 * then compares the recorded links with those strings, so a step that reported a refusal but still
 * passed its link on would be caught.
 */
#include "core/actions/ActionRunner.h"
#include "core/grants/Grants.h"
#include "core/services/WindowService.h"
#include "tests/core/TestJson.h"
#include "tests/core/actions/HostFixture.h"
#include "tests/core/async/TestLoop.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

class RecordingLinks : public WindowService {
public:
    QStringList opened;
    QCoro::Task<void> open(QUrl url) override
    {
        opened.append(url.toString(QUrl::FullyEncoded));
        co_return;
    }
};

QString runOpen(const JSONValue& step, const ActionHost& host)
{
    Scope scope = host.scope.with({{"args", json(R"({"id": "42"})")}, {"link", JSONValue("mailto:me@example.com")}});
    try {
        TestLoop::wait(ActionRunner::runStep(step, scope, host, CancelToken()), 5000);
    } catch (const Error& error) {
        return error.message;
    }
    return "opened";
}

ActionHost linkHost(std::shared_ptr<WindowService> windows, QStringList permissions = {"open:url"})
{
    ActionHost host = makeHost(json(R"({"app": "links"})"), std::make_shared<RecordingState>());
    // The one list fills both permission arguments, so passing {} takes open:url out of both.
    host.grants = GrantSubject(QStringLiteral("links"), permissions, permissions, std::nullopt, Origin::user());
    host.windows = std::move(windows);
    return host;
}

QString notALink(const QString& link)
{
    return "'" + link + "' isn't a web or mail link (https://, http:// or mailto:), so it can't be opened";
}

} // namespace

TEST(OpenStep, OnlyWebAndMailLinksReachTheOpener)
{
    auto links = std::make_shared<RecordingLinks>();
    const ActionHost host = linkHost(links);
    const struct {
        JSONValue main;
        QString outcome;
    } cases[] = {
        {"https://example.com/issues/{$args.id}", "opened"},
        {"$link", "opened"},
        {"HTTP://example.com", "opened"},
        {"file:///etc/passwd", notALink("file:///etc/passwd")},
        {"merrowby://install?url=https://example.com/app.json",
         notALink("merrowby://install?url=https://example.com/app.json")},
        {"javascript:alert(1)", notALink("javascript:alert(1)")},
        {"https:///no-host", notALink("https:///no-host")},
        {12, notALink("")},
        {"{$args.", notALink("")},
    };
    for (const auto& each : cases)
        EXPECT_EQ(runOpen(JSONValue{{"open", each.main}}, host), each.outcome) << each.main.plainText().toStdString();
    EXPECT_EQ(links->opened,
              (QStringList{"https://example.com/issues/42", "mailto:me@example.com", "http://example.com"}));
}

TEST(OpenStep, WithoutThePermissionOrAnOpenerNothingOpens)
{
    auto links = std::make_shared<RecordingLinks>();
    const QString refused = runOpen(json(R"({"open": "https://example.com"})"), linkHost(links, {}));
    EXPECT_TRUE(refused.contains("open:url")) << refused.toStdString();
    EXPECT_TRUE(links->opened.isEmpty());
    // Here open:url is granted, so the failure comes from the base WindowService, which has no way
    // to open a link.
    EXPECT_EQ(runOpen(json(R"({"open": "https://example.com"})"), linkHost(std::make_shared<WindowService>())),
              "Opening links isn't available here");
}

} // namespace merrowby
