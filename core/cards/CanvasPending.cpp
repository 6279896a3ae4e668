// TEMPORARY: stand-ins for the drawing file operations until they land; removed at that merge.
#include "core/cards/CanvasPending_p.h"
#include "core/pictures/MarkupPaint.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
namespace merrowby::Markup {
// Reads the drawing file named by the value's "items" text. A value that is no object, a name that
// doesn't resolve, a file that won't open and text that doesn't parse all give no drawing, so a
// caller can't tell these cases apart.
std::optional<Drawing> load(const JSONValue& value, const std::optional<QString>& folder)
{
    const JSONObject* object = value.objectValue();
    const std::optional<QString> items = object ? object->value(QStringLiteral("items")).stringValue() : std::nullopt;
    const std::optional<QString> file = items ? resolve(*items, folder) : std::nullopt;
    if (!file)
        return std::nullopt;
    QFile f(*file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<JSONValue> read = JSONValue::parse(f.readAll());
    return read ? drawing(*read) : std::nullopt;
}
std::optional<QString> pictureFile(const Drawing& drawing, const std::optional<QString>& folder)
{
    if (!folder || !drawing.picture)
        return std::nullopt;
    const QString path = QDir(*folder).filePath(*drawing.picture);
    return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
}
// Carries the same keys as the value of a drawing with marks, so a reader finds each of them in
// both cases.
JSONValue emptyValue(const QDateTime& now)
{
    return JSONObject{{"path", ""}, {"items", ""}, {"width", 0}, {"height", 0}, {"count", 0}, {"empty", true},
                      {"at", double(now.toSecsSinceEpoch())}};
}
// Writes the picture and the items under the id and returns the value that describes them.
// Failures are thrown as exceptions, which runSave catches and logs without writing a value.
std::pair<JSONValue, Drawing> save(const Drawing& drawing, const QString& id, const QString& paper,
                                   const std::optional<QString>&, const QString& folder, const QDateTime& now)
{
    // The id becomes part of both file names, so it is checked before any path is built from it.
    if (!isID(id))
        throw std::runtime_error("bad id");
    QDir dir(folder);
    // With no marks left, the files of an earlier save are removed instead of being overwritten
    // with an empty drawing.
    if (drawing.items.empty()) {
        dir.remove(id + ".png");
        dir.remove(id + ".json");
        return {emptyValue(now), drawing};
    }
    dir.mkpath(".");
    const std::optional<QImage> image = render(drawing, paper, std::nullopt);
    if (!image || !image->save(dir.filePath(id + ".png")))
        throw std::runtime_error("Couldn't save the drawing");
    QFile json(dir.filePath(id + ".json"));
    if (!json.open(QIODevice::WriteOnly) || json.write(Markup::json(drawing).encoded(true)) < 0)
        throw std::runtime_error("write");
    // The time keeps its milliseconds as a fraction, 1500 ms giving 1.5. Two saves of marks within
    // one second can thus still differ in "at", which the load key is built from.
    return {JSONObject{{"path", "drawings/" + id + ".png"}, {"items", "drawings/" + id + ".json"},
                       {"width", drawing.width}, {"height", drawing.height}, {"count", double(drawing.items.size())},
                       {"empty", false}, {"at", double(now.toMSecsSinceEpoch()) / 1000}},
            drawing};
}
}
