/*
 * Checks the rules that settle what a sandboxed run may read, write and reach, from path
 * comparison up to complete policies, and then how a backend is named and chosen. The policy tests
 * share a fixture whose temporary folder serves as the home folder, and they ask the finished
 * policy about paths that mostly don't exist, since the answer depends on the path and the
 * permissions. The last test needs the event loop, because the backend is decided by a coroutine.
 */
#include "core/process/Sandbox.h"
#include "core/store/StoreFiles.h"
#include "tests/core/TestText.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// The order of the fields matters: home is resolved from dir, and tmp is built from home.
// GoogleTest creates a new fixture for each test, so links and folders made in one don't reach
// another.
struct PolicyTest : ::testing::Test {
    QTemporaryDir dir;
    QString home = SandboxPolicy::real(dir.path());
    QString tmp = home + QStringLiteral("/tmp");

    // The scripts folder is never created, yet it's expected first in readAllowed. `cli` picks the
    // rules for a command-line tool instead of a script.
    SandboxPolicy make(const QStringList& permissions, bool cli, const QStringList& writeFolders = {})
    {
        std::vector<Permission> list;
        for (const QString& text : permissions)
            list.push_back(*Permission::parse(text));
        return SandboxPolicy::make(list, home, tmp, home + QStringLiteral("/scripts"), std::nullopt, writeFolders, {},
                                   cli);
    }
};

} // namespace

TEST(SandboxPolicyPathsTest, InsideIsByWholeComponents)
{
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    // "/a/bc" begins with "/a/b" but is a sibling, so a plain prefix test would be wrong. The
    // folder must come without a trailing slash, except for the root itself.
    for (const Case& c : {Case{"/a/b", "/a/b", true}, Case{"/a/b/c", "/a/b", true}, Case{"/a/bc", "/a/b", false},
                          Case{"/a/b", "/a/b/", false}, Case{"/x/y", "/", true}, Case{"/a", "/a/b", false}}) {
        SCOPED_TRACE(std::string(c.path) + " in " + c.folder);
        EXPECT_EQ(SandboxPolicy::isInside(c.path, c.folder), c.inside);
    }
}

TEST_F(PolicyTest, RealResolvesLinksThroughTheLongestExistingAncestor)
{
    QDir(home).mkpath(QStringLiteral("target"));
    QFile::link(home + QStringLiteral("/target"), home + QStringLiteral("/link"));
    // Only the link exists, so it is resolved to target and the missing rest is appended
    // unchanged.
    EXPECT_EQ(SandboxPolicy::real(home + QStringLiteral("/link/missing/file")),
              home + QStringLiteral("/target/missing/file"));
    // "." goes, "x/.." cancels out and the trailing slash is dropped, which leaves target/y.
    EXPECT_EQ(SandboxPolicy::real(home + QStringLiteral("/link/./x/../y/")), home + QStringLiteral("/target/y"));
    // "~" means the home folder of the user running the test, not the fixture's.
    EXPECT_EQ(SandboxPolicy::real(QStringLiteral("~")), SandboxPolicy::real(QDir::homePath()));
}

TEST_F(PolicyTest, NetworkScriptHostsAndSignInsFollowThePermissions)
{
    // A command-line tool has the network without declaring a host, so its host list stays empty.
    const SandboxPolicy tool = make({}, true);
    EXPECT_TRUE(tool.network);
    EXPECT_FALSE(tool.script);
    EXPECT_TRUE(tool.hosts.isEmpty() && tool.signIns.isEmpty());
    EXPECT_EQ(tool.readAllowed, QStringList{home + "/scripts"});
    EXPECT_EQ(tool.writeAllowed, QStringList{tmp});

    // Declaring a "net:" permission isn't enough by itself: with this host, a script's network
    // stays off.
    EXPECT_FALSE(make({"net:$settings.server"}, false).network);
    const SandboxPolicy both = make({"net:api.example.com", "uses:git-ssh", "uses:gh"}, false);
    EXPECT_TRUE(both.network);
    EXPECT_EQ(both.hosts, QStringList{"api.example.com"});
    EXPECT_EQ(both.signIns, (QStringList{"git-ssh", "gh"}));
    // Each sign-in folder once, sorted.
    EXPECT_EQ(both.readAllowed,
              (QStringList{home + "/scripts", home + "/.config/gh", home + "/.ssh", home + "/Library/Keychains"}));
}

TEST_F(PolicyTest, DeniedPlacesStayClosedUnlessReopened)
{
    const QString key = home + QStringLiteral("/.ssh/id");
    EXPECT_TRUE(make({}, false).deniesRead(key));
    const SandboxPolicy ssh = make({"uses:git-ssh"}, false);
    EXPECT_FALSE(ssh.deniesRead(key));
    // The sign-in opens its folder for reading alone, so a run can use a key but not replace it.
    EXPECT_TRUE(ssh.deniesWrite(key));

    // The home folder picked for writing: startup files and denied places stay closed.
    const SandboxPolicy wide = make({}, false, {home});
    // /dev/null is writable although it lies outside the picked folder.
    EXPECT_FALSE(wide.deniesWrite(QStringLiteral("/dev/null")));
    EXPECT_TRUE(wide.deniesWrite(home + QStringLiteral("/.zshrc")));
    EXPECT_TRUE(wide.deniesWrite(home + QStringLiteral("/.config/autostart/x.desktop")));
    EXPECT_TRUE(wide.deniesRead(home + QStringLiteral("/.gnupg/key")));
    EXPECT_FALSE(wide.deniesWrite(home + QStringLiteral("/notes.txt")));
    // A folder picked inside a denied area is open for both.
    const QString inside = home + QStringLiteral("/.mozilla/exports");
    const SandboxPolicy picked = make({}, false, {inside});
    EXPECT_FALSE(picked.deniesRead(inside + QStringLiteral("/a")));
    EXPECT_FALSE(picked.deniesWrite(inside + QStringLiteral("/a")));
    // Picking a folder opens that folder and not the denied area around it, so its neighbours stay
    // unreadable.
    EXPECT_TRUE(picked.deniesRead(home + QStringLiteral("/.mozilla/profile/cookies.sqlite")));
    EXPECT_TRUE(picked.deniesWrite(QStringLiteral("/usr/x")));
    // The cache folder is writable without having been picked.
    EXPECT_FALSE(picked.deniesWrite(home + QStringLiteral("/.cache/x")));
}

TEST_F(PolicyTest, LinuxPlacesAreDeniedOrProtected)
{
    // With the whole home folder picked, a denied write below comes from the protected places and
    // not from a path lying outside the writable folders.
    const SandboxPolicy policy = make({}, false, {home});
    for (const char* entry : {".Xauthority", ".local/share/keyrings/login.keyring", ".mozilla/firefox",
                              ".config/google-chrome/Default", ".config/chromium", ".local/share/Merrowby/apps"}) {
        SCOPED_TRACE(entry);
        EXPECT_TRUE(policy.deniesRead(home + '/' + entry));
    }
    // The store's default root is denied by its real path, even though this policy was made for
    // another home folder.
    EXPECT_TRUE(policy.deniesRead(SandboxPolicy::real(StoreFiles::defaultRoot())));
    for (const char* entry : {".config/autostart/a.desktop", ".config/systemd/user/a.service",
                              ".config/environment.d/a.conf", ".config/mimeapps.list", ".profile", ".local/bin/x"}) {
        SCOPED_TRACE(entry);
        // These places are closed to writing alone, and a read that became denied would fail here.
        EXPECT_FALSE(policy.deniesRead(home + '/' + entry));
        EXPECT_TRUE(policy.deniesWrite(home + '/' + entry));
    }
}

TEST(SandboxBackendTest, RawValuesAreExact)
{
    EXPECT_EQ(SandboxBackends::fromRawValue("bubblewrap"), SandboxBackend::Bubblewrap);
    EXPECT_EQ(SandboxBackends::fromRawValue("helper"), SandboxBackend::Helper);
    // Text that isn't an exact raw value gives no backend at all, which differs from Unavailable.
    EXPECT_EQ(SandboxBackends::fromRawValue("Seatbelt"), std::nullopt);
    EXPECT_EQ(SandboxBackends::fromRawValue(""), std::nullopt);
    EXPECT_EQ(SandboxBackends::rawValue(SandboxBackend::Unavailable), "unavailable");
}

TEST(SandboxChoiceTest, TheDeciderRunsOnceAndEveryReadGetsItsAnswer)
{
    // The timer below needs the application to exist first.
    TestLoop::ensureApp();
    int runs = 0;
    Wakeup release;
    // `runs` is captured by reference to count the calls. `release` is copied, and firing the
    // timer's copy wakes the coroutine waiting on this one.
    SandboxChoice choice([&runs, release]() -> QCoro::Task<SandboxBackend> {
        ++runs;
        co_await release;
        co_return SandboxBackend::Bubblewrap;
    });
    QTimer::singleShot(50, [release] { release.fire(); });
    // The first read waits until the timer fires after 50 ms. The second gets the stored answer,
    // so the count stays at 1.
    EXPECT_EQ(TestLoop::run([&] { return choice.backend(); }), SandboxBackend::Bubblewrap);
    EXPECT_EQ(TestLoop::run([&] { return choice.backend(); }), SandboxBackend::Bubblewrap);
    EXPECT_EQ(runs, 1);
}

} // namespace merrowby
