/*
 * Checks the sentences and symbols that describe permissions to the user, and the list work on
 * grants: what is new, what is missing and what is left after revoking. Sentences depend on the
 * platform asked for, symbols only on the permission. Missing entries come from comparing a
 * document with a stored record. Revoking returns a changed copy and leaves its input alone, so
 * one record can serve several checks.
 */
#include "core/grants/Grants.h"
#include "tests/core/TestJson.h"
#include "tests/core/TestText.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(GrantWords, WordsAndSymbolsPerPlatform)
{
    const struct {
        const char* permission;
        const char* mac;
        const char* phone; // nullptr: as on the Mac
        const char* symbol;
    } cases[] = {
        {"notify", "Show notifications", nullptr, "bell"},
        {"cli:jq", "Run `jq` (any command)", nullptr, "terminal"},
        {"cli:git status -s", "Run `git status -s`", nullptr, "terminal"},
        {"script:sync.sh", "Run its script `sync.sh`", nullptr, "terminal"},
        {"net:api.example.com", "Connect to api.example.com", nullptr, "network"},
        {"net:$settings.server", "Connect to the web address you enter in its settings", nullptr, "network"},
        {"files.write:out", "Save into a folder you choose", "Upload to a storage bucket you set up", "folder"},
        {"files.read:in", "Read a folder you choose", nullptr, "folder"},
        {"inbox:hooks", "Receive events sent to its inbox `hooks` (from your hooks, webhooks or other devices)",
         nullptr, "tray.and.arrow.down"},
        {"listen:8080", "Take what programs on this computer send to port 8080, without a token",
         "Take what programs on your computer send to port 8080, without a token",
         "point.3.connected.trianglepath.dotted"},
        {"send:log", "Send to its copies on your other devices (when you turn on Sync to My Devices)", nullptr,
         "arrow.up.right.and.arrow.down.left.rectangle"},
        {"send:*/in", "Send to any app that accepts messages in its inbox `in`",
         "Send to any card that accepts messages in its inbox `in`", "arrow.up.right.and.arrow.down.left.rectangle"},
        {"send:todo/in", "Send to the app `todo` (its inbox `in`)", "Send to the card `todo` (its inbox `in`)",
         "arrow.up.right.and.arrow.down.left.rectangle"},
        {"uses:gh", "Use your GitHub CLI sign-in (gh)", nullptr, "key"},
        {"uses:git-ssh", "Use your SSH keys (for git)", nullptr, "key"},
        {"shortcuts.run:Log Water", "Run your shortcut “Log Water”", "Run your shortcut “Log Water” (opens Shortcuts)",
         "square.stack.3d.up"},
        {"clipboard.read", "Read what you copy", "Read what you copied when you tap a button on it", "list.clipboard"},
        {"power.control", "Turn the display off, or keep your computer awake",
         "Keep the screen on while Merrowby is open", "sun.max"},
        {"ai.generate", "Use the local model server chosen in Settings › General (nothing leaves this computer)",
         "Use the AI model built into this iPhone (nothing leaves it)", "sparkles"},
        {"share", "Open the share menu with things from this app, when you tap a button on it",
         "Open the share menu with things from this card, when you tap a button on it", "square.and.arrow.up"},
        {"not-a-permission", "not-a-permission", nullptr, "questionmark.circle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.permission);
        // Some sentences hold curly quotes or the sign ›, so the expected text is decoded as UTF-8
        // before comparing.
        EXPECT_EQ(Grants::plainWords(c.permission, "macos"), QString::fromUtf8(c.mac));
        EXPECT_EQ(Grants::plainWords(c.permission, "ios"), QString::fromUtf8(c.phone ? c.phone : c.mac));
        EXPECT_EQ(Grants::symbol(c.permission), QString::fromUtf8(c.symbol));
    }
    // Where a permission can't run on the platform asked about, the words say where it runs.
    const QStringList where = Platforms::permission("translate");
    // The expected sentence follows the platform table instead of being fixed: one wording if iOS
    // is listed, one if no platform is, and one if only others are.
    const QString expected = where.contains("ios") ? "Translate text on this iPhone"
                             : where.isEmpty()     ? "Translate text on your device"
                                                   : "Translate text on your computer";
    EXPECT_EQ(Grants::plainWords("translate", "ios"), expected);
    EXPECT_EQ(Grants::connectionWords("github"), "Use your connection `github` (its secret stays in the keyring)");
}

TEST(GrantWords, NewAndMissing)
{
    // The order and repeats of the first list are kept, so "a" is reported twice.
    EXPECT_EQ(Grants::newPermissions({"a", "b", "a"}, {"b"}), (QStringList{"a", "a"}));
    // Texts are compared as they stand. A wildcard that would match the host doesn't count as
    // having granted it.
    EXPECT_EQ(Grants::newPermissions({"net:api.example.com"}, {"net:*.example.com"}),
              QStringList{"net:api.example.com"});

    // Connections are gathered from "auth" in sources and in action steps alike. The number among
    // the permissions is skipped.
    const JSONValue document = json(R"({"permissions": ["notify", 3, "net:a.example", "open:url"],
        "sources": {"s": {"fetch": "https://a.example", "auth": "alpha"}},
        "actions": {"a": {"steps": [{"fetch": "https://a.example", "auth": "beta"}]}}})");
    // Without a record, everything the document asks for is missing.
    const Grants::Missing none = Grants::missing(document, std::nullopt);
    EXPECT_EQ(none.permissions, (QStringList{"notify", "net:a.example", "open:url"}));
    EXPECT_EQ(none.connections, (QStringList{"alpha", "beta"}));

    // Holds two of the three permissions and one of the two connections, so one of each is left to
    // report.
    const GrantRecord record({"notify", "open:url"}, 0, std::nullopt, {}, {"beta"});
    const Grants::Missing some = Grants::missing(document, record);
    EXPECT_EQ(some.permissions, QStringList{"net:a.example"});
    EXPECT_EQ(some.connections, QStringList{"alpha"});
}

TEST(GrantWords, Revoking)
{
    // "gh" is listed twice as a connection and also appears as a granted text, to show which of
    // these a revoke touches.
    GrantRecord record({"cli:git status", "cli:git log", "cli:jq", "notify", "connection:gh"}, 5, "user",
                       {{"git", PinnedBinary{"/usr/bin/git", 0}}, {"jq", PinnedBinary{"/usr/bin/jq", 0}}},
                       {"gh", "other", "gh"}, {{"scripts/a.sh", "00"}}, true, "fp");
    record.trusted = "key";

    // The prefix "connection:" directs the revoke to the connection list. Both "gh" entries go,
    // while the same text among the granted permissions stays.
    const GrantRecord noConnection = Grants::revoking(record, "connection:gh");
    EXPECT_EQ(noConnection.connections, QStringList{"other"});
    EXPECT_EQ(noConnection.granted, record.granted);

    // The pin for git stays, because "cli:git log" still needs it.
    const GrantRecord oneGit = Grants::revoking(record, "cli:git status");
    EXPECT_EQ(oneGit.granted, (QStringList{"cli:git log", "cli:jq", "notify", "connection:gh"}));
    EXPECT_TRUE(oneGit.binaries.contains("git"));
    // Starts from the previous result, so this removes the last permission for git and its pin
    // goes too. The pin for jq is kept by "cli:jq".
    const GrantRecord noGit = Grants::revoking(oneGit, "cli:git log");
    EXPECT_FALSE(noGit.binaries.contains("git"));
    EXPECT_TRUE(noGit.binaries.contains("jq"));
    // Script hashes and the two fingerprints are carried over unchanged by a revoke.
    EXPECT_EQ(noGit.files, record.files);
    EXPECT_EQ(noGit.trusted, record.trusted);
    EXPECT_EQ(noGit.behaviour, record.behaviour);

    // Revoking something that wasn't granted gives back an equal record.
    EXPECT_EQ(Grants::revoking(record, "camera"), record);
}

} // namespace
} // namespace merrowby
