#include "core/surfaces/Dragging.h"

#include "core/expr/Bindings.h"
#include "core/expr/Scope.h"
#include "core/text/Unicode.h"

namespace merrowby {

namespace {

// A path from one element: a non-empty text, or an object whose "path" is one.
std::optional<QString> pathOf(const JSONValue& element)
{
    if (element.isObject()) {
        const JSONValue* path = element.member(QStringLiteral("path"));
        return path ? pathOf(path->isString() ? *path : JSONValue()) : std::nullopt;
    }
    std::optional<QString> text = element.stringValue();
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

JSONValue DragPayload::value() const
{
    if (kind == Kind::Text)
        return text;
    if (files.size() == 1)
        return files.front();
    JSONArray paths;
    for (const QString& path : files)
        paths.push_back(path);
    return JSONValue(std::move(paths));
}

JSONValue DragPayload::kindValue() const
{
    return kind == Kind::Text ? JSONValue("text") : JSONValue("file");
}

namespace Dragging {

QString cutToBytes(const QString& text, qsizetype maxBytes)
{
    if (text.size() * 3 <= maxBytes || text.toUtf8().size() <= maxBytes)
        return text;
    // Walk whole characters (grapheme clusters), so a cut never splits one.
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    qsizetype bytes = 0;
    qsizetype end = 0;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const qsizetype size = QStringView(text).mid(bounds[i], bounds[i + 1] - bounds[i]).toUtf8().size();
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end = bounds[i + 1];
    }
    return text.left(end);
}

std::optional<DragPayload> payload(const JSONValue& drag, const Scope& scope)
{
    if (const JSONValue* text = drag.member(QStringLiteral("text"))) {
        const QString plain = Bindings::resolveDeep(*text, scope).plainText();
        if (plain.isEmpty())
            return std::nullopt;
        return DragPayload::ofText(cutToBytes(plain, maxText));
    }
    if (const JSONValue* files = drag.member(QStringLiteral("files"))) {
        const JSONValue resolved = Bindings::resolveDeep(*files, scope);
        QStringList paths;
        if (const JSONArray* elements = resolved.arrayValue()) {
            for (const JSONValue& element : *elements) {
                if (paths.size() >= maxFiles)
                    break;
                if (std::optional<QString> path = pathOf(element))
                    paths.append(*path);
            }
        }
        if (paths.isEmpty())
            return std::nullopt;
        return DragPayload::ofFiles(std::move(paths));
    }
    if (const std::optional<QString> text = drag.stringValue()) {
        if (std::optional<QString> path = pathOf(Bindings::evaluate(*text, scope)))
            return DragPayload::ofFiles({*path});
    }
    return std::nullopt;
}

} // namespace Dragging
} // namespace merrowby
