/*
 * Checks how the error text of a run is turned into an explanation: the paths it mentions, the
 * policy rule that blocked it, or the bound on processes or memory it ran into. The first test
 * pulls out paths, the second passes whole messages together with a policy to get the block and
 * its fix, and the third looks for a bound, which needs no policy. No program is started: the
 * messages are written out in tables beside their expected answers. The policies are built for a
 * temporary home folder, so messages about it are put together at run time.
 */
#include "core/process/Sandbox.h"
#include "tests/core/TestText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

// These texts are compared character by character with the fix a block carries, so a change of
// wording has to be made here too.
const char* sshHint = "To use the user's SSH keys for git, declare \"uses:git-ssh\"";
const char* ghHint = "To use the GitHub CLI's sign-in, declare \"uses:gh\"";
const char* readHint = "Apps can't read keys, browser data or Merrowby's own files. If the app really needs this, the "
                       "user can turn on Trusted in its ⋯ menu";
const char* writeFix = "Apps write only to $TMPDIR, caches and folders the user picked for a "
                       "\"files.write:<setting>\" permission. Write there, or the user can turn on Trusted in the "
                       "app's ⋯ menu";
const char* networkFix = "Scripts get the network only when the app declares a \"net:<host>\" permission for the host "
                         "they reach (or a \"uses:\" sign-in)";

} // namespace

TEST(SandboxMessagesTest, PathsComeFromErrorLinesQuotesAndBareText)
{
    // The path appears twice because two searches find it: once as the subject of the error line,
    // once as bare text.
    EXPECT_EQ(Sandbox::mentionedPaths("cat: /x/y: Permission denied\n"), (QStringList{"/x/y", "/x/y"}));
    // The quoted form keeps the space. The bare search then cuts the same text at the space and
    // the closing quote, which adds "/a" and "/c".
    EXPECT_EQ(Sandbox::mentionedPaths("open '/a b/c' failed"), (QStringList{"/a b/c", "/a", "/c"}));
    EXPECT_EQ(Sandbox::mentionedPaths("at \"/q\" and /bare/path: end"), (QStringList{"/q", "/q", "/bare/path"}));
    // A relative path doesn't count as the error line's subject, but the bare search still starts
    // at its slash and yields "/x".
    EXPECT_EQ(Sandbox::mentionedPaths("tool: relative/x: Permission denied"), (QStringList{"/x"}));
}

TEST(SandboxMessagesTest, ABlockIsNamedOnlyWhenThePolicyDeniesIt)
{
    QTemporaryDir dir;
    const QString home = SandboxPolicy::real(dir.path());
    // Builds a script's policy, with no folders picked for writing. The permission texts must
    // parse, because the result is dereferenced without a check.
    const auto policy = [&](const QStringList& permissions) {
        std::vector<Permission> list;
        for (const QString& text : permissions)
            list.push_back(*Permission::parse(text));
        return SandboxPolicy::make(list, home, home + "/tmp", std::nullopt, std::nullopt, {}, {}, false);
    };
    const SandboxPolicy plain = policy({});
    const SandboxPolicy ssh = policy({"uses:git-ssh"});
    const SandboxPolicy net = policy({"net:example.com"});
    struct Case {
        QString text;
        // A reference, so the policies above must outlive the table.
        const SandboxPolicy& policy;
        std::optional<Sandbox::Block> block;
    };
    // The policy decides between reading and writing, not the message. The same ~/.ssh/id is a
    // blocked read under the plain policy, but with "uses:git-ssh" reading is open and the block
    // left to name is writing.
    const Case cases[] = {
        {"cat: " + home + "/.ssh/id: No such file or directory\n", plain, Sandbox::Block{"reading ~/.ssh/id", sshHint}},
        {"cat: " + home + "/.ssh/id: Operation not permitted\n", ssh, Sandbox::Block{"writing ~/.ssh/id", writeFix}},
        {"gh: " + home + "/.config/gh/hosts.yml: Permission denied", plain,
         Sandbox::Block{"reading ~/.config/gh/hosts.yml", ghHint}},
        {"cat: " + home + "/.mozilla/x: No such file or directory", plain,
         Sandbox::Block{"reading ~/.mozilla/x", readHint}},
        {"sh: 1: cannot create /usr/x: Read-only file system\n", plain, Sandbox::Block{"writing /usr/x", writeFix}},
        // /dev/null is skipped and the next path decides.
        {"tool: /dev/null: Permission denied; /etc/x: Permission denied", plain,
         Sandbox::Block{"writing /etc/x", writeFix}},
        // Lower-case error words name no path; network words match in any case.
        {"cat: /usr/x: permission denied", plain, std::nullopt},
        {"curl: (6) could not resolve host: example.com", plain, Sandbox::Block{"the network", networkFix}},
        {"curl: (6) Could not resolve host: example.com", net, std::nullopt},
        {"Fehler: /usr/x: Zugriff verweigert", plain, std::nullopt},
        // A path that only starts with the home folder's name isn't shortened.
        {"cat: " + home + "x/.ssh: Permission denied", plain, Sandbox::Block{"writing " + home + "x/.ssh", writeFix}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const std::optional<Sandbox::Block> block = Sandbox::blocked(c.text, c.policy, home);
        EXPECT_EQ(block.has_value(), c.block.has_value());
        // EXPECT_EQ carries on after a mismatch, so both sides are tested before they are
        // dereferenced.
        if (block && c.block) {
            EXPECT_EQ(block->what, c.block->what);
            EXPECT_EQ(block->fix, c.block->fix);
        }
    }
}

TEST(SandboxMessagesTest, ARunPastItsBoundIsToldWhichBound)
{
    const QString processes =
        "sh reached the bound of 256 processes one run may have at once, so it couldn't start more";
    const QString memory = "sh reached the bound of 2 GiB of memory each process of a run may use, so it couldn't "
                           "take more";
    struct Case {
        QString text;
        std::optional<QString> sentence;
    };
    // The error texts of the shells and runtimes apps use most, when a fork or an allocation fails.
    const Case cases[] = {
        {"sh: 1: Cannot fork\n", processes},
        {"bash: fork: retry: Resource temporarily unavailable\n", processes},
        {"BlockingIOError: [Errno 11] Resource temporarily unavailable\n", processes},
        {"Out of memory!\n", memory},
        {"MemoryError\n", memory},
        {"terminate called after throwing an instance of 'std::bad_alloc'\n", memory},
        {"FATAL ERROR: Reached heap limit Allocation failed - JavaScript heap out of memory\n", memory},
        {"sh: 1: cannot create /x: Cannot allocate memory\n", memory},
        {"cat: /x: No such file or directory\n", std::nullopt},
        {"", std::nullopt},
    };
    // Comparing whole optionals also catches a sentence where none is due, as for the missing file
    // and the empty text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Sandbox::pastBound(c.text, "sh"), c.sentence);
    }
}

} // namespace merrowby
