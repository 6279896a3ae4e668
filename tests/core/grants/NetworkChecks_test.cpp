#include "core/grants/Binaries.h"
#include "core/grants/Grants.h"
#include "core/network/Secrets.h"
#include "tests/core/TestJson.h"
#include "tests/core/TestText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace merrowby {

namespace {

using TestJson::json;
using Refusal = std::optional<std::pair<QString, QString>>;

Refusal refusal(const std::function<void()>& call)
{
    try {
        call();
    } catch (const GrantDenied& denied) {
        return std::make_pair(denied.permission, denied.reason());
    }
    return std::nullopt;
}

Refusal refused(const QString& permission, const QString& reason)
{
    return std::make_pair(permission, reason);
}

GrantSubject subject(const QStringList& declared, const QStringList& granted)
{
    return GrantSubject(QStringLiteral("notes"), declared, granted, std::nullopt, Origin::user());
}

TEST(NetworkChecks, Links)
{
    const GrantSubject app = subject({"open:url"}, {"open:url"});
    const auto notALink = [](const QString& text) {
        return refused("open:url", "'" + text
                                       + "' isn't a web or mail link (https://, http:// or mailto:), so it "
                                         "can't be opened");
    };
    EXPECT_EQ(Grants::checkOpen(app, "  https://example.com/a\t"), QUrl("https://example.com/a"));
    EXPECT_EQ(Grants::checkOpen(app, "mailto:ann@example.com"), QUrl("mailto:ann@example.com"));
    EXPECT_EQ(Grants::checkOpen(app, "HTTP://example.com"), QUrl("http://example.com"));
    const struct {
        const char* text;
        const char* quoted; // nullptr: quoted as given
    } links[] = {
        {"ftp://example.com", nullptr},
        {"https://ann@example.com", nullptr},
        {"https:///a", nullptr},
        {"example.com", nullptr},
        {"", nullptr},
        // A password written into the address is never repeated.
        {"https://ann:pw@example.com", "https://ann:••••@example.com"},
        {" ftp://:s3cr:et@example.com/a@b", " ftp://:••••@example.com/a@b"},
    };
    for (const auto& c : links) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(refusal([&] { Grants::checkOpen(app, c.text); }),
                  notALink(QString::fromUtf8(c.quoted ? c.quoted : c.text)));
    }
    EXPECT_EQ(refusal([&] { Grants::checkOpen(subject({}, {}), "https://example.com"); }),
              refused("open:url", "'notes' doesn't declare 'open:url', so it can't do this"));
}

TEST(NetworkChecks, Fetches)
{
    GrantSubject app = subject({"net:api.example.com", "net:$settings.server", "net:other.example"},
                               {"net:api.example.com", "net:$settings.server"});
    const QString empty = "The address to fetch is empty. If 'notes' asks for one in its settings, enter it there";
    const auto notPlain = [](const QString& text) {
        return refused("net:?", "'" + text + "' isn't an http(s) URL with a plain host");
    };
    // The setting has no value yet: an address without "://" is the empty one.
    EXPECT_EQ(refusal([&] { Grants::checkFetch(app, " \t"); }), refused("net:?", empty));
    EXPECT_EQ(refusal([&] { Grants::checkFetch(app, "/feed.json"); }), refused("net:?", empty));
    app.settings.insert("server", "https://home.example.net:8443/base");
    EXPECT_EQ(refusal([&] { Grants::checkFetch(app, "/feed.json"); }), notPlain("/feed.json"));

    EXPECT_EQ(Grants::checkFetch(app, "http://API.Example.com/x"), QUrl("http://api.example.com/x"));
    EXPECT_EQ(Grants::checkFetch(app, "https://home.example.net:8443/other?q=1"),
              QUrl("https://home.example.net:8443/other?q=1"));
    for (const char* text : {"https://api.example.com\\@evil.example/", "https://ann@api.example.com/",
                             "ftp://api.example.com/", "https:///path"})
        EXPECT_EQ(refusal([&] { Grants::checkFetch(app, text); }), notPlain(text)) << text;
    EXPECT_EQ(refusal([&] { Grants::checkFetch(app, "https://ann:hunter2@api.example.com/?q=1"); }),
              notPlain("https://ann:••••@api.example.com/?q=1"));
    EXPECT_EQ(refusal([&] { Grants::checkFetch(app, "https://home.example.net/other"); }),
              refused("net:home.example.net", "'notes' doesn't declare 'net:home.example.net', so it can't do this"));
    EXPECT_EQ(refusal([&] { Grants::checkFetch(app, "https://other.example/"); }),
              refused("net:other.example", "You haven't allowed 'notes' to connect to other.example"));
}

TEST(NetworkChecks, SignIns)
{
    GrantSubject app = subject({}, {});
    app.oauth.insert("google", SignInProvider{"Google", {"oauth2.googleapis.com", "www.googleapis.com"}});
    EXPECT_EQ(Grants::checkOAuth(app, "google", QUrl("https://www.googleapis.com/x")).name, "Google");
    const QString only = "Google sign-ins are sent only to oauth2.googleapis.com, www.googleapis.com over https, not ";
    EXPECT_EQ(refusal([&] { Grants::checkOAuth(app, "google", QUrl("http://www.googleapis.com/x")); }),
              refused("oauth:google", only + "www.googleapis.com"));
    EXPECT_EQ(refusal([&] { Grants::checkOAuth(app, "google", QUrl("https://evil.example/")); }),
              refused("oauth:google", only + "evil.example"));
    EXPECT_EQ(refusal([&] { Grants::checkOAuth(app, "google", QUrl("mailto:x")); }),
              refused("oauth:google", only + "this URL"));
    EXPECT_EQ(refusal([&] { Grants::checkOAuth(app, "github", QUrl("https://github.com")); }),
              refused("oauth:github", "'notes' has no sign-in 'github' set up (its \"oauth\" block, or the setting "
                                      "its client_id comes from)"));
}

TEST(NetworkChecks, ConnectionKeys)
{
    const Secrets secrets = Secrets::memory(
        {{"weather", "wk-1"}, {"team", R"({"X-Team": "t1"})"}, {"broken", "[1]"}, {"picked-one", "pk-2"}});
    GrantSubject app = subject({}, {});
    app.secrets =
        SecretReader{secrets.read, [&](const QString& name) { return name == "unreadable" || secrets.exists(name); }};
    app.connections = {"weather", "team", "broken", "unreadable", "nokey"};
    app.connectionInfo = *json(R"({"weather": {"kind": "api_key", "query": "key", "host": "API.Weather.example"},
                                   "team": {"kind": "headers"}, "broken": {"kind": "headers"}, "nokey": {},
                                   "unreadable": {}, "picked-one": {"kind": "basic"}})")
                              .objectValue();

    const Grants::Auth weather = Grants::checkAuth(app, "weather", QUrl("https://api.weather.example/v1"), false);
    EXPECT_TRUE(weather.headers.isEmpty());
    EXPECT_EQ(weather.query, std::make_pair(QStringLiteral("key"), QStringLiteral("wk-1")));
    EXPECT_EQ(weather.secret, "wk-1");
    // No host in the record: no host limit; a local host may be reached over plain http.
    EXPECT_EQ(Grants::checkAuth(app, "team", QUrl("http://printer.local/"), false).headers,
              (QMap<QString, QString>{{"X-Team", "t1"}}));
    EXPECT_EQ(Grants::checkAuth(app, "picked-one", QUrl("https://x.example"), true).headers.value("Authorization"),
              "Basic cGstMg==");

    const struct {
        const char* name;
        const char* url;
        bool picked;
        Refusal expected;
    } cases[] = {
        {"weather", "https://evil.example/", false,
         refused("connection:weather", "Connection 'weather' is for API.Weather.example, not evil.example, so its key "
                                       "isn't sent there")},
        {"weather", "mailto:x", false,
         refused("connection:weather",
                 "Connection 'weather' is for API.Weather.example, not this host, so its key isn't sent there")},
        {"team", "http://api.example.com/", false,
         refused("connection:team", "Connection 'team' is sent only over https (or plain http to a local host), so "
                                    "its key isn't sent to http://api.example.com")},
        {"team", "http://127.0.0.1:8080/", false,
         refused("connection:team", "Connection 'team' is sent only over https (or plain http to a local host), so "
                                    "its key isn't sent to http://127.0.0.1:8080")},
        {"broken", "https://x.example", false,
         refused("connection:broken", "Connection 'broken' is of kind headers, but its value isn't a JSON object of "
                                      "headers. Save it again in Settings › Connections")},
        {"picked-one", "https://x.example", false,
         refused("connection:picked-one", "You haven't allowed 'notes' to use your connection 'picked-one'")},
        {"Picked One", "https://x.example", true,
         refused("connection", "Pick a connection for 'notes' in its ⋯ › Settings… first")},
        {"unsaved", "https://x.example", false,
         refused("connection:unsaved", "Connection 'unsaved' has no saved details, so its key isn't sent anywhere. Add "
                                       "it again in Settings › Connections")},
        {"nokey", "https://x.example", false,
         refused("connection:nokey",
                 "Connection 'nokey' has no key on this computer yet: open the app's ⋯ › Settings… and "
                 "add it there")},
        {"unreadable", "https://x.example", false,
         refused("connection:unreadable",
                 "The keyring didn't let Merrowby read the key for 'unreadable' (it was saved by an older Merrowby "
                 "build, or the keyring prompt was declined). Open the app's ⋯ › Settings…, choose Add New… with the "
                 "name 'unreadable' and paste the key again")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" ") + c.url);
        EXPECT_EQ(refusal([&] { Grants::checkAuth(app, c.name, QUrl(c.url), c.picked); }), c.expected);
    }

    // Changed outside the program: refused before anything else is looked at.
    app.connectionInfoTrusted = false;
    EXPECT_EQ(refusal([&] { Grants::checkAuth(app, "Not A Name", QUrl("ftp://x"), true); }),
              refused("connection:Not A Name", "Your connections were changed outside Merrowby, so 'Not A Name' isn't "
                                               "sent anywhere. Open Settings › Connections and press Review…"));
}

TEST(NetworkChecks, Uploads)
{
    const Secrets secrets = Secrets::memory({{"bucket-keys", R"({"access_key_id": "AK", "secret_access_key": "SK"})"},
                                             {"half", R"({"access_key_id": "AK"})"}});
    GrantSubject app = subject({"files.write:backup"}, {"files.write:backup"});
    app.secrets = SecretReader{secrets.read, secrets.exists};
    const S3Target target =
        S3Target::make("bucket-keys", "Photos", "", std::nullopt, QUrl("https://s3.eu.example.com"), "", false);
    EXPECT_EQ(Grants::checkUpload(app, "backup", target, QUrl("https://photos.s3.eu.example.com/a.jpg")),
              (SigV4::Credentials{"AK", "SK", "auto", "s3"}));
    EXPECT_EQ(Grants::checkUpload(app, "backup",
                                  S3Target::make("bucket-keys", "b", "", std::nullopt, target.endpoint, "eu-1", false),
                                  QUrl("https://s3.eu.example.com/b/a.jpg"))
                  .region,
              "eu-1");
    for (const char* url : {"http://photos.s3.eu.example.com/a", "https://evil.example/a",
                            "https://me@s3.eu.example.com/a", "https://other.s3.eu.example.com/a"})
        EXPECT_EQ(refusal([&] { Grants::checkUpload(app, "backup", target, QUrl(url)); }),
                  refused("files.write:backup",
                          "The upload URL " + QUrl(url).host() + " isn't the connection's endpoint s3.eu.example.com"))
            << url;
    EXPECT_EQ(
        refusal([&] {
            Grants::checkUpload(app, "backup",
                                S3Target::make("half", "b", "", std::nullopt, target.endpoint, "", false),
                                QUrl("https://s3.eu.example.com/b"));
        }),
        refused("files.write:backup",
                "The bucket connection 'half' has no keys on this computer: add them in the app's ⋯ › Settings…"));
}

TEST(NetworkChecks, PinnedPrograms)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tool = dir.filePath("tool");
    QFile::copy("/usr/bin/find", tool);
    ::chmod(QFile::encodeName(tool).constData(), 0755);
    GrantSubject app = subject({"cli:tool", "cli:gone"}, {"cli:tool", "cli:gone"});
    const std::optional<PinnedBinary> pin = Binaries::pin("tool", {dir.path()});
    ASSERT_TRUE(pin);
    app.binaries.insert("tool", *pin);

    EXPECT_EQ(Grants::checkCLI(app, "tool", {"-name", std::nullopt}), QUrl::fromLocalFile(tool));
    EXPECT_EQ(refusal([&] { Grants::checkCLI(app, "gone", {}); }),
              refused("cli:gone", "'gone' wasn't installed when you approved 'notes'. Install it, then add the app "
                                  "again so its path can be checked"));
    const Refusal moved = refused("cli:tool", "'tool' at " + tool
                                                  + " has moved or changed owner since you approved 'notes'. Add the "
                                                    "app again to approve the new one");
    ::chmod(QFile::encodeName(tool).constData(), 0644);
    EXPECT_EQ(refusal([&] { Grants::checkCLI(app, "tool", {}); }), moved);
    ::chmod(QFile::encodeName(tool).constData(), 0755);
    if (::geteuid() == 0) {
        // Replaced by a file of another owner.
        ASSERT_EQ(::chown(QFile::encodeName(tool).constData(), pin->owner + 4242, gid_t(-1)), 0);
        EXPECT_EQ(refusal([&] { Grants::checkCLI(app, "tool", {}); }), moved);
    }
    EXPECT_EQ(refusal([&] { Grants::checkCLI(subject({"cli:tool"}, {}), "tool", {}); }),
              refused("cli:tool", "You haven't allowed 'notes' to run `tool` (any command)"));
}

TEST(NetworkChecks, ScriptFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString script = dir.filePath("sync.sh");
    const QByteArray bytes = "#!/bin/sh\necho hi\n";
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    GrantSubject app = subject({}, {});
    const QString changed = "Script changed since you approved it: 'sync.sh' isn't the version you approved. Open the "
                            "app's card and press Review…";
    EXPECT_EQ(refusal([&] { Grants::checkScriptFile(app, "sync.sh", script); }), refused("script:sync.sh", changed));
    app.files.insert("scripts/sync.sh", QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(refusal([&] { Grants::checkScriptFile(app, "sync.sh", script); }), std::nullopt);

    const QString missing = "Script 'sync.sh' is missing from the app's scripts/ folder";
    const QString big = dir.filePath("big.sh");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1048577, 'x'));
    }
    const QString link = dir.filePath("link.sh");
    ASSERT_TRUE(QFile::link(script, link));
    for (const QString& path : {big, link, dir.filePath("none.sh"), dir.path()})
        EXPECT_EQ(refusal([&] { Grants::checkScriptFile(app, "sync.sh", path); }), refused("script:sync.sh", missing))
            << path.toStdString();

    // The runtime tells a changed script from the other refusals by its code.
    auto code = [&](const QString& path) {
        try {
            Grants::checkScriptFile(app, "sync.sh", path);
        } catch (const GrantDenied& denied) {
            return denied.code;
        }
        return ErrorCode::None;
    };
    EXPECT_EQ(code(dir.filePath("none.sh")), ErrorCode::None);
    app.files.insert("scripts/sync.sh", "0000");
    EXPECT_EQ(code(script), ErrorCode::ScriptChanged);
}

} // namespace
} // namespace merrowby
