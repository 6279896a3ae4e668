#include "core/cards/CanvasPart_p.h"
#include "core/expr/Bindings.h"
#include "core/messaging/DeviceFiles.h"
#include "core/pictures/Pictures.h"
#include "core/store/AppFiles.h"
#include "core/store/KeptFiles.h"

#include <QDir>
#include <QFileInfo>

namespace merrowby {

namespace {

// The background's value: a text evaluated in the scope (a parse error is none), anything else
// as written, then the "path" of an object that has one.
JSONValue backgroundValue(const JSONObject& part, const Scope& scope)
{
    const JSONValue* given = part.find(QStringLiteral("background"));
    if (!given)
        return JSONValue();
    JSONValue value = *given;
    if (const std::optional<QString> text = given->stringValue()) {
        const std::shared_ptr<const Expression> parsed = Bindings::parsedOnce(*text);
        value = parsed ? Bindings::resolve(*parsed, scope) : JSONValue();
    }
    if (const JSONObject* object = value.objectValue())
        if (const JSONValue* path = object->find(QStringLiteral("path")))
            return *path;
    return value;
}

// An "assets/" picture inside the app's folder, links resolved on both sides.
std::optional<QString> assetFile(const QString& reference, const std::optional<QString>& appFolder)
{
    if (!appFolder || AppFiles::pathProblem(reference))
        return std::nullopt;
    if (!Pictures::assetTypes().contains(QFileInfo(reference).suffix().toLower()))
        return std::nullopt;
    const QString folder = QFileInfo(*appFolder).canonicalFilePath();
    const QString file = QFileInfo(QDir(*appFolder).filePath(reference)).canonicalFilePath();
    if (folder.isEmpty() || file.isEmpty() || !file.startsWith(folder + u'/'))
        return std::nullopt;
    return file;
}

// The file a picture reference names, before the check that something is there.
std::optional<QString> referencedFile(const QString& t, const CardContext& context)
{
    if (t.startsWith(QLatin1String("received/")))
        return DeviceFiles::resolve(t, context.receivedFolder);
    if (t.startsWith(QLatin1String("drawings/")))
        return Markup::resolve(t, context.drawingsFolder);
    if (t.startsWith(QLatin1String("files/")))
        return KeptFiles::resolve(t, context.keptFolder);
    if (t.startsWith(QLatin1String("assets/")))
        return assetFile(t, context.appFolder);
    const bool local = t.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
    if (t.contains(QLatin1String("://")) && !local)
        return std::nullopt; // no pictures from the network
    QString path = local ? t.mid(7) : t;
    if (path.startsWith(u'~'))
        path = QDir::homePath() + path.mid(1);
    // A path outside the app's own places is shown only when the app may read it: a document
    // can't put any file of the person's on screen.
    if (!context.canRead || !context.canRead(QFileInfo(path).absoluteFilePath()))
        return std::nullopt;
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

CanvasBackdrop CanvasEditor::backdrop() const
{
    const JSONValue value = backgroundValue(part, context.scope);
    const QString t = value.stringValue().value_or(QString());
    if (t.isEmpty())
        return {QStringLiteral("blank"), QStringLiteral("blank"), std::nullopt};
    if (Markup::papers().contains(t))
        return {t, t, std::nullopt};
    std::optional<QString> file = referencedFile(t, context);
    if (file && !QFileInfo::exists(*file))
        file.reset();
    // The picture behind a saved drawing, kept by its save, stands in for one that is gone.
    if (!file && drawing && drawing->source == t)
        file = Markup::pictureFile(*drawing, context.drawingsFolder);
    return {t, QStringLiteral("blank"), file};
}

std::optional<QString> CanvasEditor::savablePicture(const CanvasBackdrop& backdrop) const
{
    if (!backdrop.file)
        return std::nullopt;
    const QString& source = backdrop.source;
    if (source.startsWith(QLatin1String("assets/")) || source.startsWith(QLatin1String("received/"))
        || source.startsWith(QLatin1String("drawings/")))
        return backdrop.file;
    if (drawing)
        if (const std::optional<QString> kept = Markup::pictureFile(*drawing, context.drawingsFolder);
            kept && QDir::cleanPath(*kept) == QDir::cleanPath(*backdrop.file))
            return backdrop.file;
    if (context.canRead && context.canRead(*backdrop.file))
        return backdrop.file;
    return std::nullopt;
}

} // namespace merrowby
