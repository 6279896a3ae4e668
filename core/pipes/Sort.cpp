// The sort pipe: numbers by value, then words in the reading order of the locale, then missing
// values; stable, with descending reversing only the comparison of unequal keys.

#include "core/pipes/Formatters.h"
#include "core/pipes/Icu_p.h"

#include <unicode/coll.h>

#include <algorithm>
#include <cstring>

namespace merrowby {

namespace Formatters {

namespace {

// A sort entry with its key read once: its number, or its collation key.
struct Entry {
    const JSONValue* element;
    bool null = false;
    std::optional<double> number;
    QByteArray words;
};

std::unique_ptr<icu::Collator> collatorFor(const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(detail::icuLocale(locale), status));
    if (U_FAILURE(status) || !collator)
        return nullptr;
    // Letter case doesn't count; runs of digits compare as numbers.
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    return collator;
}

QByteArray sortKey(const icu::Collator* collator, const QString& text)
{
    if (!collator)
        return text.toUtf8();
    const icu::UnicodeString icu = detail::icuText(text);
    QByteArray key(int(collator->getSortKey(icu, nullptr, 0)), Qt::Uninitialized);
    collator->getSortKey(icu, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    return key;
}

// -1, 0 or 1 for the keys of two entries that are both numbers or both words.
int compareKeys(const Entry& a, const Entry& b)
{
    if (a.number)
        return *a.number < *b.number ? -1 : *b.number < *a.number ? 1 : 0;
    const int order = std::strcmp(a.words.constData(), b.words.constData());
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

JSONValue sorted(const JSONValue& value, const std::vector<PipeArg>& args, const QLocale& locale)
{
    const JSONArray* elements = value.arrayValue();
    if (!elements)
        return value;
    QString field = textArgument(args, 0).value_or(QString());
    const bool descending = field.startsWith(u'-');
    if (descending)
        field.remove(0, 1);
    const std::unique_ptr<icu::Collator> collator = collatorFor(locale);
    std::vector<Entry> entries;
    entries.reserve(elements->size());
    for (const JSONValue& element : *elements) {
        const JSONValue* key = field.isEmpty() ? &element : element.member(field);
        Entry entry{&element, false, std::nullopt, {}};
        if (!key || key->isNull()) {
            entry.null = true;
        } else {
            entry.number = decimalNumber(*key);
            if (!entry.number)
                entry.words = sortKey(collator.get(), key->plainText());
        }
        entries.push_back(std::move(entry));
    }
    // Nulls last and numbers before words in both directions; equal keys keep their order.
    std::stable_sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
        if (a.null || b.null)
            return !a.null && b.null;
        if (a.number.has_value() != b.number.has_value())
            return a.number.has_value();
        const int order = compareKeys(a, b);
        return descending ? order > 0 : order < 0;
    });
    JSONArray result;
    result.reserve(entries.size());
    for (const Entry& entry : entries)
        result.push_back(*entry.element);
    return result;
}

} // namespace Formatters
} // namespace merrowby
