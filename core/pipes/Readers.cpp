// The value and argument readers that the pipes share.

#include "core/pipes/Formatters.h"
#include "core/text/NumberText.h"
#include "core/text/Unicode.h"

#include <cmath>

namespace merrowby {

namespace Formatters {

namespace {

// Compares against the ASCII range because QChar::isDigit also accepts the decimal digits of other
// scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// -?[0-9]+(\.[0-9]+)? over the whole text.
bool isDecimalText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Moves the shared index past a run of digits and tells whether there was at least one, so
    // "5." and ".5" both fail.
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < n && isAsciiDigit(text[i]))
            ++i;
        return i > start;
    };
    if (i < n && text[i] == u'-')
        ++i;
    if (!digits())
        return false;
    if (i < n && text[i] == u'.') {
        ++i;
        if (!digits())
            return false;
    }
    // Anything left over fails the text: "12px" stops at the p, and "1e5" at the e.
    return i == n;
}

} // namespace

// The strict reader: a number must be finite and a text must be plain decimal once trimmed. The
// text branch can still return an infinity, so callers that need a finite result test for it, as
// numbers() does.
std::optional<double> decimalNumber(const JSONValue& value)
{
    if (const auto number = value.numberValue())
        return std::isfinite(*number) ? number : std::nullopt;
    if (const auto text = value.stringValue()) {
        const QString trimmed = Unicode::trimmed(*text);
        // A digit run too long for a double reads as an infinity, as any literal that large does.
        if (isDecimalText(trimmed))
            return NumberText::readWhole(trimmed);
    }
    return std::nullopt;
}

// Unlike decimalNumber, this passes a non-finite number through and leaves the accepted forms of a
// text to readWhole.
std::optional<double> looseNumber(const JSONValue& value)
{
    if (const auto number = value.numberValue())
        return number;
    const auto text = value.stringValue();
    if (!text)
        return std::nullopt;
    const QString trimmed = Unicode::trimmed(*text);
    return NumberText::readWhole(trimmed);
}

// An absent argument and one that is not text give the same nullopt, so a caller's value_or
// default covers both, as "sha256" does in hashPipe.
std::optional<QString> textArgument(const std::vector<PipeArg>& args, qsizetype index)
{
    if (index < 0 || index >= qsizetype(args.size()))
        return std::nullopt;
    if (const QString* text = args[size_t(index)].stringValue())
        return *text;
    return std::nullopt;
}

std::optional<int> countArgument(const std::vector<PipeArg>& args, qsizetype index)
{
    if (index < 0 || index >= qsizetype(args.size()))
        return std::nullopt;
    const double* number = args[size_t(index)].numberValue();
    if (!number || !std::isfinite(*number))
        return std::nullopt;
    // Clamps to 0...maxCount and drops the fraction: -3 gives 0 and 2.9 gives 2.
    if (*number <= 0)
        return 0;
    // Must come before the cast, since converting a double outside int's range is undefined.
    if (*number > maxCount)
        return maxCount;
    return int(*number);
}

// Elements that give no number are skipped, not counted as zero, so the result can be shorter than
// the list. A value that is no list gives an empty result.
std::vector<double> numbers(const JSONValue& value, const std::vector<PipeArg>& args)
{
    std::vector<double> result;
    const JSONArray* elements = value.arrayValue();
    if (!elements)
        return result;
    const std::optional<QString> field = textArgument(args, 0);
    for (const JSONValue& element : *elements) {
        const JSONValue* read = &element;
        if (field) {
            // With a field named, an element that is no object or lacks the field is passed over.
            const JSONObject* object = element.objectValue();
            read = object ? object->find(*field) : nullptr;
            if (!read)
                continue;
        }
        // A run of digits too long for a double is no number of the list.
        if (const auto number = decimalNumber(*read); number && std::isfinite(*number))
            result.push_back(*number);
    }
    return result;
}

JSONArray withoutNulls(const JSONArray& values)
{
    JSONArray result;
    result.reserve(values.size());
    for (const JSONValue& value : values) {
        if (!value.isNull())
            result.push_back(value);
    }
    return result;
}

QStringList nonEmpty(const QStringList& texts)
{
    QStringList result;
    result.reserve(texts.size());
    for (const QString& text : texts) {
        if (!text.isEmpty())
            result.push_back(text);
    }
    return result;
}

QString compactJSON(const JSONValue& value)
{
    // fromUtf8 turns any invalid sequence into U+FFFD.
    return QString::fromUtf8(value.encoded(false));
}

} // namespace Formatters
} // namespace merrowby
