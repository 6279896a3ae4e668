// Reading bundles back: the zip form, the single-JSON form, a bare document and an unpacked app
// folder, each checked against its manifest, with the signature's state beside the result.

#include "core/store/AppFiles.h"
#include "core/store/Bundles.h"
#include "core/store/StorePaths_p.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>

namespace merrowby {

namespace {

const QString appPath = QStringLiteral("app.json");
const QString manifestPath = QStringLiteral("manifest.json");
const QString readmePath = QStringLiteral("README.md");
const QString iconPath = QStringLiteral("icon.png");

QString changedAfterExport(const QString& path)
{
    return path + QStringLiteral(" doesn't match the bundle's manifest: the bundle was changed after it was exported");
}

QString notThere()
{
    return QStringLiteral("The file isn't there");
}

JSONValue builtManifest(const JSONValue& app)
{
    const JSONValue* id = app.member(QStringLiteral("app"));
    return JSONValue{{QStringLiteral("format"), Bundles::format}, {QStringLiteral("app_id"), id ? *id : JSONValue()}};
}

bool carried(const QString& path)
{
    return path != iconPath && !AppFiles::pathProblem(path);
}

// The zip's files under the one folder that holds "manifest.json", when the root doesn't: the
// first such folder in name order wins, and everything outside it is dropped.
Bundles::Files underOneFolder(const Bundles::Files& files)
{
    if (files.contains(manifestPath))
        return files;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QStringList pieces = it.key().split(u'/', Qt::SkipEmptyParts);
        if (pieces.size() != 2 || pieces[1] != manifestPath || !it.key().endsWith(u'/' + manifestPath))
            continue;
        const QString prefix = it.key().chopped(manifestPath.size());
        Bundles::Files inside;
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            if (file.key().startsWith(prefix))
                inside.insert(file.key().mid(prefix.size()), file.value());
        return inside;
    }
    return files;
}

} // namespace

Result<Bundles::Contents> Bundles::verify(const Files& files)
{
    const auto manifest = files.contains(manifestPath) ? JSONValue::parse(files[manifestPath]) : std::nullopt;
    if (!manifest)
        return failed(QStringLiteral("This file isn't a Merrowby app: it has no manifest.json"));
    const JSONValue* formatMember = manifest->member(QStringLiteral("format"));
    const auto formatNumber = formatMember ? formatMember->intValue() : std::nullopt;
    if (!formatNumber || *formatNumber < 1 || *formatNumber > format)
        return failed(QStringLiteral("This .quillet is format ")
                      + (formatMember ? formatMember->plainText() : QStringLiteral("?"))
                      + QStringLiteral("; this Merrowby reads formats 1\u2013") + QString::number(format));
    const auto app = files.contains(appPath) ? JSONValue::parse(files[appPath]) : std::nullopt;
    if (!app)
        return failed(QStringLiteral("This .quillet has no readable app.json"));
    const JSONValue* manifestID = manifest->member(QStringLiteral("app_id"));
    const JSONValue* appID = app->member(QStringLiteral("app"));
    if (bool(manifestID) != bool(appID) || (manifestID && !(*manifestID == *appID)))
        return failed(QStringLiteral("The manifest's app_id doesn't match app.json"));

    Contents contents;
    QMap<QString, QString> hashes;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString& path = it.key();
        const bool named = path == appPath || path == iconPath || path == readmePath;
        const bool isCarried = carried(path);
        if (!named && !isCarried)
            continue;
        hashes.insert(path, AppFiles::sha256(it.value()));
        if (isCarried)
            contents.files.insert(path, it.value());
    }
    if (*formatNumber == 2) {
        const JSONValue listed = (*manifest)["files"];
        for (auto it = hashes.cbegin(); it != hashes.cend(); ++it)
            if (listed[it.key()].stringValue() != it.value())
                return failed(changedAfterExport(it.key()));
    }
    contents.signature = Signatures::check(*manifest, hashes, Signatures::trusted());
    contents.manifest = *manifest;
    contents.app = *app;
    contents.appData = files[appPath];
    if (files.contains(iconPath))
        contents.icon = files[iconPath];
    if (files.contains(readmePath))
        contents.readme = QString::fromUtf8(files[readmePath]);
    return contents;
}

Result<Bundles::Contents> Bundles::readJSON(const QByteArray& bytes)
{
    const auto document = JSONValue::parse(bytes);
    if (!document)
        return failed(QStringLiteral("This file isn't valid JSON"));
    const JSONValue* marker = document->member(QStringLiteral("quillet"));
    if (!marker) {
        if (!(*document)["app"].isString())
            return failed(QStringLiteral("This JSON isn't a Merrowby app: it has no \"app\" id"));
        Contents contents;
        contents.manifest = builtManifest(*document);
        contents.app = *document;
        contents.appData = bytes;
        return contents;
    }
    const auto appJSON = (*document)["app_json"].stringValue();
    const auto formatNumber = marker->intValue();
    if (!formatNumber || *formatNumber != format)
        return failed(QStringLiteral("This .quillet.json is format ") + marker->plainText()
                      + QStringLiteral("; this Merrowby reads format ") + QString::number(format));
    std::optional<JSONValue> app = appJSON ? JSONValue::parse(appJSON->toUtf8()) : std::nullopt;
    if (!app)
        app = (*document)["app"];
    if (!(*app)["app"].isString())
        return failed(QStringLiteral("This .quillet.json holds no app with an \"app\" id"));

    Contents contents;
    if (const JSONObject* files = (*document)["files"].objectValue()) {
        for (const auto& member : *files) {
            const QString& path = member.key;
            std::optional<QByteArray> data;
            if (const auto text = member.value.stringValue())
                data = text->toUtf8();
            else if (const auto base64 = member.value["base64"].stringValue()) {
                auto decoded =
                    QByteArray::fromBase64Encoding(base64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (decoded)
                    data = *decoded;
            }
            if (!data || AppFiles::pathProblem(path) || data->size() > maxEntry)
                return failed(QStringLiteral("files.") + path + QStringLiteral(" isn't a valid file"));
            if (path == iconPath)
                contents.icon = *data;
            else
                contents.files.insert(path, *data);
        }
    }
    const JSONValue* given = document->member(QStringLiteral("manifest"));
    const JSONValue manifest = given ? *given : builtManifest(*app);
    if (const JSONObject* listed = manifest["files"].objectValue()) {
        for (auto it = contents.files.cbegin(); it != contents.files.cend(); ++it) {
            const JSONValue* hash = listed->find(it.key());
            if (hash && hash->isString() && *hash->stringValue() != AppFiles::sha256(it.value()))
                return failed(changedAfterExport(it.key()));
        }
    }
    QMap<QString, QString> hashes;
    for (auto it = contents.files.cbegin(); it != contents.files.cend(); ++it)
        hashes.insert(it.key(), AppFiles::sha256(it.value()));
    if (contents.icon)
        hashes.insert(iconPath, AppFiles::sha256(*contents.icon));
    if (appJSON) {
        hashes.insert(appPath, AppFiles::sha256(appJSON->toUtf8()));
        contents.signature = Signatures::check(manifest, hashes, Signatures::trusted());
        contents.appData = appJSON->toUtf8();
    } else {
        if (manifest.member(QStringLiteral("signature")))
            contents.signature = Signatures::Status::invalid(
                QStringLiteral("It's signed, but app_json (the exact app.json the signature covers) is missing"));
        else
            contents.signature = Signatures::check(manifest, hashes, Signatures::trusted());
        contents.appData = app->encoded(false);
    }
    contents.manifest = manifest;
    contents.app = *app;
    return contents;
}

Result<Bundles::Contents> Bundles::read(const QByteArray& bytes)
{
    if (bytes.size() > maxBundle)
        return failed(QStringLiteral("This .quillet is over 5 MB"));
    for (const char byte : bytes) {
        if (byte == '\t' || byte == '\n' || byte == '\r' || byte == ' ')
            continue;
        if (byte == '{')
            return readJSON(bytes);
        break;
    }
    auto files = unzip(bytes, maxEntry, maxFiles);
    if (!files)
        return failed(files.error());
    return verify(underOneFolder(*files));
}

Result<Bundles::Contents> Bundles::readPath(const QString& path)
{
    const QString clean = StorePaths::clean(path);
    switch (StorePaths::kindOf(clean)) {
    case StorePaths::Kind::None:
        return failed(notThere());
    case StorePaths::Kind::Folder: {
        // Only regular files of the folder itself: a link inside it is never followed.
        Files files = AppFiles::read(clean);
        for (const QString& name : {manifestPath, appPath, readmePath})
            if (auto data = AppFiles::readFile(clean + u'/' + name))
                files.insert(name, *data);
        return verify(files);
    }
    default:
        break;
    }
    // A bundle file the user picked may be reached through a link (one that leads nowhere is
    // nothing there); one byte past the limit is enough to refuse a larger one without reading
    // all of it.
    if (!QFileInfo::exists(clean))
        return failed(notThere());
    QFile file(clean);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    const QByteArray bytes = file.read(maxBundle + 1);
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());
    return read(bytes);
}

} // namespace merrowby
