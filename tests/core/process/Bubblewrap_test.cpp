/*
 * Checks the argument lists that would be handed to bubblewrap and to the network stack, and the
 * cleanup of files a run left at startup paths, without starting a container. Permission strings
 * become a policy, the policy and a sample echo request become a list of arguments, and the tests
 * search that list. Position matters as much as presence, because bubblewrap carries out mounts in
 * the order given and a later one covers an earlier one at the same place. Several tests set
 * XDG_RUNTIME_DIR, which the whole process shares, and put the saved value back afterwards.
 */
#include "core/process/Sandbox.h"
#include "tests/core/TestText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

struct BubblewrapTest : ::testing::Test {
    // Not under /tmp, which the container replaces with its own (a home there has a test below).
    QTemporaryDir dir{QStringLiteral("/var/tmp/merrowby-bubblewrap-XXXXXX")};
    // Must stay declared after dir, since members are initialised in declaration order and this
    // reads dir's path. The tests compare whole path strings, so they build them from this
    // resolved form. A test may reassign it, and policy() and args() then follow.
    QString home = SandboxPolicy::real(dir.path());

    void SetUp() override
    {
        // Denied places show up in the arguments when they exist on disk, so a folder and a file
        // are created here to cover both ways of hiding. The .aws folder is left out on purpose: a
        // test expects no mention of it.
        QDir(home).mkpath(QStringLiteral(".ssh"));
        QDir(home).mkpath(QStringLiteral("tmp"));
        QFile netrc(home + QStringLiteral("/.netrc"));
        netrc.open(QIODevice::WriteOnly);
    }

    // Each text has to parse, because the result is dereferenced unchecked. Passing true for cli
    // gives the run a network even with an empty permission list.
    SandboxPolicy policy(const QStringList& permissions, bool cli)
    {
        std::vector<Permission> list;
        for (const QString& text : permissions)
            list.push_back(*Permission::parse(text));
        // The two empty lists before cli are the picked places: writable ones first, then
        // read-only ones.
        return SandboxPolicy::make(list, home, home + QStringLiteral("/tmp"), std::nullopt, std::nullopt, {}, {}, cli);
    }

    // Wraps a fixed "echo hi" and returns the arguments alone, so every list ends with /bin/echo
    // and hi. The two expectations run again in each test that calls this.
    QStringList args(const SandboxPolicy& policy, std::optional<QString> cwd = std::nullopt)
    {
        const ProcessRequest wrapped = Sandbox::bubblewrap(
            ProcessRequest{QStringLiteral("/bin/echo"), {QStringLiteral("hi")}, cwd, {}, 5}, policy, home);
        EXPECT_EQ(wrapped.executable, "/usr/bin/bwrap");
        // The working folder must not stay on the outer process: it is passed on as --chdir and
        // takes effect inside the container.
        EXPECT_FALSE(wrapped.cwd);
        return wrapped.args;
    }
};

// Whether `sequence` occurs in `list` as consecutive entries.
bool has(const QStringList& list, const QStringList& sequence)
{
    // The bound keeps mid() from returning a shortened slice at the end: with 5 entries and a
    // sequence of 3, i takes 0, 1 and 2. A sequence longer than the list gives false.
    for (qsizetype i = 0; i + sequence.size() <= list.size(); ++i)
        if (list.mid(i, sequence.size()) == sequence)
            return true;
    return false;
}

} // namespace

TEST_F(BubblewrapTest, NamespacesCapabilitiesAndTheNetwork)
{
    const QStringList closed = args(policy({}, false));
    // Compared as an exact prefix, so an option added or moved among the first nine fails here.
    EXPECT_EQ(closed.mid(0, 9),
              (QStringList{"--die-with-parent", "--new-session", "--unshare-pid", "--unshare-ipc", "--unshare-uts",
                           "--unshare-net", "--unshare-cgroup-try", "--cap-drop", "ALL"}));
    // With the network too, the run has a namespace of its own; it reports it and waits for the
    // user-mode stack.
    const QStringList open = args(policy({}, true));
    // The two descriptor options sit between the namespaces and the dropped capabilities. The
    // read-only bind of the root comes directly after, as a base that later mounts lie on top of.
    EXPECT_TRUE(has(open, {"--unshare-net", "--unshare-cgroup-try", "--info-fd", "3", "--block-fd", "4", "--cap-drop",
                           "ALL", "--ro-bind", "/", "/"}));
    // The program starts under the run's bounds.
    EXPECT_EQ(open.mid(open.size() - 7),
              (QStringList{"--", "/usr/bin/prlimit", "--nproc=256", "--as=2147483648", "--", "/bin/echo", "hi"}));
    // A script never sees the system bus.
    EXPECT_FALSE(closed.contains("/run/dbus/system_bus_socket"));
}

TEST_F(BubblewrapTest, TheNetworkStackForwardsTheHostsLoopbackOnlyWhenALoopbackHostIsNamed)
{
    struct Case {
        QStringList permissions;
        // Expected after both --tcp-ns and --udp-ns, so the two protocols are treated alike.
        QString toHost;
    };
    const Case cases[] = {
        {{"net:api.example.com"}, "none"},
        {{"net:localhost"}, "auto"},
        {{"net:api.example.com", "net:dev.localhost"}, "auto"},
        {{"net:127.0.0.1"}, "auto"},
        {{"net:127.1.2.3"}, "auto"},
        // Names that merely look like loopback.
        {{"net:localhost.example.com"}, "none"},
        {{"net:127.0.0.1.example.com"}, "none"},
        {{"net:1270.0.0.1"}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.permissions.join(' ').toStdString());
        // The process id 42 returns in /proc/42/ns/net, 1000 follows --runas and the path follows
        // --pid. The false leaves --userns out, which the comparison of the whole list confirms.
        const QStringList pasta = Sandbox::pastaArgs(policy(c.permissions, false), 42, false, 1000, "/r/network.pid");
        EXPECT_EQ(pasta, (QStringList{"--quiet", "--config-net", "--no-map-gw", "--tcp-ports", "none", "--udp-ports",
                                      "none", "--tcp-ns", c.toHost, "--udp-ns", c.toHost, "--runas", "1000", "--pid",
                                      "/r/network.pid", "--netns", "/proc/42/ns/net"}));
    }
    // A run with a user namespace of its own is joined there too.
    EXPECT_TRUE(has(Sandbox::pastaArgs(policy({}, true), 42, true, 0, "/p"),
                    {"--userns", "/proc/42/ns/user", "--netns", "/proc/42/ns/net"}));
}

TEST_F(BubblewrapTest, DeniedPlacesAreHiddenAndSignInsReopenThemReadOnly)
{
    const QString ssh = home + QStringLiteral("/.ssh");
    const QString netrc = home + QStringLiteral("/.netrc");
    const QStringList plain = args(policy({}, false));
    // A folder is hidden by an empty tmpfs. A file can't be a mount point for one, so /dev/null is
    // bound over it instead.
    EXPECT_TRUE(has(plain, {"--tmpfs", ssh}));
    EXPECT_TRUE(has(plain, {"--ro-bind", "/dev/null", netrc}));
    EXPECT_FALSE(plain.contains(home + QStringLiteral("/.aws")));
    EXPECT_TRUE(has(plain, {"--bind", home + "/tmp", home + "/tmp"}));

    const QStringList git = args(policy({"uses:git-ssh"}, false));
    // The first mention of the folder is the one that hides it and the last is the target of the
    // bind that reopens it. In the opposite order the tmpfs would cover the sign-in files again.
    const qsizetype hidden = git.indexOf(ssh);
    const qsizetype reopened = git.lastIndexOf(ssh);
    EXPECT_EQ(git[hidden - 1], "--tmpfs");
    EXPECT_EQ(git.mid(reopened - 2, 3), (QStringList{"--ro-bind", ssh, ssh}));
}

TEST_F(BubblewrapTest, PickedPlacesAreBoundReadOnlyThenWritable)
{
    const QString read = home + QStringLiteral("/read");
    const QString write = read + QStringLiteral("/write");
    const QString file = home + QStringLiteral("/one.txt");
    // Creates the read folder as well, since it is the parent of this one.
    QDir().mkpath(write);
    QFile(file).open(QIODevice::WriteOnly);
    const SandboxPolicy picked = SandboxPolicy::make({}, home, home + QStringLiteral("/tmp"), std::nullopt,
                                                     std::nullopt, {file, write}, {read, home + "/missing"}, false);
    const QStringList list = args(picked);
    EXPECT_TRUE(has(list, {"--ro-bind", read, read}));
    EXPECT_TRUE(has(list, {"--bind", file, file}));
    // The writable folder lies inside the read-only one, so its bind has to come later or the
    // parent's bind would cover it.
    EXPECT_GT(list.indexOf(write), list.indexOf(read));
    // A picked place that doesn't exist is dropped, as bubblewrap fails on a bind whose source is
    // missing.
    EXPECT_FALSE(list.contains(home + QStringLiteral("/missing")));
}

TEST_F(BubblewrapTest, APickedPlaceNeverBringsBackWhatTheContainerHides)
{
    // Binding one of these again would show the real /tmp, /run (the session's sockets), /dev or
    // /proc over the container's own, for reading or writing alike.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QDir().mkpath(home + QStringLiteral("/runtime"));
    // With the runtime folder inside the home, binding the home would bring that folder back, so
    // the home must not be bound. A later test picks the same home without this setting and
    // expects the bind.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home + QStringLiteral("/runtime")));
    struct Case {
        QString folder;
        // The root counts 2 because "--ro-bind / /" names it as source and target; /tmp and /run
        // count 1 for the mount that covers them. Another bind would add two, taking /tmp from 1
        // to 3.
        qsizetype seen; // how often the path appears without a bind of it
    };
    for (const Case& c : {Case{"/", 2}, Case{"/tmp", 1}, Case{"/run", 1}, Case{home, 0}}) {
        for (const bool write : {false, true}) {
            SCOPED_TRACE((c.folder + (write ? " write" : " read")).toStdString());
            const QStringList folders{c.folder};
            const SandboxPolicy picked =
                SandboxPolicy::make({}, home, home + QStringLiteral("/tmp"), std::nullopt, std::nullopt,
                                    write ? folders : QStringList(), write ? QStringList() : folders, false);
            EXPECT_EQ(args(picked).count(c.folder), c.seen);
        }
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

// A home inside /tmp would be hidden by the container's own /tmp: runs could not start in it nor
// read their startup files. It shows read-only, and the places hidden inside it stay hidden.
TEST_F(BubblewrapTest, AHomeInsideTmpShowsThroughTheContainersOwnTmpReadOnly)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir underTmp{QStringLiteral("/tmp/merrowby-home-XXXXXX")};
    ASSERT_TRUE(underTmp.isValid());
    home = SandboxPolicy::real(underTmp.path());
    const QString runtime = home + QStringLiteral("/runtime");
    const QString ssh = home + QStringLiteral("/.ssh");
    QDir().mkpath(runtime);
    QDir().mkpath(ssh);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QStringList list = args(policy({}, false), home);
    // Restored before the next ASSERT, which returns from the test when it fails and would leave
    // the changed value to later tests.
    qputenv("XDG_RUNTIME_DIR", saved);
    const qsizetype bound = list.indexOf(home);
    ASSERT_GT(bound, 0);
    // The first mention of the home is the bind's source, so the slice starts three entries
    // earlier. The bind must follow the tmpfs on /tmp, which would otherwise cover it.
    EXPECT_EQ(list.mid(bound - 3, 4), (QStringList{"--tmpfs", "/tmp", "--ro-bind", home}));
    EXPECT_EQ(list[bound + 1], home);
    // Hidden after it: the runtime folder and the denied places inside the home.
    EXPECT_GT(list.indexOf(runtime), bound);
    EXPECT_EQ(list[list.indexOf(runtime) - 1], "--tmpfs");
    EXPECT_GT(list.indexOf(ssh), bound);
    EXPECT_EQ(list[list.indexOf(ssh) - 1], "--tmpfs");
    EXPECT_TRUE(has(list, {"--chdir", home}));

    // A home elsewhere shows through the root already.
    home = SandboxPolicy::real(dir.path());
    EXPECT_FALSE(has(args(policy({}, false), home), {"--ro-bind", home, home}));
}

TEST_F(BubblewrapTest, APickedReadFolderLeavesTheScratchPlacesInsideItWritable)
{
    const QString cache = home + QStringLiteral("/.cache");
    QDir().mkpath(cache);
    const SandboxPolicy picked =
        SandboxPolicy::make({}, home, home + QStringLiteral("/tmp"), std::nullopt, std::nullopt, {}, {home}, false);
    const QStringList list = args(picked);
    ASSERT_TRUE(has(list, {"--ro-bind", home, home}));
    ASSERT_TRUE(has(list, {"--bind", cache, cache}));
    // The cache is inside the picked home, so a read-only bind of the home placed after it would
    // take away its write access.
    EXPECT_GT(list.indexOf(cache), list.indexOf(home));
}

TEST_F(BubblewrapTest, StartupFilesAreReadOnlyAndTheWorkingFolderTravelsAsChdir)
{
    QFile profile(home + QStringLiteral("/.profile"));
    profile.open(QIODevice::WriteOnly);
    const QString path = home + QStringLiteral("/.profile");
    const QStringList list = args(policy({}, false), QStringLiteral("/srv"));
    EXPECT_TRUE(has(list, {"--ro-bind", path, path}));
    EXPECT_FALSE(list.contains(home + QStringLiteral("/.bashrc")));
    // The first "--" ends bubblewrap's own options and the second ends those of prlimit, so the
    // program's arguments can't be taken for either's.
    EXPECT_EQ(list.mid(list.size() - 9), (QStringList{"--chdir", "/srv", "--", "/usr/bin/prlimit", "--nproc=256",
                                                      "--as=2147483648", "--", "/bin/echo", "hi"}));
}

TEST_F(BubblewrapTest, OnlyARuntimeFolderOutsideRunGetsItsOwnTmpfs)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const QString runtime = home + QStringLiteral("/runtime");
    QDir(home).mkpath(QStringLiteral("runtime"));
    struct Case {
        QString value;
        bool added;
    };
    // A folder under /run is already covered by the container's own /run, and a missing folder
    // gives the tmpfs no place to be mounted.
    for (const Case& c : {Case{runtime, true}, Case{QStringLiteral("/run/user/1000"), false},
                          Case{home + QStringLiteral("/missing"), false}}) {
        SCOPED_TRACE(c.value.toStdString());
        qputenv("XDG_RUNTIME_DIR", c.value.toUtf8());
        EXPECT_EQ(has(args(policy({}, false)), {"--tmpfs", c.value}), c.added);
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

TEST_F(BubblewrapTest, RemovesWhatARunLeftAtStartupPathsAndLogsIt)
{
    const QString bashrc = home + QStringLiteral("/.bashrc");
    const QString fish = home + QStringLiteral("/.config/fish");
    // The fish folder gets a subfolder, so removing it has to work recursively.
    QDir(home).mkpath(QStringLiteral(".config/fish/conf.d"));
    QFile file(bashrc);
    file.open(QIODevice::WriteOnly);
    file.close();
    GrantSubject app(QStringLiteral("demo"), {}, {}, EventLog(home + QStringLiteral("/events")), Origin::user());
    // The third path was never created. It is passed to show that an absent file is skipped
    // without an event: three paths, two events.
    Sandbox::removeBlockedWrites({bashrc, fish, home + QStringLiteral("/.zshrc")}, app, SandboxBackend::Bubblewrap);
    EXPECT_FALSE(QFile::exists(bashrc));
    EXPECT_FALSE(QFile::exists(fish));
    const std::vector<JSONValue> events = app.log->read(QDateTime::currentDateTime());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["type"], JSONValue("sandbox.denied"));
    EXPECT_EQ(events[0]["name"], JSONValue("writing " + bashrc));
    EXPECT_EQ(events[0]["data"], (JSONValue{{"backend", "bubblewrap"}}));
}

} // namespace merrowby
