#pragma once

// The barcodes and matrix codes of a picture, read by zxing-cpp (in the code reading module,
// opened on first use), with their type names (one per
// reader format; UPC-A reads as its EAN-13 code, leading zero included): matrix codes in one
// pass, bar codes one at a time (the library's many-codes reading of bar codes aborts on
// Debian's build); one entry per payload, named codes first, higher first.

#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace CodeReading {

// A read code before it is named: the reader's format name (zxing-cpp's), its text and the
// vertical middle of its place in the picture (pixels from the top).
struct Found {
    QString format;
    QString text;
    double middle = 0;
};

// The type name of a reader format (qr, ean13, …), none for a format without one.
std::optional<QString> name(const QString& format);
// The reader formats whose type name is in the list.
QStringList formats(const QStringList& names);
// Named codes before the others, higher ones first; one entry per text, the first of equal
// texts winning; empty texts skipped; a format without a name reads as "other".
JSONValue codes(std::vector<Found> found);
// The first code, in the reader's order, with text and of a wanted type, as {"type", "value"};
// none when no code is (an empty list wants nothing).
std::optional<JSONValue> first(const std::vector<Found>& found, const QStringList& types);
// What the reader finds in the picture, of every format it knows; "Couldn't read codes: code
// reading isn't installed" (or "couldn't be opened") without the module.
std::vector<Found> find(const QImage& picture);
// codes(find(the picture)); "Couldn't read codes: …" when the picture can't be read, or
// find's sentence without the module.
QCoro::Task<JSONValue> read(QString path);
// Whether the reader's module can be had, so a scanner can be offered at all.
bool available();

} // namespace CodeReading
} // namespace merrowby
