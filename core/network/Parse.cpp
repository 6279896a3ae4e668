/*
 * Turns raw bytes into one JSON value, with `output` choosing the reader by mode. Text modes
 * decode UTF-8 first, while the feed and JSON readers get the bytes themselves.
 */
#include "core/network/Parse.h"

#include "core/pipes/FeedText.h"
#include "core/text/Unicode.h"

namespace merrowby {

namespace Parse {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

JSONValue lines(const QString& text)
{
    JSONArray result;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // Runs one step past the end so that the last line, which needs no break after it, is taken
    // too. "a\r\nb" is cut at 1, 2 and 4 into "a", "" and "b"; the empty piece is dropped.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && !isLineBreak(text[i]))
            continue;
        const QString piece = Unicode::trimmed(text.mid(start, i - start));
        if (!piece.isEmpty())
            result.push_back(JSONValue(piece));
        start = i + 1;
    }
    return JSONValue(std::move(result));
}

} // namespace

JSONValue output(const QByteArray& bytes, const std::optional<QString>& mode)
{
    // An unset mode equals none of these names, so it falls through to JSON.
    if (mode == QStringLiteral("feed"))
        return FeedText::parse(QByteArrayView(bytes));
    if (mode == QStringLiteral("text"))
        return JSONValue(QString::fromUtf8(bytes).trimmed());
    if (mode == QStringLiteral("lines"))
        return lines(QString::fromUtf8(bytes));
    if (std::optional<JSONValue> value = JSONValue::parse(bytes))
        return std::move(*value);
    return JSONValue(QString::fromUtf8(bytes).trimmed());
}

} // namespace Parse
} // namespace merrowby
