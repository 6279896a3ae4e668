#include "core/permissions/Permission.h"

#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

namespace merrowby {

namespace {

using Kind = Permission::Kind;

struct Written {
    const char* text;
    Kind kind;
};

// Every plain word with its case.
const Written plainWords[] = {
    {"screen.capture", Kind::ScreenCapture},
    {"vision.ocr", Kind::VisionOCR},
    {"clipboard.write", Kind::ClipboardWrite},
    {"clipboard.read", Kind::ClipboardRead},
    {"notify", Kind::Notify},
    {"open:url", Kind::OpenURL},
    {"mic.record", Kind::MicRecord},
    {"speech.transcribe", Kind::SpeechTranscribe},
    {"camera", Kind::Camera},
    {"share", Kind::Share},
    {"screen.record", Kind::ScreenRecord},
    {"screen.record.remote", Kind::ScreenRecordRemote},
    {"displays.read", Kind::DisplaysRead},
    {"windows.read", Kind::WindowsRead},
    {"audio.read", Kind::AudioRead},
    {"audio.control", Kind::AudioControl},
    {"wifi.read", Kind::WifiRead},
    {"wifi.control", Kind::WifiControl},
    {"bluetooth.read", Kind::BluetoothRead},
    {"bluetooth.control", Kind::BluetoothControl},
    {"network.read", Kind::NetworkRead},
    {"power.read", Kind::PowerRead},
    {"power.control", Kind::PowerControl},
    {"usage.read", Kind::UsageRead},
    {"wallpaper.control", Kind::WallpaperControl},
    {"media.read", Kind::MediaRead},
    {"media.control", Kind::MediaControl},
    {"location", Kind::Location},
    {"speak", Kind::Speak},
    {"calendar.read", Kind::CalendarRead},
    {"reminders.read", Kind::RemindersRead},
    {"reminders.write", Kind::RemindersWrite},
    {"ai.generate", Kind::AiGenerate},
    {"translate", Kind::Translate},
    {"activity", Kind::Activity},
    {"activity.apps", Kind::ActivityApps},
};

Permission parsed(const char* text)
{
    std::optional<Permission> p = Permission::parse(QString::fromUtf8(text));
    EXPECT_TRUE(p) << text;
    return p.value_or(Permission(Kind::Notify));
}

TEST(PermissionTest, EveryTextRoundTrips)
{
    std::vector<Written> texts(std::begin(plainWords), std::end(plainWords));
    const Written payloads[] = {
        {"cli:git", Kind::Cli},
        {"cli:git status -s", Kind::Cli},
        {"cli:python3.11", Kind::Cli},
        {"cli:_tool --flag=a,b", Kind::Cli},
        {"script:sync", Kind::Script},
        {"net:api.example.com", Kind::Net},
        {"net:192.168.0.1", Kind::Net},
        {"net:localhost", Kind::Net},
        {"net:$settings.site", Kind::NetSetting},
        {"net:$settings._base-url2", Kind::NetSetting},
        {"files.write:out", Kind::FilesWrite},
        {"files.write:my folder", Kind::FilesWrite},
        {"files.read:photos", Kind::FilesRead},
        {"inbox:log", Kind::Inbox},
        {"listen:1024", Kind::Listen},
        {"listen:8080", Kind::Listen},
        {"listen:65535", Kind::Listen},
        {"send:log", Kind::Send},
        {"send:other-app/inbox", Kind::Send},
        {"send:*/inbox", Kind::Send},
        {"uses:gh", Kind::Uses},
        {"uses:git-ssh", Kind::Uses},
        {"shortcuts.run:Log water", Kind::Shortcut},
        {"shortcuts.run:Café ☕", Kind::Shortcut},
    };
    texts.insert(texts.end(), std::begin(payloads), std::end(payloads));

    for (const Written& w : texts) {
        SCOPED_TRACE(w.text);
        const QString text = QString::fromUtf8(w.text);
        const std::optional<Permission> p = Permission::parse(text);
        EXPECT_TRUE(p) << w.text;
        if (!p)
            continue;
        EXPECT_EQ(p->kind, w.kind) << w.text;
        EXPECT_EQ(p->string(), text);
        EXPECT_EQ(Permission::parse(p->string()), p) << w.text;
    }
}

TEST(PermissionTest, PlainWordsAreDistinctCases)
{
    std::set<Kind> kinds;
    for (const Written& w : plainWords) {
        kinds.insert(w.kind);
        EXPECT_EQ(Permission(w.kind).string(), QString::fromUtf8(w.text));
    }
    EXPECT_EQ(kinds.size(), 36u);
    EXPECT_EQ(int(*kinds.begin()), Permission::kindCount - 36);
}

TEST(PermissionTest, ParsedPayloads)
{
    const Permission cli = parsed("cli:git   status  -s");
    EXPECT_EQ(cli.value, QStringLiteral("git"));
    EXPECT_EQ(cli.args, (QStringList{"status", "-s"}));
    EXPECT_EQ(cli.string(), QStringLiteral("cli:git status -s"));
    EXPECT_EQ(parsed("cli:  git "), Permission::cli(QStringLiteral("git")));

    const Permission host = parsed("net:API.Example.COM");
    EXPECT_EQ(host.value, QStringLiteral("api.example.com"));
    EXPECT_EQ(host.string(), QStringLiteral("net:api.example.com"));

    EXPECT_EQ(parsed("net:$settings.site"), Permission::netSetting(QStringLiteral("site")));
    EXPECT_EQ(parsed("files.write: a b "), Permission::filesWrite(QStringLiteral(" a b ")));
    EXPECT_EQ(parsed("listen:8080").port, 8080);
    EXPECT_EQ(parsed("send:notes/log").value, QStringLiteral("notes/log"));
    // A tab is not a blank: it stays inside the name.
    EXPECT_EQ(parsed("inbox:a\tb").value, QStringLiteral("a\tb"));
}

TEST(PermissionTest, RefusedTexts)
{
    const char* texts[] = {
        "",
        "Camera",
        "camera ",
        " camera",
        "notify:x",
        "clipboard",
        "screen",
        "shortcut.run:x",
        // net
        "net:",
        "net:example.com:8080",
        "net:*.example.com",
        "net:https://example.com",
        "net:example.com.",
        "net:.example.com",
        "net:a..b",
        "net:-a.com",
        "net:a-.com",
        "net:exämple.com",
        "net:$settings.",
        "net:$settings.my key",
        "net:$settings.1st",
        "net:$settings.a.b",
        // cli: a tab is not a blank, so it is part of the binary name
        "cli:",
        "cli:   ",
        "cli:/usr/bin/git",
        "cli:./git",
        "cli:-x",
        "cli:.hidden",
        "cli:git\tstatus",
        // script, inbox, files
        "script:",
        "script:a b",
        "inbox:",
        "inbox:a b",
        "files.write:",
        "files.read:",
        // listen
        "listen:",
        "listen:80",
        "listen:1023",
        "listen:65536",
        "listen:08080",
        "listen:+8080",
        "listen:-8080",
        "listen: 8080",
        "listen:8080 ",
        "listen:8080x",
        "listen:99999999999999999999",
        // send
        "send:",
        "send:a b",
        "send:Other/inbox",
        "send:ab/inbox",
        "send:notes/",
        "send:/inbox",
        "send:notes/in/box",
        "send:-notes/log",
        "send:**/log",
        // uses
        "uses:",
        "uses:github",
        "uses:GH",
        "uses:gh ",
        // shortcuts
        "shortcuts.run:",
        "shortcuts.run: Morning",
        "shortcuts.run:Morning ",
        "shortcuts.run:$x",
        "shortcuts.run:-x",
        "shortcuts.run:a\nb",
    };
    for (const char* text : texts)
        EXPECT_FALSE(Permission::parse(QString::fromUtf8(text)).has_value()) << text;
}

TEST(PermissionTest, NameRules)
{
    struct Case {
        bool (*rule)(const QString&);
        const char* text;
        bool valid;
    };
    const QString longID(40, u'a');
    const Case cases[] = {
        {Permission::isAppID, "abc", true},       {Permission::isAppID, "my-app-2", true},
        {Permission::isAppID, "ab", false},       {Permission::isAppID, "My-app", false},
        {Permission::isAppID, "-app", false},     {Permission::isAppID, "app-", false},
        {Permission::isAppID, "my--app", false},  {Permission::isAppID, "my_app", false},
        {Permission::isAppTarget, "*", true},     {Permission::isAppTarget, "notes", true},
        {Permission::isAppTarget, "**", false},   {Permission::isAppTarget, "", false},
        {Permission::isHost, "a", true},          {Permission::isHost, "a-b.c0.D", true},
        {Permission::isHost, "", false},          {Permission::isHost, "a_b.com", false},
        {Permission::isHost, "a.com/", false},    {Permission::isBinaryName, "_x", true},
        {Permission::isBinaryName, "g++", true},  {Permission::isBinaryName, "7z", true},
        {Permission::isBinaryName, "", false},    {Permission::isBinaryName, "+x", false},
        {Permission::isBinaryName, "a/b", false}, {Permission::isBinaryName, "a b", false},
        {Permission::isSettingKey, "_", true},    {Permission::isSettingKey, "base_url-2", true},
        {Permission::isSettingKey, "2nd", false}, {Permission::isSettingKey, "-a", false},
        {Permission::isSettingKey, "a.b", false}, {Permission::isSettingKey, "a\n", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rule(QString::fromUtf8(c.text)), c.valid) << c.text;
    EXPECT_TRUE(Permission::isAppID(longID));
    EXPECT_FALSE(Permission::isAppID(longID + u'a'));
}

TEST(PermissionTest, Constants)
{
    const QStringList& patterns = Permission::patterns();
    ASSERT_EQ(patterns.size(), 48);
    EXPECT_EQ(patterns.front(), QString::fromUtf8("cli:<binary> [<arg>\u2026]"));
    EXPECT_EQ(patterns[14], QStringLiteral("send:<inbox>"));
    EXPECT_EQ(patterns[15], QStringLiteral("send:<app>/<inbox>"));
    EXPECT_EQ(patterns.back(), QStringLiteral("shortcuts.run:<name>"));
    // Every plain word is shown as itself.
    for (const Written& w : plainWords)
        EXPECT_TRUE(patterns.contains(QString::fromUtf8(w.text))) << w.text;
    EXPECT_EQ(Permission::signIns(), (QStringList{"gh", "git-ssh"}));
    EXPECT_FALSE(Permission::ports.contains(1023));
    EXPECT_TRUE(Permission::ports.contains(1024));
    EXPECT_TRUE(Permission::ports.contains(65535));
    EXPECT_FALSE(Permission::ports.contains(65536));
}

TEST(PermissionTest, SendBuilder)
{
    EXPECT_EQ(Permission::send(std::nullopt, QStringLiteral("log")).string(), QStringLiteral("send:log"));
    EXPECT_EQ(Permission::send(QStringLiteral("notes"), QStringLiteral("log")).string(),
              QStringLiteral("send:notes/log"));
}

TEST(PermissionTest, EqualityAndHash)
{
    EXPECT_NE(Permission::cli("git", {"status"}), Permission::cli("git"));
    EXPECT_NE(Permission::filesWrite("out"), Permission::filesRead("out"));
    EXPECT_NE(Permission::listen(8080), Permission::listen(8081));
    // Permission texts are a stored format: payloads compare exactly, so a composed and a
    // decomposed é are two names.
    const Permission composed = Permission::shortcut(QString::fromUtf8("Caf\u00e9"));
    const Permission decomposed = Permission::shortcut(QString::fromUtf8("Cafe\u0301"));
    EXPECT_NE(composed, decomposed);
    std::unordered_set<Permission> set{composed, Permission::shortcut(QString::fromUtf8("Caf\u00e9")),
                                       Permission(Kind::Camera)};
    EXPECT_EQ(set.size(), 2u);

    const PermissionNeed known = PermissionNeed::cli("git", {QStringLiteral("status")});
    const PermissionNeed unknown = PermissionNeed::cli("git", {std::nullopt});
    EXPECT_NE(known, unknown);
    EXPECT_EQ(known, PermissionNeed::cli("git", {QStringLiteral("status")}));
    EXPECT_EQ(known.hash(), PermissionNeed::cli("git", {QStringLiteral("status")}).hash());
    EXPECT_NE(PermissionNeed::exact(Permission(Kind::Camera)), PermissionNeed::exact(Permission(Kind::Share)));
}

TEST(PermissionsTest, Coverage)
{
    using Args = std::vector<std::optional<QString>>;
    struct Case {
        const char* declared;
        PermissionNeed need;
        bool covered;
    };
    const PermissionNeed gitStatusShort =
        PermissionNeed::cli("git", Args{QStringLiteral("status"), QStringLiteral("-s")});
    const Case cases[] = {
        {"cli:git", gitStatusShort, true},
        {"cli:git", PermissionNeed::cli("git"), true},
        {"cli:git", PermissionNeed::cli("git", Args{std::nullopt}), true},
        {"cli:git", PermissionNeed::cli("gh"), false},
        {"cli:git", PermissionNeed::cli("Git"), false},
        {"cli:git status", gitStatusShort, true},
        {"cli:git status", PermissionNeed::cli("git", Args{QStringLiteral("status")}), true},
        {"cli:git status", PermissionNeed::cli("git", Args{QStringLiteral("push")}), false},
        {"cli:git status", PermissionNeed::cli("git"), false},
        {"cli:git status", PermissionNeed::cli("git", Args{std::nullopt, QStringLiteral("-s")}), false},
        {"cli:git status -s", PermissionNeed::cli("git", Args{QStringLiteral("status")}), false},
        {"script:sync", PermissionNeed::cli("sync"), false},
        {"send:*/log", PermissionNeed::exact(Permission::send(QStringLiteral("notes"), "log")), true},
        {"send:*/log", PermissionNeed::exact(Permission::send(std::nullopt, "log")), false},
        {"send:*/log", PermissionNeed::exact(Permission::send(QStringLiteral("notes"), "logs")), false},
        {"send:notes/log", PermissionNeed::exact(Permission::send(QStringLiteral("notes"), "log")), true},
        {"send:notes/log", PermissionNeed::exact(Permission::send(QStringLiteral("other"), "log")), false},
        {"send:log", PermissionNeed::exact(Permission::send(std::nullopt, "log")), true},
        {"net:example.com", PermissionNeed::exact(Permission::net("Example.com")), true},
        {"net:example.com", PermissionNeed::exact(Permission::net("api.example.com")), false},
        {"screen.record", PermissionNeed::exact(Permission(Kind::ScreenRecordRemote)), false},
        {"files.write:out", PermissionNeed::exact(Permission::filesRead("out")), false},
        {"files.write:out", PermissionNeed::exact(Permission::filesWrite("out")), true},
        {"cli:git", PermissionNeed::exact(Permission::cli("git")), true},
        {"camera", PermissionNeed::exact(Permission(Kind::Camera)), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Permissions::covers(parsed(c.declared), c.need), c.covered)
            << c.declared << " for " << Permissions::suggestion(c.need).toStdString();

    const PermissionNeed camera = PermissionNeed::exact(Permission(Kind::Camera));
    EXPECT_FALSE(Permissions::covers(std::vector<Permission>{}, camera));
    EXPECT_TRUE(Permissions::covers({parsed("notify"), parsed("camera")}, camera));
    EXPECT_FALSE(Permissions::covers({parsed("notify"), parsed("share")}, camera));
}

TEST(PermissionsTest, Suggestion)
{
    using Args = std::vector<std::optional<QString>>;
    struct Case {
        PermissionNeed need;
        const char* text;
    };
    const Case cases[] = {
        {PermissionNeed::cli("git", Args{QStringLiteral("status"), QStringLiteral("-s")}), "cli:git status"},
        {PermissionNeed::cli("git", Args{QStringLiteral("--version")}), "cli:git"},
        {PermissionNeed::cli("git", Args{std::nullopt, QStringLiteral("x")}), "cli:git"},
        {PermissionNeed::cli("git", Args{QString()}), "cli:git"},
        {PermissionNeed::cli("git", Args{QStringLiteral("a b")}), "cli:git"},
        {PermissionNeed::cli("git"), "cli:git"},
        {PermissionNeed::exact(Permission::send(QStringLiteral("notes"), "log")), "send:notes/log"},
        {PermissionNeed::exact(Permission::listen(9000)), "listen:9000"},
        {PermissionNeed::exact(Permission(Kind::Camera)), "camera"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Permissions::suggestion(c.need), QString::fromUtf8(c.text));
}

} // namespace
} // namespace merrowby
