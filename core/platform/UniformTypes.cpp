/*
 * Looks up types, extensions and conformance in one table, built on first use and only read
 * afterwards. Each row names its direct parents, so the table is a graph that conforms() climbs
 * from a type towards "public.item". extensions() asks conforms() about the rows one by one, so a
 * new row joins the list of an ancestor such as "public.image" through its parents alone. An
 * unknown identifier is no error: it conforms to itself only and serves as its own description.
 */
#include "core/platform/UniformTypes.h"

#include <QHash>
#include <QStringList>

#include <vector>

namespace merrowby {

namespace {

struct Type {
    QString identifier;
    QString description;
    // Direct parents only; conforms() finds the further ones. Each must be the identifier of a
    // row, or the climb ends there, and no chain may lead back to its start, or the recursion
    // might not end.
    QStringList parents;
    // Lower case and without the dot, since forExtension() compares the whole lower-cased text. An
    // extension belongs to one row: in two, the hash's order would choose between them.
    QStringList extensions;
};

const QHash<QString, Type>& types()
{
    static const QHash<QString, Type> table = [] {
        const std::vector<Type> rows{
            {"public.item", "item", {}, {}},
            {"public.data", "data", {"public.item"}, {}},
            {"public.content", "content", {"public.item"}, {}},
            {"public.text", "text", {"public.data", "public.content"}, {}},
            {"public.plain-text", "plain text", {"public.text"}, {"txt", "text"}},
            {"public.utf8-plain-text", "Unicode text (UTF-8)", {"public.plain-text"}, {}},
            {"public.json", "JSON", {"public.text"}, {"json"}},
            {"public.comma-separated-values-text", "comma-separated values", {"public.text"}, {"csv"}},
            {"public.xml", "XML", {"public.text"}, {"xml"}},
            {"public.html", "HTML text", {"public.text"}, {"html", "htm"}},
            {"public.yaml", "YAML", {"public.text"}, {"yaml", "yml"}},
            {"net.daringfireball.markdown", "Markdown document", {"public.plain-text"}, {"md", "markdown"}},
            {"public.image", "image", {"public.data", "public.content"}, {}},
            {"public.png", "PNG image", {"public.image"}, {"png"}},
            {"public.jpeg", "JPEG image", {"public.image"}, {"jpg", "jpeg"}},
            {"public.heic", "HEIC image", {"public.image"}, {"heic"}},
            {"com.compuserve.gif", "GIF image", {"public.image"}, {"gif"}},
            {"public.tiff", "TIFF image", {"public.image"}, {"tif", "tiff"}},
            {"org.webmproject.webp", "WebP image", {"public.image"}, {"webp"}},
            {"public.svg-image", "SVG image", {"public.image"}, {"svg"}},
            {"com.adobe.pdf", "PDF document", {"public.data", "public.content"}, {"pdf"}},
            {"public.audiovisual-content", "audiovisual content", {"public.data", "public.content"}, {}},
            {"public.movie", "movie", {"public.audiovisual-content"}, {}},
            {"public.mpeg-4", "MPEG-4 movie", {"public.movie"}, {"mp4"}},
            {"com.apple.quicktime-movie", "QuickTime movie", {"public.movie"}, {"mov"}},
            {"public.audio", "audio", {"public.audiovisual-content"}, {}},
            {"public.mp3", "MP3 audio", {"public.audio"}, {"mp3"}},
            {"public.mpeg-4-audio", "MPEG-4 audio", {"public.audio"}, {"m4a"}},
            {"com.microsoft.waveform-audio", "Waveform audio", {"public.audio"}, {"wav"}},
            {"public.archive", "archive", {"public.data"}, {}},
            {"public.zip-archive", "ZIP archive", {"public.archive"}, {"zip"}},
        };
        QHash<QString, Type> map;
        // Keyed by identifier: a second row with the same one would replace the first.
        for (const Type& row : rows)
            map.insert(row.identifier, row);
        return map;
    }();
    return table;
}

} // namespace

bool UniformTypes::isKnown(const QString& identifier)
{
    return types().contains(identifier);
}

std::optional<QString> UniformTypes::forExtension(const QString& extension)
{
    if (extension.isEmpty())
        return std::nullopt;
    const QString lower = extension.toLower();
    // "PNG" becomes "png" and gives "public.png"; "xyz" is in no row and falls through to
    // "public.data".
    for (const Type& type : types())
        if (type.extensions.contains(lower))
            return type.identifier;
    return QStringLiteral("public.data");
}

bool UniformTypes::conforms(const QString& type, const QString& other)
{
    if (type == other)
        return true;
    const auto found = types().constFind(type);
    if (found == types().constEnd())
        return false;
    // Depth first through the parents: "public.png" reaches "public.data" by way of
    // "public.image". Where a type has two parents, as "public.text" does, either path is enough.
    for (const QString& parent : found->parents)
        if (conforms(parent, other))
            return true;
    return false;
}

QStringList UniformTypes::extensions(const QString& identifier)
{
    // Every file is an item and data, with an extension or without one.
    if (identifier == QLatin1String("public.item") || identifier == QLatin1String("public.data")
        || identifier == QLatin1String("public.content"))
        return {};
    QStringList found;
    for (const Type& type : types())
        if (conforms(type.identifier, identifier))
            found += type.extensions;
    // Hash order can change between runs, so the list is sorted: "public.audio" gives "m4a",
    // "mp3", "wav".
    found.sort();
    found.removeDuplicates();
    return found;
}

QString UniformTypes::description(const QString& identifier)
{
    const auto found = types().constFind(identifier);
    return found == types().constEnd() ? identifier : found->description;
}

} // namespace merrowby
