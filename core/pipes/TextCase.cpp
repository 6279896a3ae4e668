// The case styles of the case pipe and the word splitting behind the joined styles.

#include "core/pipes/Formatters.h"
#include "core/text/Unicode.h"

namespace merrowby {

namespace Formatters {

namespace {

// The characters of a text, each as the span of its UTF-16 units.
std::vector<QStringView> characters(const QString& text)
{
    // The boundaries include both ends of the text, so n characters come with n + 1 offsets and
    // each neighbouring pair spans one character. The views point into the text, which must
    // outlive them.
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    std::vector<QStringView> out;
    out.reserve(bounds.size());
    for (size_t k = 0; k + 1 < bounds.size(); ++k)
        out.push_back(QStringView(text).mid(bounds[k], bounds[k + 1] - bounds[k]));
    return out;
}

// A character is judged by its first code point, so a letter with combining accents after it
// counts as that letter.
char32_t firstScalar(QStringView character)
{
    return Unicode::codePointAt(character, 0);
}

// Letters and numbers make up words and everything else separates them, the apostrophe included:
// "don't" splits into 'don' and 't'.
bool isWordCharacter(QStringView character)
{
    const char32_t c = firstScalar(character);
    return Unicode::isAlphabetic(c) || Unicode::hasNumericType(c);
}

// The first character in upper case, the rest in lower case.
QString capitalised(const QString& word)
{
    if (word.isEmpty())
        return word;
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(word);
    // The split falls after the whole first character, so combining accents stay with the letter
    // they belong to.
    const qsizetype split = bounds.size() > 1 ? bounds[1] : word.size();
    return Unicode::toUpper(word.left(split)) + Unicode::toLower(word.mid(split));
}

// The whole text lowered, then its first letter raised.
QString sentence(const QString& text)
{
    const QString lowered = Unicode::toLower(text);
    // The boundaries are taken from the lowered text because lowering can change the length, and
    // offsets from the original might not fit.
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(lowered);
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const QStringView character = QStringView(lowered).mid(bounds[k], bounds[k + 1] - bounds[k]);
        // Characters that aren't letters are passed over, digits too: '3 APPLES' becomes '3
        // Apples'.
        if (Unicode::isAlphabetic(firstScalar(character)))
            return lowered.left(bounds[k]) + Unicode::toUpper(character.toString()) + lowered.mid(bounds[k + 1]);
    }
    return lowered;
}

QString joined(const QStringList& parts, bool upper, QStringView separator)
{
    QString out;
    for (const QString& word : parts) {
        if (!out.isEmpty())
            out.append(separator);
        out.append(upper ? Unicode::toUpper(word) : Unicode::toLower(word));
    }
    return out;
}

} // namespace

// Splits at characters that belong to no word and at changes of letter case: 'parseHTTPResponse2'
// gives 'parse', 'HTTP' and 'Response2'. Digits never start a new word inside one, and a capital
// after a digit doesn't either, so 'v2Beta' stays whole.
QStringList words(const QString& text)
{
    const std::vector<QStringView> chars = characters(text);
    QStringList out;
    QString word;
    char32_t previous = 0;
    for (size_t k = 0; k < chars.size(); ++k) {
        const QStringView character = chars[k];
        if (!isWordCharacter(character)) {
            // The exchange hands the finished word over and leaves an empty one behind; the check
            // before it keeps a run of separators from adding empty words.
            if (!word.isEmpty())
                out.append(std::exchange(word, QString()));
            continue;
        }
        const char32_t c = firstScalar(character);
        if (!word.isEmpty()) {
            const bool upper = Unicode::isUpperCase(c);
            // Looking one character ahead tells the R of 'HTTPResponse', which starts a word, from
            // the capitals before it, which don't.
            const bool nextLower = k + 1 < chars.size() && Unicode::isLowerCase(firstScalar(chars[k + 1]));
            // A capital after a lower-case letter, or the last capital of a run before lower case.
            if (upper && (Unicode::isLowerCase(previous) || (Unicode::isUpperCase(previous) && nextLower)))
                out.append(std::exchange(word, QString()));
        }
        word.append(character);
        // This isn't reset at a separator and needn't be: it is read only while a word is under
        // way, and then holds that word's last character.
        previous = c;
    }
    if (!word.isEmpty())
        out.append(word);
    return out;
}

// A style that isn't known returns the text unchanged. The joined styles and camel and pascal
// rebuild the text from its words, so punctuation and spacing are lost.
QString cased(const QString& text, const QString& style)
{
    if (style == u"title")
        return Unicode::toTitle(text);
    if (style == u"sentence")
        return sentence(text);
    if (style == u"snake")
        return joined(words(text), false, u"_");
    if (style == u"kebab")
        return joined(words(text), false, u"-");
    if (style == u"constant")
        return joined(words(text), true, u"_");
    if (style == u"camel" || style == u"pascal") {
        QString out;
        // Only camel lowers its first word entirely: 'HTTPResponse' becomes 'httpResponse', while
        // pascal gives 'HttpResponse'.
        for (const QString& word : words(text))
            out.append(out.isEmpty() && style == u"camel" ? Unicode::toLower(word) : capitalised(word));
        return out;
    }
    return text;
}

} // namespace Formatters
} // namespace merrowby
