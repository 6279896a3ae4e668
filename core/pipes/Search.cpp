// The search pipe: the elements of a list that hold every word of a query, in any letter case,
// with or without accents, in full or half width.

#include "core/pipes/Formatters.h"
#include "core/pipes/Icu_p.h"
#include "core/text/Unicode.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include <algorithm>

namespace merrowby {

namespace Formatters {

namespace {

// The text with letter case, accents and full-width forms folded away.
QString folded(const QString& text)
{
    // ASCII text holds no accents and no wide or narrow forms, so lowering it gives what the
    // longer route below would give.
    if (Unicode::isAscii(text))
        return text.toLower();
    // One status runs through both normalizer lookups. If the first fails, the second is skipped
    // as well and the text goes on with its accents, still folded for letter case.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    icu::UnicodeString wide;
    const QList<uint> codePoints = text.toUcs4();
    for (uint c : codePoints) {
        // Full- and half-width forms (ｅ, ｶ, ￥) become their ordinary forms; other
        // compatibility characters stay as they are.
        const int type = u_getIntPropertyValue(UChar32(c), UCHAR_DECOMPOSITION_TYPE);
        if (nfkd && (type == U_DT_WIDE || type == U_DT_NARROW)) {
            // A status of its own keeps one character's failure from switching off the accent
            // folding further down; that character is simply copied as it is.
            UErrorCode widthStatus = U_ZERO_ERROR;
            const icu::UnicodeString plain = nfkd->normalize(icu::UnicodeString(UChar32(c)), widthStatus);
            if (U_SUCCESS(widthStatus)) {
                wide.append(plain);
                continue;
            }
        }
        wide.append(UChar32(c));
    }
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(wide, status) : wide;
    if (U_FAILURE(status))
        decomposed = wide;
    icu::UnicodeString bare;
    // The index counts UTF-16 units while the loop reads code points, so it moves on by 1 or 2
    // units; a fixed step of 1 would read the second half of a surrogate pair as a character.
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // Decomposition has split é into e and U+0301, so leaving out the non-spacing mark leaves
        // a plain e.
        if (u_charType(c) != U_NON_SPACING_MARK)
            bare.append(c);
        i += U16_LENGTH(c);
    }
    // Full case folding goes further than lowering: ß becomes ss, so 'strasse' finds 'Straße'.
    bare.foldCase();
    return detail::qtText(bare);
}

// Splits at any Unicode white space. Runs of it, and white space at either end, yield no empty
// words, so a blank query gives an empty list.
QStringList queryWords(const QString& query)
{
    QStringList words;
    QString current;
    const QList<uint> codePoints = query.toUcs4();
    for (uint c : codePoints) {
        if (u_isUWhiteSpace(UChar32(c))) {
            if (!current.isEmpty())
                words.append(current);
            current.clear();
        } else {
            const char32_t point = c;
            current.append(QString::fromUcs4(&point, 1));
        }
    }
    if (!current.isEmpty())
        words.append(current);
    return words;
}

// Collects the values below a value, one per line; object keys are not part of the text. Query
// words hold no white space, so the line break stops a word from matching across two values: 'ab'
// isn't found in ["a","b"]. A null adds nothing, though its line break stays.
void appendSearchText(const JSONValue& value, QString& out)
{
    if (value.isNull())
        return;
    if (const JSONArray* elements = value.arrayValue()) {
        for (size_t i = 0; i < elements->size(); ++i) {
            if (i > 0)
                out.append(u'\n');
            appendSearchText((*elements)[i], out);
        }
        return;
    }
    if (const JSONObject* members = value.objectValue()) {
        QStringList keys;
        for (const JSONObject::Member& member : *members)
            keys.append(member.key);
        // The sorted order makes the text independent of the order in which the object holds its
        // members.
        keys = Unicode::sortedByCodePoints(keys);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (i > 0)
                out.append(u'\n');
            // The dereference holds because each key was read from this same object.
            appendSearchText(*members->find(keys[i]), out);
        }
        return;
    }
    out.append(value.plainText());
}

} // namespace

QString searchText(const JSONValue& value)
{
    QString text;
    appendSearchText(value, text);
    return text;
}

// Anything but a list gives an empty list, and a blank query gives the list back unchanged. The
// second argument, when it is text, names the fields to look in, separated by commas; otherwise
// the whole element is searched.
JSONValue search(const JSONValue& value, const std::vector<PipeArg>& args)
{
    const JSONArray* elements = value.arrayValue();
    if (!elements)
        return JSONArray();
    const QString query = args.empty() ? QString() : args.front().asJSON().plainText();
    QStringList words = queryWords(query);
    if (words.isEmpty())
        return value;
    // Words and elements must go through the same folding, or an accented query would miss its own
    // text.
    for (QString& word : words)
        word = folded(word);
    std::optional<QStringList> fields;
    if (args.size() >= 2) {
        if (const QString* text = args[1].stringValue()) {
            QStringList names;
            for (const QString& piece : text->split(u','))
                names.append(Unicode::trimmed(piece));
            fields = nonEmpty(names);
        }
    }
    JSONArray kept;
    for (const JSONValue& element : *elements) {
        QString text;
        if (fields) {
            for (qsizetype i = 0; i < fields->size(); ++i) {
                if (i > 0)
                    text.append(u'\n');
                if (const JSONValue* member = element.member((*fields)[i]))
                    appendSearchText(*member, text);
            }
        } else {
            appendSearchText(element, text);
        }
        const QString haystack = folded(text);
        // Each word has to occur somewhere, in any order, in any of the fields and also inside
        // longer words: 'ann lee' keeps an element with the fields 'Joanne' and 'Leeds'.
        if (std::all_of(words.begin(), words.end(), [&](const QString& word) { return haystack.contains(word); }))
            kept.push_back(element);
    }
    return kept;
}

} // namespace Formatters
} // namespace merrowby
