#include "core/sources/Sources.h"
#include "core/store/FileOps.h"
#include "core/system/ClipboardRead.h"
#include "tests/core/TestJson.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace merrowby {

namespace {

using TestJson::json;

const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000500, QTimeZone::utc());

Scope scopeOf(JSONObject roots)
{
    return Scope(std::move(roots), QLocale::c(), QTimeZone::utc(), now);
}

ClipboardSnapshot copy(qint64 change, std::optional<QString> text, std::optional<QByteArray> image = std::nullopt,
                       QStringList files = {})
{
    ClipboardSnapshot snapshot;
    snapshot.change = change;
    snapshot.text = std::move(text);
    snapshot.image = std::move(image);
    snapshot.files = std::move(files);
    return snapshot;
}

unsigned modeOf(const QString& path)
{
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

} // namespace

TEST(ClipboardReadTest, AskedKinds)
{
    struct Case {
        std::optional<JSONValue> value;
        QStringList kinds;
    } cases[] = {
        {std::nullopt, {"text", "image", "files"}},    {json("{}"), {"text", "image", "files"}},
        {json("[]"), {"text", "image", "files"}},      {json("[1, null]"), {"text", "image", "files"}},
        {json("true"), {"text", "image", "files"}},    {json(R"(["image", "text"])"), {"text", "image"}},
        {json(R"(["files", 3, "sound"])"), {"files"}}, {json(R"(["sound"])"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value->encoded().toStdString() : "none");
        EXPECT_EQ(ClipboardRead::asked(c.value), c.kinds);
    }
}

TEST(ClipboardReadTest, IgnoredListsAndTheirMatch)
{
    const Scope scope = scopeOf(JSONObject{{"skip", json(R"(["org.one", {"id": "org.two"}])")}, {"text", "org.x"}});
    struct Case {
        const char* source;
        QStringList ids;
    } cases[] = {
        {R"({"clipboard": true})", {}},
        {R"({"ignore": ["", {"id": "org.pick"}, 4, {"name": "x"}, "org.plain"]})", {"org.pick", "org.plain"}},
        {R"({"ignore": "$skip"})", {"org.one", "org.two"}},
        {R"({"ignore": "$text"})", {}},
        {R"({"ignore": "$bad("})", {}},
        {R"({"ignore": {"id": "org.x"}})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(ClipboardRead::ignored(json(c.source), scope), c.ids);
    }

    JSONArray many;
    for (int i = 0; i < 250; ++i)
        many.push_back(QStringLiteral("org.app%1").arg(i));
    const QStringList kept = ClipboardRead::ignored(JSONValue{{"ignore", many}}, scope);
    ASSERT_EQ(kept.size(), ClipboardRead::maxIgnored);
    EXPECT_EQ(kept.last(), "org.app199");

    EXPECT_TRUE(ClipboardRead::isIgnored(QStringLiteral("ORG.One"), {"org.one"}));
    EXPECT_FALSE(ClipboardRead::isIgnored(std::nullopt, {"org.one"}));
    EXPECT_FALSE(ClipboardRead::isIgnored(QStringLiteral("org.one"), {}));
}

TEST(ClipboardReadTest, PrivateCopies)
{
    EXPECT_TRUE(ClipboardRead::isPrivate({"text/plain", "org.nspasteboard.TransientType"}, std::nullopt));
    EXPECT_TRUE(ClipboardRead::isPrivate({}, QStringLiteral("COM.BITWARDEN.DESKTOP")));
    EXPECT_TRUE(ClipboardRead::isPrivate({"text/plain"}, QStringLiteral("KeePassXC")));
    EXPECT_FALSE(
        ClipboardRead::isPrivate({"text/plain", "org.nspasteboard.transienttype"}, QStringLiteral("org.editor")));
    EXPECT_FALSE(ClipboardRead::isPrivate({}, std::nullopt));
    EXPECT_EQ(ClipboardRead::privateTypes().size(), 5);

    EXPECT_TRUE(ClipboardRead::isSecretHint("secret"));
    EXPECT_TRUE(ClipboardRead::isSecretHint("secret\n"));
    EXPECT_FALSE(ClipboardRead::isSecretHint("public"));
    EXPECT_FALSE(ClipboardRead::isSecretHint(""));
}

TEST(ClipboardReadTest, ValueOfTextsFilesAndHiddenCopies)
{
    ClipboardSnapshot hidden = copy(7, QStringLiteral("pw"), QByteArray("png"), {"/etc/hosts"});
    hidden.from = QStringLiteral("Vault");
    hidden.fromID = QStringLiteral("org.vault");
    hidden.hidden = true;
    EXPECT_EQ(ClipboardRead::value(hidden, std::nullopt, now), json(R"({
        "change": 7, "kind": "hidden", "text": null, "image": null, "files": [],
        "from": "Vault", "from_id": "org.vault", "at": 1700000001})"));

    const ClipboardSnapshot both = copy(8, QStringLiteral("note"), std::nullopt, {"/etc/hosts"});
    const JSONValue value = ClipboardRead::value(both, std::nullopt, now);
    EXPECT_EQ(value["kind"], JSONValue("files"));
    EXPECT_EQ(value["text"], JSONValue("note"));
    ASSERT_EQ(value["files"].arrayValue()->size(), 1u);
    EXPECT_EQ(value["files"].arrayValue()->front()["name"], JSONValue("hosts"));
    EXPECT_EQ(value["from"], JSONValue());

    const ClipboardSnapshot empty = copy(9, QString());
    EXPECT_EQ(ClipboardRead::value(empty, std::nullopt, now)["kind"], JSONValue("empty"));

    // Characters are whole graphemes: a flag is one of them.
    const QString flag = QStringLiteral("🇳🇴");
    for (int length : {ClipboardRead::maxText, ClipboardRead::maxText + 1}) {
        SCOPED_TRACE(length);
        const ClipboardSnapshot long_ = copy(1, flag.repeated(length));
        const JSONValue read = ClipboardRead::value(long_, std::nullopt, now);
        EXPECT_EQ(read["text"].stringValue()->size(), flag.size() * ClipboardRead::maxText);
        EXPECT_EQ(read.member("truncated") != nullptr, length > ClipboardRead::maxText);
        EXPECT_EQ(read["kind"], JSONValue("text"));
    }
}

TEST(ClipboardReadTest, PicturesAreSavedPrivatelyAndOldOnesCleared)
{
    QTemporaryDir temp;
    const QString folder = temp.path() + QStringLiteral("/tmp/app");
    ClipboardSnapshot picture = copy(3, QString(), QByteArray(ClipboardRead::maxImageBytes, 'x'));

    // Without a folder nothing is saved and nothing said.
    EXPECT_EQ(ClipboardRead::value(picture, std::nullopt, now)["kind"], JSONValue("empty"));

    const JSONValue saved = ClipboardRead::value(picture, folder, now);
    EXPECT_EQ(saved["kind"], JSONValue("image"));
    const QString path = *saved["image"].stringValue();
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith("clip-"));
    EXPECT_TRUE(path.endsWith(".png"));
    EXPECT_EQ(QFileInfo(path).size(), ClipboardRead::maxImageBytes);
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(temp.path() + QStringLiteral("/tmp")), 0700u);

    // A day later the next picture clears the first; one byte past the limit saves nothing.
    const QDateTime later = now.addSecs(86401 + 60);
    QFile first(path);
    ASSERT_TRUE(first.open(QIODevice::ReadWrite));
    ASSERT_TRUE(first.setFileTime(now.addSecs(-10), QFileDevice::FileModificationTime));
    first.close();
    picture.image->append('x');
    EXPECT_EQ(ClipboardRead::value(picture, folder, later)["image"], JSONValue());
    EXPECT_TRUE(QFileInfo::exists(path));
    picture.image = QByteArray("small");
    const JSONValue next = ClipboardRead::value(picture, folder, later);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    EXPECT_NE(next["image"], saved["image"]);

    // A folder that can't be made fails with the reason.
    QFile blocker(temp.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(ClipboardRead::value(picture, temp.path() + QStringLiteral("/file/sub"), now), CapabilityFailure);
    ASSERT_TRUE(QFile::link(folder, temp.path() + QStringLiteral("/link")));
    EXPECT_THROW(ClipboardRead::value(picture, temp.path() + QStringLiteral("/link"), now), CapabilityFailure);
}

TEST(ClipboardReadTest, SourceLibraryScreensCopiedFiles)
{
    QTemporaryDir temp;
    const QString kept = temp.path() + QStringLiteral("/kept");
    QDir().mkpath(kept);
    QFile secret(kept + QStringLiteral("/key"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.close();
    const SourceServices::Clipboard library = Sources::clipboardServices({kept});
    ASSERT_TRUE(library.complete());
    EXPECT_EQ(library.screen({"/etc/hosts", kept + QStringLiteral("/key"), "/etc/hosts"}, 100),
              QStringList{"/etc/hosts"});
    EXPECT_EQ(library.asked(json(R"(["files"])")), QStringList{"files"});
}

} // namespace merrowby
