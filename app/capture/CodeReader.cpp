/*
 * Turns what the code reading module finds in a picture into the JSON apps get. `read` loads the
 * file, `find` asks the module for the raw codes, and `codes` sorts, names and thins them; `first`
 * instead picks a single match out of a list of raw codes. Both name formats through the one
 * table, which `formats` walks the other way. Nothing here keeps state of its own between calls.
 */
#include "app/capture/CodeReader.h"

#include "app/modules/CodeReadingModule.h"
#include "app/modules/Modules.h"
#include "core/services/CaptureService.h"
#include "core/store/FileOps.h"

#include <QImageReader>
#include <QSet>

#include <algorithm>

namespace merrowby {

namespace CodeReading {

namespace {

const QString cannotReadCodes = QStringLiteral("Couldn't read codes: ");
const QString moduleName = QStringLiteral("code reading");

// The reader's format names (zxing-cpp's) and the type names apps use; MaxiCode has none, and
// UPC-A is read as the EAN-13 code it is part of.
const std::pair<QLatin1String, QLatin1String> rows[] = {
    {QLatin1String("QRCode"), QLatin1String("qr")},
    {QLatin1String("MicroQRCode"), QLatin1String("qr")},
    {QLatin1String("EAN-13"), QLatin1String("ean13")},
    {QLatin1String("EAN-8"), QLatin1String("ean8")},
    {QLatin1String("UPC-E"), QLatin1String("upce")},
    {QLatin1String("Code128"), QLatin1String("code128")},
    {QLatin1String("Code39"), QLatin1String("code39")},
    {QLatin1String("Code93"), QLatin1String("code93")},
    {QLatin1String("ITF"), QLatin1String("itf")},
    {QLatin1String("PDF417"), QLatin1String("pdf417")},
    {QLatin1String("Aztec"), QLatin1String("aztec")},
    {QLatin1String("DataMatrix"), QLatin1String("datamatrix")},
    {QLatin1String("Codabar"), QLatin1String("codabar")},
    {QLatin1String("DataBar"), QLatin1String("gs1databar")},
    {QLatin1String("DataBarExpanded"), QLatin1String("gs1databar")},
};

} // namespace

std::optional<QString> name(const QString& format)
{
    for (const auto& [reader, type] : rows)
        if (reader == format)
            return QString(type);
    return std::nullopt;
}

// Two rows can share a type name, so one name may give several formats: "qr" gives QRCode and
// MicroQRCode. The result follows the table's order, not the list's, and a name without a row adds
// nothing.
QStringList formats(const QStringList& names)
{
    QStringList found;
    for (const auto& [reader, type] : rows)
        if (names.contains(type))
            found.append(QString(reader));
    return found;
}

std::optional<JSONValue> first(const std::vector<Found>& found, const QStringList& types)
{
    for (const Found& code : found) {
        const std::optional<QString> type = name(code.format);
        if (!code.text.isEmpty() && type && types.contains(*type))
            return CodeScan::result(*type, code.text);
    }
    return std::nullopt;
}

JSONValue codes(std::vector<Found> found)
{
    // Sorting comes before duplicates are dropped, so the copy that survives is the named or the
    // higher one. Being stable, the sort leaves codes at equal height in the reader's order.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const bool aNamed = name(a.format).has_value();
        const bool bNamed = name(b.format).has_value();
        if (aNamed != bNamed)
            return aNamed;
        return a.middle < b.middle;
    });
    JSONArray read;
    QSet<QString> taken;
    for (const Found& code : found) {
        // Only the text is compared, not the type: "123" found without a name at 10 and as Code128
        // at 200 gives one entry, code128, because the named one was sorted first.
        if (code.text.isEmpty() || taken.contains(code.text))
            continue;
        taken.insert(code.text);
        read.push_back(CodeScan::result(name(code.format).value_or(QStringLiteral("other")), code.text));
    }
    return JSONValue(std::move(read));
}

std::vector<Found> find(const QImage& picture)
{
    CodeReadingModule& reader = Modules::require<CodeReadingModule>(cannotReadCodes, moduleName);
    std::vector<Found> found;
    for (auto& [format, text, middle] : reader.find(picture))
        found.push_back({std::move(format), std::move(text), middle});
    return found;
}

bool available()
{
    return Modules::find<CodeReadingModule>() != nullptr;
}

QCoro::Task<JSONValue> read(QString path)
{
    // Called only for its throw: without the module the caller hears so before the file is opened,
    // rather than a complaint about the picture.
    Modules::require<CodeReadingModule>(cannotReadCodes, moduleName);
    QImageReader reader(path);
    const QImage picture = reader.read();
    if (picture.isNull())
        throw CapabilityFailure(cannotReadCodes + reader.errorString());
    co_return codes(find(picture));
}

} // namespace CodeReading
} // namespace merrowby
