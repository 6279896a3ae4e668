/*
 * Reads a desktop entry in stages and writes text that those stages can undo. parse() checks the
 * line structure of the whole file and stores the main group's values raw; value() resolves string
 * escapes at each look-up, and localized(), flag(), list() and arguments() build on it.
 * arguments() splits the Exec text into words before it replaces field codes, so text put in for a
 * code can't break into further arguments. For writing, quoteArgument() covers the Exec layer and
 * escapeValue() the string layer, in the reverse order of reading.
 */
#include "core/store/DesktopEntry.h"

#include "core/text/Unicode.h"

namespace merrowby {
namespace {

const QString mainGroup = QStringLiteral("Desktop Entry");

// Works in one pass, so a doubled backslash followed by "n" gives a backslash and an "n", not a
// line break. A lone backslash at the end is kept.
QString unescape(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const QChar next = raw[++i];
        switch (next.unicode()) {
        case u's':
            out += u' ';
            break;
        case u'n':
            out += u'\n';
            break;
        case u't':
            out += u'\t';
            break;
        case u'r':
            out += u'\r';
            break;
        case u'\\':
            out += u'\\';
            break;
        // Kept for the readers that split lists and Exec lines after this step.
        default:
            out += u'\\';
            out += next;
            break;
        }
    }
    return out;
}

bool isReserved(QChar c)
{
    return QStringView(u" \t\n\"'\\><~|&;$*?#()`").contains(c);
}

// The Exec value split into arguments; quoted ones are marked so field codes in them stay text.
struct Word {
    QString text;
    // Set for the whole word when some part of it was in quotes: a"b c" becomes the single quoted
    // word ab c.
    bool quoted = false;
};

Result<std::vector<Word>> splitExec(const QString& exec)
{
    std::vector<Word> words;
    Word current;
    bool inWord = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inWord)
                words.push_back(std::exchange(current, {}));
            inWord = false;
            continue;
        }
        // Set before the quote test, so a pair of quotes with nothing between them still makes a
        // word and ends up as an empty argument.
        inWord = true;
        if (c != u'"') {
            current.text += c;
            continue;
        }
        current.quoted = true;
        // Starts after the opening quote and stops on the closing one, which the outer loop then
        // steps over. Text that follows without a blank joins the same word.
        for (++i;; ++i) {
            if (i >= exec.size())
                return failed(QStringLiteral("its Exec line has an unclosed quote"));
            const QChar q = exec[i];
            if (q == u'"')
                break;
            // Inside quotes a backslash is dropped before these four characters and otherwise
            // stays: \$ gives $, while \a keeps both characters.
            if (q == u'\\' && i + 1 < exec.size() && QStringView(u"\"`$\\").contains(exec[i + 1]))
                current.text += exec[++i];
            else
                current.text += q;
        }
    }
    if (inWord)
        words.push_back(std::move(current));
    return words;
}

} // namespace

Result<DesktopEntry> DesktopEntry::parse(const QByteArray& text)
{
    if (text.size() > maxBytes)
        return failed(QStringLiteral("the file is too large"));
    const std::optional<QString> decoded = Unicode::fromUtf8(text);
    if (!decoded)
        return failed(QStringLiteral("the file is not UTF-8"));
    DesktopEntry entry;
    QString group;
    bool seenMain = false;
    int number = 0;
    for (const QString& rawLine : decoded->split(u'\n')) {
        ++number;
        const QString line = rawLine.endsWith(u'\r') ? rawLine.chopped(1) : rawLine;
        const QString bare = line.trimmed();
        if (bare.isEmpty() || bare.startsWith(u'#'))
            continue;
        if (bare.startsWith(u'[')) {
            if (!bare.endsWith(u']'))
                return failed(QStringLiteral("line %1 is not a group header").arg(number));
            group = bare.mid(1, bare.size() - 2);
            // The main group comes first and only once; a later copy would be a second meaning.
            if (group == mainGroup && seenMain)
                return failed(QStringLiteral("it has two [Desktop Entry] groups"));
            if (!seenMain && group != mainGroup)
                return failed(QStringLiteral("its first group is not [Desktop Entry]"));
            seenMain = seenMain || group == mainGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Checked before other groups are passed over, so a stray line in an action group makes
        // the whole file fail. A key ahead of the first header fails as well, since the group is
        // still empty.
        if (equals <= 0 || group.isEmpty())
            return failed(QStringLiteral("line %1 is not a key and value").arg(number));
        if (group != mainGroup)
            continue;
        // The key keeps its locale part, so "Name[de]" is stored apart from "Name". The value
        // stays escaped: trimming happens here and unescaping later in value(), which is how a
        // leading \s comes through as a blank.
        const QString key = line.left(equals).trimmed();
        // The first of a repeated key counts, as the desktop's own readers do.
        if (!entry.m_raw.contains(key))
            entry.m_raw.insert(key, line.mid(equals + 1).trimmed());
    }
    if (!seenMain)
        return failed(QStringLiteral("it has no [Desktop Entry] group"));
    return entry;
}

std::optional<QString> DesktopEntry::value(const QString& key) const
{
    const auto found = m_raw.constFind(key);
    if (found == m_raw.constEnd())
        return std::nullopt;
    return unescape(*found);
}

std::optional<QString> DesktopEntry::localized(const QString& key, const QString& locale) const
{
    // The modifier is cut off first because it follows the encoding; cutting at "." first would
    // lose it. "de_AT.UTF-8@euro" gives the modifier "euro", the language "de" and the country
    // "AT", so the suffixes tried are de_AT@euro, de_AT, de@euro and de.
    QString rest = locale;
    QString modifier;
    if (const qsizetype at = rest.indexOf(u'@'); at >= 0) {
        modifier = rest.mid(at + 1);
        rest.truncate(at);
    }
    if (const qsizetype dot = rest.indexOf(u'.'); dot >= 0)
        rest.truncate(dot);
    QString language = rest;
    QString country;
    if (const qsizetype underscore = rest.indexOf(u'_'); underscore >= 0) {
        language = rest.left(underscore);
        country = rest.mid(underscore + 1);
    }
    QStringList tried;
    if (!language.isEmpty()) {
        if (!country.isEmpty() && !modifier.isEmpty())
            tried << language + u'_' + country + u'@' + modifier;
        if (!country.isEmpty())
            tried << language + u'_' + country;
        if (!modifier.isEmpty())
            tried << language + u'@' + modifier;
        tried << language;
    }
    // A translation that is present but empty still counts as found and ends the search. An empty
    // locale leaves nothing to try and goes straight to the plain key.
    for (const QString& suffix : tried)
        if (std::optional<QString> found = value(key + u'[' + suffix + u']'))
            return found;
    return value(key);
}

bool DesktopEntry::flag(const QString& key) const
{
    // An absent key compares unequal and gives false, as do "True" and "1".
    return value(key) == QStringLiteral("true");
}

QStringList DesktopEntry::list(const QString& key) const
{
    const std::optional<QString> text = value(key);
    if (!text)
        return {};
    QStringList items;
    QString current;
    for (qsizetype i = 0; i < text->size(); ++i) {
        const QChar c = (*text)[i];
        // value() leaves "\;" in place, so it can be told from a separator here: "a;b\;c;" gives
        // "a" and "b;c". The last item needs no ";" after it.
        if (c == u'\\' && i + 1 < text->size() && (*text)[i + 1] == u';') {
            current += u';';
            ++i;
        } else if (c == u';') {
            if (!current.isEmpty())
                items << std::exchange(current, {});
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        items << current;
    return items;
}

Result<QStringList> DesktopEntry::arguments(const QString& locale, const QString& location) const
{
    const std::optional<QString> exec = value(QStringLiteral("Exec"));
    if (!exec || exec->trimmed().isEmpty())
        return failed(QStringLiteral("it has no Exec line"));
    Result<std::vector<Word>> words = splitExec(*exec);
    if (!words)
        return failed(words.error());
    QStringList argv;
    for (const Word& word : *words) {
        if (word.quoted) {
            // A quoted argument is taken as written, save a doubled percent sign.
            argv << QString(word.text).replace(QStringLiteral("%%"), QStringLiteral("%"));
            continue;
        }
        QString out;
        // Tells a word that held nothing but removed codes from one that came out empty otherwise:
        // "%U" vanishes, "--file=%f" stays as "--file=", and "%c" without a name gives an empty
        // argument.
        bool dropped = false;
        for (qsizetype i = 0; i < word.text.size(); ++i) {
            const QChar c = word.text[i];
            if (c != u'%') {
                out += c;
                continue;
            }
            if (i + 1 == word.text.size())
                return failed(QStringLiteral("its Exec line ends in a lone %"));
            const QChar code = word.text[++i];
            switch (code.unicode()) {
            case u'%':
                out += u'%';
                break;
            case u'f':
            case u'F':
            case u'u':
            case u'U':
            case u'd':
            case u'D':
            case u'n':
            case u'N':
            case u'v':
            case u'm':
                dropped = true;
                break;
            case u'i':
                // "--icon" and the icon as two arguments, and only as a whole argument.
                if (const std::optional<QString> icon = value(QStringLiteral("Icon")); icon && !icon->isEmpty()) {
                    argv << QStringLiteral("--icon") << *icon;
                }
                dropped = true;
                break;
            case u'c':
                out += localized(QStringLiteral("Name"), locale).value_or(QString());
                break;
            case u'k':
                out += location;
                break;
            default:
                return failed(QStringLiteral("its Exec line has an unknown field code %%1").arg(code));
            }
        }
        if (!out.isEmpty() || !dropped)
            argv << out;
    }
    if (argv.isEmpty() || argv.first().isEmpty())
        return failed(QStringLiteral("its Exec line names no program"));
    return argv;
}

// The first blank alone needs "\s", since trimming stops there: two blanks and "a" become "\s a".
// A leading tab or line break has already been escaped by the loop.
QString DesktopEntry::escapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
            break;
        }
    }
    // A leading blank would be trimmed away when the entry is read.
    if (out.startsWith(u' '))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

// The argument a$b becomes "a\$b" with its quotes, and 50% becomes 50%% without them. An empty
// argument is written as a pair of quotes so that it isn't lost. In a file the result also needs
// escapeValue(), because value() takes off one layer of backslashes before splitExec() sees the
// text.
QString DesktopEntry::quoteArgument(const QString& argument)
{
    QString doubled = argument;
    doubled.replace(u'%', QStringLiteral("%%"));
    if (!doubled.isEmpty() && std::none_of(doubled.begin(), doubled.end(), isReserved))
        return doubled;
    QString out = QStringLiteral("\"");
    for (const QChar c : std::as_const(doubled)) {
        if (QStringView(u"\"`$\\").contains(c))
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

} // namespace merrowby
