// The build stamp and where the bridge finds an installed copy, with its launch decision.

#include "core/json/JSONValue.h"
#include "core/messaging/AppInstall.h"
#include "core/messaging/BuildStamp.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

JSONValue json(const char* text)
{
    return *JSONValue::parse(QByteArray(text));
}

TEST(BuildStampTest, ReadsOnlyAWholeStampOfTheRightTypes)
{
    EXPECT_EQ(
        BuildStamp::fromInfo(json(R"({"MerrowbyGitCommit": "0123456789abcdef", "MerrowbyGitCommitTime": 1700000000,
                                            "MerrowbyBuildTime": 1700000500, "Other": true})")),
        (BuildStamp{QStringLiteral("0123456789abcdef"), 1700000000, 1700000500}));
    const char* notStamps[] = {
        R"({"MerrowbyGitCommit": "abc", "MerrowbyGitCommitTime": "1700000000", "MerrowbyBuildTime": 1})",
        R"({"MerrowbyGitCommit": "abc", "MerrowbyGitCommitTime": 1700000000})",
        R"({"MerrowbyGitCommit": 7, "MerrowbyGitCommitTime": 1, "MerrowbyBuildTime": 1})",
        R"({"MerrowbyGitCommit": "abc", "MerrowbyGitCommitTime": 1.5, "MerrowbyBuildTime": 1})",
        R"({"MerrowbyGitCommit": "abc", "MerrowbyGitCommitTime": 1, "MerrowbyBuildTime": null})",
        R"(["MerrowbyGitCommit"])",
    };
    for (const char* text : notStamps)
        EXPECT_EQ(BuildStamp::fromInfo(json(text)), std::nullopt) << text;
}

TEST(BuildStampTest, ShortCommitAndLabel)
{
    const struct {
        const char* commit;
        const char* shortCommit;
    } cases[] = {
        {"0123456789abcdef0123456789abcdef01234567", "0123456"},
        {"0123456789-dirty", "0123456-dirty"},
        {"abc", "abc"},
        {"abc-dirty", "abc-dir-dirty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((BuildStamp{QString::fromLatin1(c.commit), 0, 0}.shortCommit()), QString::fromLatin1(c.shortCommit));

    // 2025-12-18 14:37 UTC, in the locale's abbreviated date and short time, in the zone given.
    const BuildStamp stamp{QStringLiteral("0123456789abcdef-dirty"), 1766000000, 1766068620};
    EXPECT_EQ(stamp.label(QLocale(QStringLiteral("en_US")), QTimeZone::utc()),
              QStringLiteral("Build 0123456-dirty \u00B7 Dec 18, 2025, 2:37\u202FPM"));
    EXPECT_EQ(stamp.label(QLocale(QStringLiteral("de_DE")), QTimeZone("Europe/Berlin")),
              QStringLiteral("Build 0123456-dirty \u00B7 18.12.2025, 15:37"));
}

TEST(BuildStampTest, ReadFromTheInstallOfAnExecutable)
{
    QTemporaryDir prefix;
    QDir(prefix.path()).mkpath(QStringLiteral("share/merrowby"));
    const QString program = prefix.filePath(QStringLiteral("bin/merrowby"));
    EXPECT_EQ(AppInstall::stampPath(program), prefix.filePath(QStringLiteral("share/merrowby/build-stamp.json")));
    EXPECT_EQ(BuildStamp::read(program), std::nullopt);

    QFile file(AppInstall::stampPath(program));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"MerrowbyBuildTime":20,"MerrowbyGitCommit":"feedbeef","MerrowbyGitCommitTime":10})");
    file.close();
    EXPECT_EQ(BuildStamp::read(program), (BuildStamp{QStringLiteral("feedbeef"), 10, 20}));
    EXPECT_EQ(BuildStamp::read(QString()), std::nullopt);
}

TEST(AppInstallTest, TheUsersOwnInstallComesFirst)
{
    const QString home = QStringLiteral("/home/ada");
    EXPECT_EQ(AppInstall::appURLs(home), (QStringList{QStringLiteral("/home/ada/.local/bin/merrowby"),
                                                      QStringLiteral("/usr/local/bin/merrowby")}));
    const auto existing = [](QSet<QString> paths) {
        return [paths](const QString& path) { return paths.contains(path); };
    };
    EXPECT_EQ(AppInstall::installed(home, existing({"/usr/local/bin/merrowby", "/home/ada/.local/bin/merrowby"})),
              QStringLiteral("/home/ada/.local/bin/merrowby"));
    EXPECT_EQ(AppInstall::installed(home, existing({"/usr/local/bin/merrowby"})),
              QStringLiteral("/usr/local/bin/merrowby"));
    EXPECT_EQ(AppInstall::installed(home, existing({"/usr/bin/merrowby"})), std::nullopt);

    EXPECT_EQ(AppInstall::beside(QStringLiteral("/opt/m/bin/merrowby-mcp")), QStringLiteral("/opt/m/bin/merrowby"));
    EXPECT_EQ(AppInstall::shown(QStringLiteral("/home/ada/.local/bin/merrowby"), home),
              QStringLiteral("~/.local/bin/merrowby"));
    EXPECT_EQ(AppInstall::shown(QStringLiteral("/home/adam/bin/merrowby"), home),
              QStringLiteral("/home/adam/bin/merrowby"));
    EXPECT_EQ(AppInstall::shown(QStringLiteral("/usr/local/bin/merrowby"), QStringLiteral("/")),
              QStringLiteral("/usr/local/bin/merrowby"));
}

TEST(AppInstallTest, LaunchDecision)
{
    const BuildStamp own{QStringLiteral("1111111aaaa"), 1000, 5000};
    const BuildStamp sameCommitOlderBuild{QStringLiteral("1111111aaaa"), 1000, 10};
    const BuildStamp newer{QStringLiteral("3333333cccc-dirty"), 2000, 10};
    const BuildStamp older{QStringLiteral("2222222bbbb"), 999, 9000};
    const QString path = QStringLiteral("~/.local/bin/merrowby");
    const QString advice = QStringLiteral(
        "Open the newest Merrowby, or run scripts/install in the Merrowby repo, then call the tool again.");
    const AppInstall::Launch open = AppInstall::Launch::open();

    const struct {
        const char* name;
        bool exists;
        std::optional<BuildStamp> installed;
        std::optional<BuildStamp> own;
        AppInstall::Launch expected;
    } cases[] = {
        {"no installed copy", false, newer, own,
         AppInstall::Launch::refuse(QStringLiteral(
             "Merrowby isn't running and isn't in /usr/local/bin or ~/.local/bin. Download it from merrowby.app, "
             "install it there and open it, then call the tool again. (Working on Merrowby itself: run "
             "scripts/install.)"))},
        {"a bridge without a stamp opens any copy", true, std::nullopt, std::nullopt, open},
        {"a bridge without a stamp opens an older copy", true, older, std::nullopt, open},
        {"a copy without a stamp", true, std::nullopt, own,
         AppInstall::Launch::refuse(QStringLiteral("Merrowby isn't running, and the copy at ~/.local/bin/merrowby has "
                                                   "no build stamp, so it's older than this bridge (1111111). ")
                                    + advice)},
        {"the same commit, built earlier", true, sameCommitOlderBuild, own, open},
        {"a newer commit", true, newer, own, open},
        {"an older commit, built later", true, older, own,
         AppInstall::Launch::refuse(QStringLiteral("Merrowby isn't running, and the copy at ~/.local/bin/merrowby "
                                                   "(2222222) is older than this bridge (1111111), so it wasn't "
                                                   "opened. ")
                                    + advice)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AppInstall::Launch decision = AppInstall::launch(c.exists, c.installed, c.own, path);
        EXPECT_EQ(decision.kind, c.expected.kind);
        EXPECT_EQ(decision.text, c.expected.text);
    }
}

} // namespace
} // namespace merrowby
