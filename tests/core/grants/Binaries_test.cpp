/*
 * Checks how a program name becomes an absolute path and then a pin, which is that path together
 * with the numeric owner of the file. The tests go from the ordered folder list, through the
 * lookup of one name, to gathering the names a JSON document runs and pinning those that are
 * found. They need a real find and git under /usr/bin, and one test adds temporary folders of its
 * own to control what is found first.
 */
#include "core/grants/Binaries.h"
#include "tests/core/TestJson.h"
#include "tests/core/TestText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace {

using TestJson::json;

// A small executable (or not) file.
void program(const QString& path, bool executable = true)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    ::chmod(QFile::encodeName(path).constData(), executable ? 0755 : 0644);
}

TEST(Binaries, SearchPathInOrder)
{
    EXPECT_EQ(Binaries::searchPath("/home/ann"),
              (QStringList{"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin",
                           "/home/ann/.composer/vendor/bin", "/home/ann/.config/composer/vendor/bin",
                           "/home/ann/Library/Application Support/Herd/bin", "/home/ann/.local/bin"}));
}

TEST(Binaries, ResolvesAndPinsTheSystemsOwnPrograms)
{
    const QStringList path = Binaries::searchPath(QDir::homePath());
    for (const char* name : {"find", "git"}) {
        SCOPED_TRACE(name);
        const std::optional<QUrl> found = Binaries::resolve(name, path);
        ASSERT_TRUE(found);
        // /usr/bin comes before /bin, where Debian keeps a second copy of some programs.
        EXPECT_EQ(found->toLocalFile(), QStringLiteral("/usr/bin/") + name);
        // stat follows links, so the expected owner is that of the file finally reached.
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(found->toLocalFile()).constData(), &st), 0);
        EXPECT_EQ(Binaries::pin(name, path), (PinnedBinary{found->toLocalFile(), std::uint32_t(st.st_uid)}));
    }
    // Joined to /usr/bin, "../bin/find" would lead to a real file, yet a slash or a leading dash
    // or dot rules a name out. The last name is well formed but found in no folder.
    for (const char* name : {"../bin/find", "-find", ".find", "/usr/bin/find", "no-such-program-here"})
        EXPECT_EQ(Binaries::resolve(name, path), std::nullopt) << name;
}

TEST(Binaries, SkipsFilesThatDontRunAndPinsLinksAsFound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath("first");
    const QString second = dir.filePath("second");
    ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
    // The first jq has mode 0644, so the lookup has to go on to the second folder instead of
    // stopping at the first matching name.
    program(first + "/jq", false);
    program(second + "/jq");
    QDir().mkpath(first + "/tool"); // a folder of that name isn't a program
    program(second + "/tool");
    EXPECT_EQ(Binaries::resolve("jq", {first, second}), QUrl::fromLocalFile(second + "/jq"));
    EXPECT_EQ(Binaries::resolve("tool", {first, second}), QUrl::fromLocalFile(second + "/tool"));

    // A link pins its own path with the owner of what it leads to.
    ASSERT_TRUE(QFile::link("/usr/bin/git", first + "/git"));
    const std::optional<PinnedBinary> pinned = Binaries::pin("git", {first});
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->path, first + "/git");
    EXPECT_EQ(pinned->owner, Binaries::owner("/usr/bin/git"));
    // A missing file has no owner at all, which keeps it apart from owner 0, the root user.
    EXPECT_EQ(Binaries::owner(dir.filePath("missing")), std::nullopt);
}

TEST(Binaries, UsedAndPinnedByADocument)
{
    const JSONValue document = json(R"({
        "sources": {"s": {"cli": "find"}, "t": {"cli": 3}, "u": "cli"},
        "actions": {"a": {"steps": [{"each": "$x", "do": [{"if": true, "then": [{"cli": "git"}],
                                                            "else": [{"cli": "no-such-program-here"}]}]}]},
                    "b": [{"cli": "never"}]}})");
    // Steps are followed through each/do and both branches of an if. The number 3, the bare string
    // "u" and action "b", a plain list without "steps", add nothing.
    EXPECT_EQ(Binaries::used(document), (QStringList{"find", "git", "no-such-program-here"}));
    const QMap<QString, PinnedBinary> pins = Binaries::pinAll(document, Binaries::searchPath(QDir::homePath()));
    // A program that isn't found gets no pin, so a used name can be absent here.
    EXPECT_EQ(pins.keys(), (QStringList{"find", "git"}));
    EXPECT_EQ(pins.value("git").path, "/usr/bin/git");
}

} // namespace
} // namespace merrowby
