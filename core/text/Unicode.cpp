/*
 * Compares, maps, cuts and trims UTF-16 text, answering plain cases with cheap scans and passing
 * the rest to ICU. The ASCII test decides whether case mapping and normalisation need ICU, and a
 * similar scan for units below U+0300 decides whether cluster boundaries do. Counting, cutting,
 * the emoji test and the edit distance build on those boundaries, and both trims share one
 * template that differs only in its predicate. The normaliser is shared by the process, while the
 * break iterator belongs to a thread. When ICU reports a failure, normalisation and case mapping
 * hand back the text unchanged.
 */
#include "core/text/Unicode.h"

#include <QStringDecoder>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace merrowby {

namespace Unicode {

namespace {

// The view need not end in a null unit, so callers pass the length along with this pointer, which
// is valid only while the text's storage lives.
const UChar* units(QStringView text)
{
    return reinterpret_cast<const UChar*>(text.utf16());
}

// ICU owns this singleton, so it is never deleted here. The result of the first call is kept, a
// null from a failure included, and nfc() then returns its input.
const icu::Normalizer2* nfcNormalizer()
{
    static const icu::Normalizer2* normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::Normalizer2::getNFCInstance(status);
    }();
    return normalizer;
}

// Every code unit below U+0300 is a cluster of its own, except CR followed by LF: nothing
// there extends or joins a neighbour.
bool eachUnitIsACluster(QStringView text)
{
    const QChar* d = text.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        ushort u = d[i].unicode();
        if (u >= 0x300)
            return false;
        if (u == '\r' && i + 1 < n && d[i + 1].unicode() == '\n')
            return false;
    }
    return true;
}

// An iterator carries its text and position as mutable state, so threads can't share one. Each use
// must set its own text first. Null when creation failed, which then holds for the rest of the
// thread.
icu::BreakIterator* characterIterator()
{
    // Creating an iterator loads rule data; one per thread is kept and reused.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            it.reset();
        return it;
    }();
    return iterator.get();
}

// ASCII letters mapped in place; the text itself (shared, no copy) when none changes.
QString mapAsciiCase(const QString& text, bool upper)
{
    const char16_t from = upper ? u'a' : u'A';
    // The upper-case shift is -32 modulo 65536, that is 65504: 'a' is 97, 97 + 65504 = 65601, and
    // the cast back to 16 bits leaves 65, 'A'.
    const char16_t shift = upper ? char16_t(-32) : char16_t(32);
    const auto changes = [from](char16_t c) { return c >= from && c <= from + 25; };
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    qsizetype i = 0;
    while (i < text.size() && !changes(units[i]))
        ++i;
    if (i == text.size())
        return text;
    QString out(text.size(), Qt::Uninitialized);
    char16_t* mapped = reinterpret_cast<char16_t*>(out.data());
    // The scan stopped at the first letter that changes, so the units before it are copied as they
    // are. The buffer is uninitialised, so this copy and the loop must together fill it
    // completely.
    std::copy_n(units, i, mapped);
    for (; i < text.size(); ++i)
        mapped[i] = changes(units[i]) ? char16_t(units[i] + shift) : units[i];
    return out;
}

// Mapping can change the length, so the ICU path works in a buffer that is trimmed to the reported
// length afterwards.
QString mapCase(const QString& text, bool upper)
{
    if (text.isEmpty())
        return text;
    if (isAscii(text))
        return mapAsciiCase(text, upper);
    QString out;
    int32_t capacity = int32_t(text.size()) + 8;
    // Two attempts are enough, because an overflow reports the exact length needed. Nine "ß" get a
    // capacity of 17, upper-case to 18 units of "SS", overflow once and fit on the second pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        out.resize(capacity);
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = upper ? u_strToUpper(reinterpret_cast<UChar*>(out.data()), capacity, units(text),
                                              int32_t(text.size()), "", &status)
                               : u_strToLower(reinterpret_cast<UChar*>(out.data()), capacity, units(text),
                                              int32_t(text.size()), "", &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            capacity = length;
            continue;
        }
        if (U_FAILURE(status))
            return text;
        out.resize(length);
        return out;
    }
    return text;
}

} // namespace

bool isAscii(QStringView text)
{
    // Four units at a time: every key lookup and every key read asks this.
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i + 4 <= size; i += 4) {
        quint64 block;
        std::memcpy(&block, units + i, sizeof block);
        // Each 16-bit lane has the same mask, so byte order doesn't matter. A lane is non-zero
        // exactly when its unit is 0x80 or more: 'é' is 0x00E9, and 0x00E9 & 0xFF80 is 0x0080.
        if (block & 0xFF80'FF80'FF80'FF80ULL)
            return false;
    }
    for (; i < size; ++i)
        if (units[i] >= 0x80)
            return false;
    return true;
}

QString nfc(const QString& text)
{
    if (isAscii(text))
        return text;
    const icu::Normalizer2* normalizer = nfcNormalizer();
    if (!normalizer)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source(false, units(text), int32_t(text.size())); // read-only alias
    // The span is the prefix known to be normalised already. If it reaches the end, the original
    // is returned without building a new string.
    int32_t spanEnd = normalizer->spanQuickCheckYes(source, status);
    if (U_FAILURE(status) || spanEnd == source.length())
        return text;
    icu::UnicodeString result = normalizer->normalize(source, status);
    if (U_FAILURE(status))
        return text;
    return QString(reinterpret_cast<const QChar*>(result.getBuffer()), result.length());
}

bool canonicallyEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    // Both must be ASCII for this shortcut, as ASCII text is its own NFC form. One ASCII side
    // proves nothing: the Kelvin sign U+212A normalises to a plain "K".
    if (isAscii(a) && isAscii(b))
        return false;
    return nfc(a) == nfc(b);
}

int compareCodePoints(QStringView a, QStringView b)
{
    // UTF-16 order equals code-point order except that surrogates (D800-DFFF) sort below
    // E000-FFFF as units but above them as code points: shift the units so they compare right.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        // The first differing unit decides. U+FF5E ranks as F75E and the lead surrogate D83D of
        // U+1F600 as F83D, so U+FF5E sorts first, although D83D is the smaller unit.
        return codePointRank(x) < codePointRank(y) ? -1 : 1;
    }
    // With no difference in the common part, the shorter text sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QStringList sortedByCodePoints(QStringList texts)
{
    // The stable sort takes a buffer even for one text, and merges a list already in order
    // (the keys of a document read back from its encoding) at full cost.
    const auto before = [](const QString& a, const QString& b) { return compareCodePoints(a, b) < 0; };
    if (std::is_sorted(texts.cbegin(), texts.cend(), before))
        return texts;
    std::stable_sort(texts.begin(), texts.end(), before);
    return texts;
}

std::vector<qsizetype> graphemeBoundaries(QStringView text)
{
    std::vector<qsizetype> bounds;
    const qsizetype n = text.size();
    if (eachUnitIsACluster(text)) {
        bounds.reserve(size_t(n) + 1);
        // The bound is inclusive so that the text's length closes the list. An empty text gives
        // the single entry 0, which graphemeCount() relies on when it subtracts one.
        for (qsizetype i = 0; i <= n; ++i)
            bounds.push_back(i);
        return bounds;
    }
    icu::BreakIterator* it = characterIterator();
    // Without an iterator each unit counts as a cluster, which keeps the list well formed for
    // callers.
    if (!it) {
        for (qsizetype i = 0; i <= n; ++i)
            bounds.push_back(i);
        return bounds;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUChars(&ut, units(text), n, &status);
    it->setText(&ut, status);
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next())
        bounds.push_back(p);
    utext_close(&ut);
    // Callers index the entry after a cluster's start to find its end, so the list must close with
    // the length even if the iteration yielded nothing.
    if (bounds.empty() || bounds.back() != n)
        bounds.push_back(n);
    return bounds;
}

qsizetype graphemeCount(QStringView text)
{
    if (eachUnitIsACluster(text))
        return text.size();
    return qsizetype(graphemeBoundaries(text).size()) - 1;
}

QString firstGraphemes(const QString& text, qsizetype count)
{
    // A text never has more clusters than units, so a text this short needs no boundary search.
    if (text.size() <= count)
        return text;
    const std::vector<qsizetype> bounds = graphemeBoundaries(text);
    if (qsizetype(bounds.size()) - 1 <= count)
        return text;
    return text.left(bounds[size_t(count)]);
}

bool isOneEmoji(QStringView text)
{
    if (text.isEmpty() || graphemeCount(text) != 1)
        return false;
    const char32_t first = text.at(0).isHighSurrogate() && text.size() > 1
                               ? QChar::surrogateToUcs4(text.at(0), text.at(1))
                               : char32_t(text.at(0).unicode());
    // A code point past U+FFFF takes two units by itself, so "longer than its first code point"
    // has to allow for that. U+2764 alone is one unit without default emoji presentation and
    // fails; followed by U+FE0F it is two units and passes.
    const qsizetype firstUnits = first > 0xFFFF ? 2 : 1;
    return u_hasBinaryProperty(UChar32(first), UCHAR_EMOJI_PRESENTATION) || text.size() > firstUnits;
}

QString toLower(const QString& text)
{
    return mapCase(text, false);
}
QString toUpper(const QString& text)
{
    return mapCase(text, true);
}

QString toTitle(const QString& text)
{
    if (text.isEmpty())
        return text;
    icu::UnicodeString mapped(units(text), int32_t(text.size()));
    // The null argument makes ICU use a word iterator of its own for the locale.
    mapped.toTitle(nullptr, icu::Locale::getRoot());
    return QString(reinterpret_cast<const QChar*>(mapped.getBuffer()), mapped.length());
}

bool isLowerCase(char32_t c)
{
    return u_isULowercase(UChar32(c));
}

bool isUpperCase(char32_t c)
{
    return u_isUUppercase(UChar32(c));
}

// An offset outside the text gives 0, the same value as a real U+0000, so callers that must tell
// them apart check the range first.
char32_t codePointAt(QStringView text, qsizetype offset)
{
    if (offset < 0 || offset >= text.size())
        return 0;
    QChar c = text[offset];
    if (c.isHighSurrogate() && offset + 1 < text.size() && text[offset + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[offset + 1]);
    return c.unicode();
}

bool isAlphabetic(char32_t c)
{
    return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}

// Wider than decimal digits: fractions such as U+00BD and Roman numerals such as U+2167 have a
// numeric type too.
bool hasNumericType(char32_t c)
{
    return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isWhiteSpace(char32_t c)
{
    return u_isUWhiteSpace(UChar32(c));
}

bool isTrimmable(char32_t c)
{
    if (c == '\t' || c == ' ')
        return true;
    // Space is the only ASCII space separator, so the rest of ASCII is refused without a property
    // lookup.
    if (c < 0x80)
        return false;
    return u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

namespace {

// The text without the code points `trim` takes at either end.
template <typename Trim>
QString trimmedBy(const QString& text, Trim trim)
{
    qsizetype start = 0, end = text.size();
    while (start < end) {
        const char32_t c = codePointAt(text, start);
        if (!trim(c))
            break;
        start += c > 0xFFFF ? 2 : 1;
    }
    // Steps back over whole code points, never past `start`. For "  a b\t" the first loop leaves
    // start at 2, this one moves end from 6 to 5, and three units remain. If everything was
    // trimmed, start already equals end and the result is empty.
    while (end > start) {
        qsizetype at = end - 1;
        if (at > start && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate())
            --at;
        if (!trim(codePointAt(text, at)))
            break;
        end = at;
    }
    if (start == 0 && end == text.size())
        return text;
    return text.mid(start, end - start);
}

} // namespace

QString trimmed(const QString& text)
{
    return trimmedBy(text, isTrimmable);
}

bool isSpaceOrLineBreak(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || c == '\t' || (c >= 0x0A && c <= 0x0D);
    // U+0085 has the general category of a control character, so the separator test below would
    // miss it.
    if (c == 0x85)
        return true;
    const int type = u_charType(UChar32(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

QString trimmedWithLineBreaks(const QString& text)
{
    return trimmedBy(text, isSpaceOrLineBreak);
}

std::optional<QString> fromUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // Decoding happens in the conversion to QString, so it has to come before the error check.
    // Being stateless, the decoder treats a sequence cut off at the end as an error instead of
    // waiting for more bytes.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Keeps just two rows of the distance table. Clusters are compared unit by unit, so a composed and
// a decomposed "é" count as different unless the caller normalises first.
qsizetype levenshtein(const QString& a, const QString& b)
{
    auto clusters = [](const QString& s) {
        std::vector<QStringView> out;
        auto bounds = graphemeBoundaries(s);
        // The views point into the arguments, which outlive both lists.
        for (size_t i = 0; i + 1 < bounds.size(); ++i)
            out.push_back(QStringView(s).mid(bounds[i], bounds[i + 1] - bounds[i]));
        return out;
    };
    const auto x = clusters(a);
    const auto y = clusters(b);
    std::vector<qsizetype> previous(y.size() + 1), current(y.size() + 1);
    // Row zero: reaching the first j clusters of `b` from nothing takes j insertions. If `a` is
    // empty, this row is the answer.
    for (size_t j = 0; j <= y.size(); ++j)
        previous[j] = qsizetype(j);
    for (size_t i = 1; i <= x.size(); ++i) {
        current[0] = qsizetype(i);
        for (size_t j = 1; j <= y.size(); ++j) {
            qsizetype substitution = previous[j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1);
            // Deletion, insertion or substitution, whichever is cheapest. For "ab" and "b" the
            // rows are {0, 1}, {1, 1} and {2, 1}, so the distance is 1.
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
        }
        std::swap(previous, current);
    }
    // The swap after each row leaves the finished one in `previous`, so the result is read from
    // there.
    return previous[y.size()];
}

} // namespace Unicode
} // namespace merrowby
