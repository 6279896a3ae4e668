/*
 * Runs the checks of Grants on an app called 'notes' and compares what each one throws. subject()
 * builds that app from its declared list, its granted list and the origin of the run; refusal()
 * turns a thrown GrantDenied into a pair of permission and reason, and a pass into nullopt, so one
 * EXPECT_EQ covers both outcomes. Reasons are compared as whole sentences, so rewording a check
 * means changing the text here too. The subjects live in memory, and only the logging test gives
 * one an event log, in a temporary folder.
 */
#include "core/grants/Grants.h"
#include "core/grants/PickedFiles.h"
#include "tests/core/TestJson.h"
#include "tests/core/TestText.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace merrowby {

namespace {

using TestJson::json;

// The origin is given as its text; one that names no origin ("User") makes a subject with none.
GrantSubject subject(const QStringList& declared, const QStringList& granted, std::optional<QString> via = "user")
{
    // The nullopt is the event log; a test that wants one sets app.log afterwards. A null via
    // skips Origin::parse, so it ends as a subject without an origin, just as a text that names
    // none does.
    return GrantSubject(QStringLiteral("notes"), declared, granted, std::nullopt,
                        via ? Origin::parse(*via) : std::nullopt);
}

// The refusal a call throws: permission and reason; none when it passes.
std::optional<std::pair<QString, QString>> refusal(const std::function<void()>& call)
{
    // Only GrantDenied counts as a refusal. Any other exception passes through and fails the test
    // instead of being compared as a result.
    try {
        call();
    } catch (const GrantDenied& denied) {
        return std::make_pair(denied.permission, denied.reason());
    }
    return std::nullopt;
}

using Refusal = std::optional<std::pair<QString, QString>>;
// Builds the expected side in the type refusal() returns, so permission and sentence are compared
// together.
Refusal refused(const char* permission, const QString& reason)
{
    return std::make_pair(QString::fromUtf8(permission), reason);
}

TEST(Grants, CoreCheckDeclaredThenGranted)
{
    const struct {
        QStringList declared, granted;
        PermissionNeed need;
        Refusal expected;
    } cases[] = {
        {{"notify"}, {"notify"}, PermissionNeed::exact(Permission(Permission::Kind::Notify)), std::nullopt},
        {{"notify"},
         {},
         PermissionNeed::exact(Permission(Permission::Kind::Notify)),
         refused("notify", "You haven't allowed 'notes' to show notifications")},
        {{},
         {"notify"},
         PermissionNeed::exact(Permission(Permission::Kind::Notify)),
         refused("notify", "'notes' doesn't declare 'notify', so it can't do this")},
        {{"net:api.example.com"},
         {},
         PermissionNeed::exact(Permission::net("api.example.com")),
         refused("net:api.example.com", "You haven't allowed 'notes' to connect to api.example.com")},
        {{"cli:git status"}, {"cli:git status"}, PermissionNeed::cli("git", {"status", "-s"}), std::nullopt},
        {{"cli:git"},
         {"cli:git status"},
         PermissionNeed::cli("git", {"log"}),
         refused("cli:git log", "You haven't allowed 'notes' to run `git log`")},
        {{"send:*/inbox"}, {"send:*/inbox"}, PermissionNeed::exact(Permission::send("other/inbox")), std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the failing row by the permission suggested for its need, as the rows have no
        // names of their own.
        SCOPED_TRACE(Permissions::suggestion(c.need).toStdString());
        EXPECT_EQ(refusal([&] { Grants::check(subject(c.declared, c.granted), c.need); }), c.expected);
    }
}

// open:url is both declared and granted, so it is the ftp link itself that gets refused. The
// refusal is thrown to the caller and also written to the subject's log.
TEST(Grants, RefusalsAreLoggedOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    GrantSubject app = subject({"open:url"}, {"open:url"}, "mcp:claude");
    app.log = EventLog(dir.path());

    // The blanks around the link come back inside the quotes of the sentence: the reason shows the
    // text as it was passed, untrimmed.
    const Refusal denied = refusal([&] { Grants::checkOpen(app, " ftp://example.com "); });
    EXPECT_EQ(denied, refused("open:url", "' ftp://example.com ' isn't a web or mail link (https://, http:// or "
                                          "mailto:), so it can't be opened"));
    EXPECT_EQ(refusal([&] { Grants::checkOpen(subject({"open:url"}, {"open:url"}), "https://example.com"); }),
              std::nullopt);
    const std::vector<JSONValue> logged = app.log->read(QDateTime::currentDateTime());
    // Stops the test here when the count is wrong, since logged[0] below would otherwise index an
    // empty vector.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["type"], JSONValue("permission.denied"));
    EXPECT_EQ(logged[0]["app"], JSONValue("notes"));
    EXPECT_EQ(logged[0]["name"], JSONValue("open:url"));
    // The record holds the same sentence the caller was given, under the permission's name, with
    // the origin as text in via.
    EXPECT_EQ(logged[0]["data"], JSONValue({{"reason", denied->second}}));
    EXPECT_EQ(logged[0]["via"], JSONValue("mcp:claude"));
}

// With permissions out of the way, the origin alone decides: 'user' passes, an mcp origin is
// refused as "an agent", and the other origins tried, as well as none at all, get the check's own
// wording for a run without a person.
TEST(Grants, PersonOnlyChecksByOrigin)
{
    // 'ask' and 'files.pick' are not in this list and still pass for the person, so checkPresent
    // and checkPick use those names to label a refusal, not as permissions the app must hold.
    const QStringList all{"camera", "location", "share", "clipboard.read"};
    const struct {
        const char* name;
        std::function<void(const GrantSubject&)> call;
        const char* permission;
        QString sentence; // up to "not from "
        // The ending for runs that are neither the person's nor an agent's. It is kept per row
        // because the checks word it differently: tapped, started or clicked.
        QString nobody;
    } checks[] = {
        {"camera", Grants::checkCamera, "camera", "The camera opens only when you tap a button in 'notes', not from ",
         "a run nobody tapped"},
        {"location", Grants::checkLocation, "location",
         "'notes' sees where you are only when you tap one of its buttons, not from ", "a run nobody tapped"},
        {"share", Grants::checkShare, "share", "The share menu opens only when you tap a button in 'notes', not from ",
         "a run nobody tapped"},
        {"clipboard", Grants::checkClipboardRead, "clipboard.read",
         "'notes' reads the clipboard only when you click or tap one of its buttons (or press its shortcut), not from ",
         "a run nobody started"},
        {"present", [](const GrantSubject& app) { Grants::checkPresent(app, "ask"); }, "ask",
         "'ask' needs someone to answer, so it runs only when you tap or click a button on 'notes', not from ",
         "a run nobody started"},
        {"pick", [](const GrantSubject& app) { Grants::checkPick(app, "files.pick", "Choosing files"); }, "files.pick",
         "Choosing files opens only from your own click in 'notes', not from ", "a run nobody clicked"},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&] { c.call(subject(all, all, "user")); }), std::nullopt);
        EXPECT_EQ(refusal([&] { c.call(subject(all, all, "mcp:cli")); }),
                  refused(c.permission, c.sentence + "an agent"));
        // A setup sheet's test run, the launch and a card's picture aren't the person's click either.
        for (const char* via : {"source:feed", "setup", "resume", "image", "device", "inbox:x"})
            EXPECT_EQ(refusal([&] { c.call(subject(all, all, via)); }), refused(c.permission, c.sentence + c.nobody))
                << via;
        EXPECT_EQ(refusal([&] { c.call(subject(all, all, std::nullopt)); }),
                  refused(c.permission, c.sentence + c.nobody));
        // Origin text is case-sensitive. With a capital letter "User" names no origin, so it is
        // refused like a missing one and does not pass as the person.
        EXPECT_EQ(refusal([&] { c.call(subject(all, all, "User")); }), refused(c.permission, c.sentence + c.nobody));
    }
    // The permission comes first, even from the person.
    EXPECT_EQ(refusal([&] { Grants::checkCamera(subject({}, {})); }),
              refused("camera", "'notes' doesn't declare 'camera', so it can't do this"));
}

// A run from another device needs 'screen.record.remote' declared and granted, plus a target that
// can be recorded with nobody at the computer. Which permission the refusal names depends on the
// condition that failed.
TEST(Grants, ScreenRecordingFromOtherDevices)
{
    // The shared start of the sentences that are refused under 'screen.record'.
    const QString mac = "Screen recording starts only when you click a button in 'notes'";
    const QStringList both{"screen.record", "screen.record.remote"};
    EXPECT_EQ(refusal([&] { Grants::checkScreenRecord(subject(both, both, "user"), "pick"); }), std::nullopt);
    EXPECT_EQ(refusal([&] { Grants::checkScreenRecord(subject(both, both, "device"), "display"); }), std::nullopt);
    EXPECT_EQ(refusal([&] { Grants::checkScreenRecord(subject(both, both, "device"), "w-42"); }), std::nullopt);
    // Both permissions are granted here, so only the target stands in the way. The person may use
    // "pick", as the first case shows.
    for (const char* target : {"pick", "area"})
        EXPECT_EQ(refusal([&] { Grants::checkScreenRecord(subject(both, both, "device"), target); }),
                  refused("screen.record.remote",
                          "From another device, record target \"display\" or an id from the displays or windows "
                          "source: the picker and the area need someone at the computer"));
    // Leaving the remote permission undeclared is reported under 'screen.record' with a hint about
    // declaring it. Once it is declared but not granted, as in the next case, the refusal moves to
    // 'screen.record.remote' and tells what the person hasn't allowed.
    EXPECT_EQ(
        refusal([&] { Grants::checkScreenRecord(subject({"screen.record"}, {"screen.record"}, "device"), "display"); }),
        refused("screen.record",
                mac + ". To let your other devices start one, the app declares 'screen.record.remote' too"));
    EXPECT_EQ(refusal([&] { Grants::checkScreenRecord(subject(both, {"screen.record"}, "device"), "display"); }),
              refused("screen.record.remote",
                      "You haven't allowed 'notes' to let your other signed-in devices ask it to record your screen "
                      "(the whole screen or a window). Merrowby still shows that it is recording"));
    // The remote permission helps the origin 'device' but not an agent or a relay: both are
    // refused although everything is granted.
    EXPECT_EQ(refusal([&] { Grants::checkScreenRecord(subject(both, both, "mcp:x"), "display"); }),
              refused("screen.record", mac + ", not from an agent"));
    EXPECT_EQ(refusal([&] { Grants::checkScreenRecord(subject(both, both, "relay"), "display"); }),
              refused("screen.record", mac + ", not from a run nobody clicked"));
}

TEST(Grants, SystemAccessAndOrigins)
{
    GrantSubject app = subject({}, {});
    // With no systemAllows callback set the check passes. It needs no declared permission either,
    // as this subject has none.
    EXPECT_EQ(refusal([&] { Grants::checkSystem(app, SystemAccess::Camera); }), std::nullopt);
    // The callback answers per kind of access. A refusal is named "system:" plus the access, which
    // keeps it apart from the app's own permissions.
    app.systemAllows = [](SystemAccess access) { return access != SystemAccess::ScreenRecording; };
    EXPECT_EQ(
        refusal([&] { Grants::checkSystem(app, SystemAccess::ScreenRecording); }),
        refused("system:screen_recording",
                "Your computer hasn't allowed Merrowby Screen Recording yet. Open Merrowby's Settings › System Access, "
                "allow it, then press Restart Merrowby"));

    for (const char* via : {"source:x", "inbox:x", "listen:8080", "app:other", "relay", "device"})
        EXPECT_TRUE(Grants::ranByItself(Origin::parse(QString::fromUtf8(via)))) << via;
    // Near misses must not count: "Relay" differs in case, "devices" and "sources:x" by one letter
    // from origins that do.
    for (const char* via : {"user", "setup", "resume", "image", "mcp:x", "Relay", "devices", "sources:x"})
        EXPECT_FALSE(Grants::ranByItself(Origin::parse(QString::fromUtf8(via)))) << via;
    // No origin is not taken as running by itself, although the person-only checks above refuse it
    // like a run nobody started.
    EXPECT_FALSE(Grants::ranByItself(std::nullopt));
}

// The result tells two passes apart. With sync off, the four origins tried in the loop get true,
// while the person gets a 'sync_off' refusal; with sync on, checkSend returns false.
TEST(Grants, SendsWithSyncOnAndOff)
{
    const QString off = "Sync to My Devices is off for 'notes' on this device. Turn it on in its ⋯ menu to let it "
                        "send to your other devices";
    const QStringList own{"send:log", "send:other/in"};
    for (const char* via : {"relay", "device", "app:x", "source:y"}) {
        SCOPED_TRACE(via);
        EXPECT_TRUE(Grants::checkSend(subject(own, own, QString::fromUtf8(via)), "log"));
        EXPECT_TRUE(Grants::checkSendApp(subject(own, own, QString::fromUtf8(via)), "other", "in", true));
    }
    EXPECT_EQ(refusal([&] { Grants::checkSend(subject(own, own, "user"), "log"); }), refused("sync_off", off));
    // A new subject has sync off, which is why it is switched on here before the same send is
    // tried again.
    GrantSubject synced = subject(own, own, "user");
    synced.sync = true;
    EXPECT_FALSE(Grants::checkSend(synced, "log"));
    // With the last argument false the sync setting is not held against the send: sync is off and
    // the person is asking, the very pair checkSend refused above.
    EXPECT_FALSE(Grants::checkSendApp(subject(own, own, "user"), "other", "in", false));
    // Sync is off here as well, yet the refusal is 'send:log' and not 'sync_off': the missing
    // grant is reported first.
    EXPECT_EQ(refusal([&] { Grants::checkSend(subject(own, {}, "user"), "log"); }),
              refused("send:log", "You haven't allowed 'notes' to send to its copies on your other devices (when you "
                                  "turn on Sync to My Devices)"));
}

TEST(Grants, DevicesFoldersAndPickedFiles)
{
    // With no send permission there is no target to name, so the refusal carries 'send:?'.
    EXPECT_EQ(refusal([&] { Grants::checkDevices(subject({"notify"}, {"notify"})); }),
              refused("send:?", "'notes' doesn't send to your devices, so it can't list them"));
    EXPECT_EQ(refusal([&] { Grants::checkDevices(subject({"send:other/in"}, {"send:*/in"})); }), std::nullopt);

    // The last argument asks for writing. When it is false, permission to write the folder is
    // enough to read it too.
    EXPECT_EQ(refusal([&] { Grants::checkFolder(subject({"files.write:dir"}, {"files.write:dir"}), "dir", false); }),
              std::nullopt);
    // Declared both ways but granted neither: the refusal names the read permission, which is all
    // this call needs.
    EXPECT_EQ(refusal([&] {
                  Grants::checkFolder(subject({"files.write:dir", "files.read:dir"}, {}), "dir", false);
              }),
              refused("files.read:dir", "You haven't allowed 'notes' to read a folder you choose"));
    // The reverse does not hold: permission to read never stretches to writing.
    EXPECT_EQ(refusal([&] { Grants::checkFolder(subject({"files.read:dir"}, {"files.read:dir"}), "dir", true); }),
              refused("files.write:dir", "'notes' doesn't declare 'files.write:dir', so it can't do this"));

    PickedFiles picked;
    // The pick is recorded under the app's name. The subject checked below declares and is granted
    // nothing, so the pick alone lets a file through.
    picked.grant("notes", {"/home/me/a.txt"}, QDateTime::currentDateTime());
    const QString sentence = "'files' holds only files you dropped on 'notes' or picked for it";
    // An entry may be a path or an object with a "path"; one with just a name can't be matched to
    // a pick. An empty list passes, a value that isn't a list is refused, and one path that wasn't
    // picked refuses the whole list, even next to one that was.
    const struct {
        const char* files;
        bool passes;
    } cases[] = {
        {"[]", true},
        {R"(["/home/me/a.txt"])", true},
        {R"([{"path": "/home/me/a.txt", "name": "a.txt"}])", true},
        {R"([{"name": "a.txt"}])", false},
        {"5", false},
        {R"(["/home/me/a.txt", "/etc/passwd"])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files);
        EXPECT_EQ(refusal([&] { Grants::checkPicked(subject({}, {}), json(c.files), picked); }),
                  c.passes ? Refusal() : refused("files", sentence));
    }
}

} // namespace
} // namespace merrowby
