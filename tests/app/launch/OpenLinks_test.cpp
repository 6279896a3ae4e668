// What opened links and files ask for, read as tables: the host decides as written, card links
// need a valid app id, the launcher mark is read from the query only, and links that carry
// credentials, are over-long or hide parameters in a fragment don't pass for what they aren't.

#include "app/launch/OpenLinks.h"

#include <QDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using Kind = OpenStep::Kind;

struct LinkCase {
    const char* link;
    std::optional<Kind> kind; // none: dropped
    const char* app = "";
    bool fromCardApp = false;
};

std::optional<OpenStep> planOne(const QString& link)
{
    const std::vector<OpenStep> steps = OpenLinks::plan({link});
    if (steps.empty())
        return std::nullopt;
    EXPECT_EQ(steps.size(), 1u) << qPrintable(link);
    return steps.front();
}

} // namespace

TEST(OpenLinks, EachLinkIsReadAsItsHostSaysExactlyAsWritten)
{
    const LinkCase cases[] = {
        {"merrowby://card/tea-timer", Kind::Card, "tea-timer"},
        {"merrowby://card/tea-timer/", Kind::Card, "tea-timer"},
        {"merrowby://card/some/where/tea-timer", Kind::Card, "tea-timer"},
        {"merrowby://card/tea-timer?from=mac-app", Kind::Card, "tea-timer", true},
        {"merrowby://card/tea-timer?x=1&from=mac-app", Kind::Card, "tea-timer", true},
        {"merrowby://card/tea-timer?from=mac%2Dapp", Kind::Card, "tea-timer", true},
        {"merrowby://card/tea-timer?from=widget", Kind::Card, "tea-timer", false},
        {"merrowby://card/tea-timer?from", Kind::Card, "tea-timer", false},
        {"merrowby://card/%74ea-timer", Kind::Card, "tea-timer"},
        // no valid app id: dropped
        {"merrowby://card/", std::nullopt},
        {"merrowby://card", std::nullopt},
        {"merrowby://card/Tea-Timer", std::nullopt},
        {"merrowby://card/ab", std::nullopt},
        {"merrowby://card/..%2F..%2Fetc", std::nullopt},
        // a host that differs only in case is no card link: the install flow refuses it
        {"merrowby://CARD/tea-timer", Kind::InstallLink},
        {"merrowby://Card/tea-timer", Kind::InstallLink},
        {"merrowby://c%61rd/tea-timer", Kind::InstallLink},
        {"merrowby://connected?code=abc", Kind::RelaySignIn},
        {"merrowby://oauth/callback?code=abc&state=x", Kind::OAuthCallback},
        {"merrowby://install?url=https%3A%2F%2Fexample.org%2Fa.quillet", Kind::InstallLink},
        {"merrowby://somewhere-else/x", Kind::InstallLink},
        {"merrowby:install?url=x", Kind::InstallLink},
        {"merrowby:", Kind::InstallLink},
        // other schemes, and a scheme in another case
        {"https://card/tea-timer", std::nullopt},
        {"MERROWBY://card/tea-timer", std::nullopt},
        {"mailto:someone@example.org", std::nullopt},
        {"", std::nullopt},
        {"card/tea-timer", std::nullopt},
    };
    for (const LinkCase& c : cases) {
        const std::optional<OpenStep> step = planOne(QString::fromUtf8(c.link));
        ASSERT_EQ(step.has_value(), c.kind.has_value()) << c.link;
        if (!step)
            continue;
        EXPECT_EQ(step->kind, *c.kind) << c.link;
        EXPECT_EQ(step->link, QString::fromUtf8(c.link)) << c.link;
        EXPECT_EQ(step->app, QString::fromUtf8(c.app)) << c.link;
        EXPECT_EQ(step->fromCardApp, c.fromCardApp) << c.link;
    }
}

TEST(OpenLinks, LinksThatTryToPassForSomethingElseAreDroppedOrReadForWhatTheyAre)
{
    const LinkCase cases[] = {
        // credentials or a port would let another authority pass for the card host
        {"merrowby://evil@card/tea-timer", std::nullopt},
        {"merrowby://user:pass@card/tea-timer", std::nullopt},
        {"merrowby://card:80/tea-timer", std::nullopt},
        {"merrowby://user@install?url=https%3A%2F%2Fexample.org%2Fa.quillet", std::nullopt},
        {"merrowby://card@connected?code=1", std::nullopt},
        // a fragment is never a query: no launcher mark, no other app
        {"merrowby://card/tea-timer#?from=mac-app", Kind::Card, "tea-timer", false},
        {"merrowby://card/tea-timer?x=1#&from=mac-app", Kind::Card, "tea-timer", false},
        {"merrowby://card/tea-timer#/other-app", Kind::Card, "tea-timer", false},
        {"merrowby://card#/tea-timer", std::nullopt},
        {"merrowby://oauth#@card/tea-timer", Kind::OAuthCallback},
        {"merrowby://card/tea-timer%3Ffrom=mac-app", std::nullopt},
        {"merrowby://card/tea-timer%23x", std::nullopt},
        {"merrowby://card/tea-timer?from=mac-app%26from%3Dx", Kind::Card, "tea-timer", false},
        // spaces and control characters: not a link
        {"merrowby://card/tea-timer ?from=mac-app", std::nullopt},
        {"merrowby://card/tea-timer\n", std::nullopt},
        {"merrowby://card/tea\ttimer", std::nullopt},
    };
    for (const LinkCase& c : cases) {
        const std::optional<OpenStep> step = planOne(QString::fromUtf8(c.link));
        ASSERT_EQ(step.has_value(), c.kind.has_value()) << c.link;
        if (!step)
            continue;
        EXPECT_EQ(step->kind, *c.kind) << c.link;
        EXPECT_EQ(step->app, QString::fromUtf8(c.app)) << c.link;
        EXPECT_EQ(step->fromCardApp, c.fromCardApp) << c.link;
    }
}

TEST(OpenLinks, OverLongLinksAreDroppedUnread)
{
    const QString base = QStringLiteral("merrowby://card/tea-timer?pad=");
    const QString atLimit = base + QString(OpenLinks::maxLinkLength - base.size(), u'a');
    EXPECT_TRUE(planOne(atLimit).has_value());
    EXPECT_FALSE(planOne(atLimit + u'a').has_value());
    const QString install = QStringLiteral("merrowby://install?url=") + QString(OpenLinks::maxLinkLength, u'a');
    EXPECT_FALSE(planOne(install).has_value());
    EXPECT_FALSE(planOne(QStringLiteral("file:///tmp/") + QString(OpenLinks::maxLinkLength, u'a') + ".json"));
}

TEST(OpenLinks, FilesOfBundlesAndJSONDocumentsAreInstalledOthersIgnored)
{
    struct FileCase {
        const char* link;
        const char* path; // empty: ignored
    };
    const FileCase cases[] = {
        {"file:///home/ann/Tea.quillet", "/home/ann/Tea.quillet"},
        {"file:///home/ann/tea.json", "/home/ann/tea.json"},
        {"file:///home/ann/tea.quillet.json", "/home/ann/tea.quillet.json"},
        {"file:///home/ann/My%20Tea.json", "/home/ann/My Tea.json"},
        {"file://localhost/home/ann/tea.json", "/home/ann/tea.json"},
        {"FILE:///home/ann/tea.json", "/home/ann/tea.json"},
        {"file:///home/ann/tea.JSON", ""},
        {"file:///home/ann/tea.Quillet", ""},
        {"file:///home/ann/tea.txt", ""},
        {"file:///home/ann/json", ""},
        {"file:///home/ann/", ""},
        {"file://other-host/home/ann/tea.json", ""},
        {"file:///home/ann/tea.json?x=1", ""},
        {"file:///home/ann/tea.json#x", ""},
    };
    for (const FileCase& c : cases) {
        const std::optional<OpenStep> step = planOne(QString::fromUtf8(c.link));
        if (!*c.path) {
            EXPECT_FALSE(step.has_value()) << c.link;
            continue;
        }
        ASSERT_TRUE(step.has_value()) << c.link;
        EXPECT_EQ(step->kind, Kind::InstallFile) << c.link;
        EXPECT_EQ(step->link, QString::fromUtf8(c.path)) << c.link;
    }
}

TEST(OpenLinks, LinksComeFirstInTheirOrderThenFiles)
{
    const std::vector<OpenStep> steps = OpenLinks::plan({
        QStringLiteral("file:///a/one.quillet"),
        QStringLiteral("merrowby://card/first-app"),
        QStringLiteral("https://example.org"),
        QStringLiteral("merrowby://connected?code=1"),
        QStringLiteral("file:///a/two.json"),
    });
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].app, QStringLiteral("first-app"));
    EXPECT_EQ(steps[1].kind, Kind::RelaySignIn);
    EXPECT_EQ(steps[2].link, QStringLiteral("/a/one.quillet"));
    EXPECT_EQ(steps[3].link, QStringLiteral("/a/two.json"));
}

TEST(OpenLinks, ArgumentsBecomeLinksWithAbsolutePaths)
{
    EXPECT_EQ(OpenLinks::fromArgument(QStringLiteral("merrowby://card/tea-timer")),
              QStringLiteral("merrowby://card/tea-timer"));
    EXPECT_EQ(OpenLinks::fromArgument(QStringLiteral("/home/ann/My Tea.json")),
              QStringLiteral("file:///home/ann/My%20Tea.json"));
    const QString relative = OpenLinks::fromArgument(QStringLiteral("tea.quillet"));
    EXPECT_EQ(relative, QStringLiteral("file://") + QDir::currentPath() + QStringLiteral("/tea.quillet"));
    // The link made from a path reads back as that file.
    const std::optional<OpenStep> step = planOne(OpenLinks::fromArgument(QStringLiteral("/tmp/a#b?.json")));
    ASSERT_TRUE(step.has_value());
    EXPECT_EQ(step->link, QStringLiteral("/tmp/a#b?.json"));
}

} // namespace merrowby
