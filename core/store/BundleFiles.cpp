// Bundle files of installed apps: the contents read from the store, and the zip or single-JSON
// file written atomically.

#include "core/store/BundleFiles.h"

#include "core/json/JSONValue.h"
#include "core/store/StoreFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace merrowby {

namespace {

Result<> writeWhole(const QByteArray& bytes, const QString& path)
{
    // The rename that ends an atomic write would fail on a folder anyway; saying so first keeps
    // whatever the folder holds out of the way of the removal before it.
    if (QFileInfo(path).isDir())
        return failed(QStringLiteral("There's a folder called ") + QFileInfo(path).fileName()
                      + QStringLiteral(" there; choose another name"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return failed(file.errorString());
    return {};
}

} // namespace

Result<Bundles::Files> BundleFiles::exportContents(const StoreFiles& store, const QString& id, const QDateTime& now)
{
    const std::optional<QByteArray> data = store.document(id);
    const std::optional<JSONValue> document = data ? JSONValue::parse(*data) : std::nullopt;
    if (!document)
        return failed(QStringLiteral("The app's files are missing"));
    const AppFiles::FileSet files = store.validationFiles(id, *document);
    return Bundles::exportApp(*data, files, store.icon(id), std::nullopt, now);
}

QString BundleFiles::fileName(const QString& id, bool asJSON)
{
    return id + u'.' + QString::fromUtf16(Bundles::fileExtension) + (asJSON ? QStringLiteral(".json") : QString());
}

Result<> BundleFiles::writeBundleFile(const Bundles::Files& files, const QString& name, const QString& path)
{
    // A failure to remove is ignored: the atomic write below replaces the file anyway, and
    // reports what stands in its way.
    (void)QFile::remove(path);
    return writeWhole(Bundles::zip(files, name + u'.' + QString::fromUtf16(Bundles::fileExtension)), path);
}

Result<> BundleFiles::writeJSONFile(const Bundles::Files& files, const QString& path)
{
    const Result<QByteArray> bytes = Bundles::json(files);
    if (!bytes)
        return failed(bytes.error());
    return writeWhole(*bytes, path);
}

} // namespace merrowby
