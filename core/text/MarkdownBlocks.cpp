#include "core/text/MarkdownBlocks.h"

#include "core/text/Unicode.h"

#include <algorithm>

namespace merrowby {

namespace MarkdownBlocks {

namespace {

// A numbered item's number has one to this many characters.
constexpr qsizetype maxNumberLength = 3;
// A fence is at least this many backquotes or tildes.
constexpr qsizetype minFence = 3;

int maxHeadingLevel(bool full)
{
    return full ? 6 : 3;
}

// Three or more of one of "-", "*", "_" once spaces are taken out. A tab is not taken
// out, so it spoils the rule.
bool isRule(const QString& line)
{
    QString rest = line;
    rest.remove(QChar(u' '));
    if (rest.size() <= 2)
        return false;
    QChar first = rest.front();
    if (first != u'-' && first != u'*' && first != u'_')
        return false;
    return std::all_of(rest.begin(), rest.end(), [first](QChar c) { return c == first; });
}

bool isTableSeparator(const QString& line)
{
    QString t = Unicode::trimmed(line);
    if (!t.startsWith(u'|') || !t.contains(u'-'))
        return false;
    return std::all_of(t.begin(), t.end(), [](QChar c) { return c == u'|' || c == u'-' || c == u':' || c == u' '; });
}

// The cells of a trimmed table row: outer pipes dropped, split at unescaped pipes, trimmed.
QStringList cells(const QString& row)
{
    QString s = row;
    if (s.startsWith(u'|'))
        s.remove(0, 1);
    if (s.endsWith(u'|') && !s.endsWith(QStringLiteral("\\|")))
        s.chop(1);
    QStringList out;
    QString cell;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\\' && i + 1 < s.size()) {
            if (s[i + 1] == u'|')
                cell += u'|';
            else
                cell += QStringView(s).sliced(i, 2);
            ++i;
        } else if (c == u'|') {
            out << Unicode::trimmed(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    out << Unicode::trimmed(cell);
    return out;
}

// Whether a character ends where `at` stands: a mark that combines with the character before
// it (a space followed by U+0301 is one character, not a space) makes no boundary.
bool isCharacterBoundary(const QString& s, qsizetype at)
{
    if (at <= 0 || at >= s.size())
        return true;
    // Only a non-ASCII unit can join the character before it.
    if (s[at].unicode() < 0x80)
        return true;
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(s);
    return std::binary_search(bounds.begin(), bounds.end(), at);
}

// `s` begins with the characters of `prefix`, the last of them not joined by a following mark.
bool startsWithCharacters(const QString& s, QStringView prefix)
{
    return s.startsWith(prefix) && isCharacterBoundary(s, prefix.size());
}

std::optional<Block> heading(const QString& s, bool full)
{
    qsizetype run = 0;
    while (run < s.size() && s[run] == u'#')
        ++run;
    if (run < 1 || run > maxHeadingLevel(full) || run >= s.size() || s[run] != u' ' || !isCharacterBoundary(s, run + 1))
        return std::nullopt;
    return Block::heading(int(run), s.mid(run + 1));
}

// The first "." is preceded by one to three numeric characters and followed by a space.
std::optional<Block> numbered(const QString& s)
{
    if (!s.contains(u'.'))
        return std::nullopt;
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(s);
    const qsizetype count = qsizetype(bounds.size()) - 1;
    auto character = [&](qsizetype i) {
        return QStringView(s).sliced(bounds[size_t(i)], bounds[size_t(i) + 1] - bounds[size_t(i)]);
    };
    // Past the fourth character a first "." has too many characters before it.
    for (qsizetype dot = 0; dot < count && dot <= maxNumberLength; ++dot) {
        if (character(dot) != u".")
            continue;
        if (dot < 1 || dot + 1 >= count || character(dot + 1) != u" ")
            return std::nullopt;
        for (qsizetype i = 0; i < dot; ++i) {
            if (!Unicode::hasNumericType(Unicode::codePointAt(s, bounds[size_t(i)])))
                return std::nullopt;
        }
        return Block::numbered(s.left(bounds[size_t(dot)]), s.mid(bounds[size_t(dot) + 2]));
    }
    return std::nullopt;
}

// Consumes a fenced code block starting at lines[i] (whose trimmed form is `t`).
Block fenced(const QStringList& lines, qsizetype& i, const QString& t)
{
    const QChar fence = t.front();
    qsizetype run = 0;
    while (run < t.size() && t[run] == fence)
        ++run;
    // A mark joined to the last one makes that character no fence character.
    if (!isCharacterBoundary(t, run))
        --run;
    const QString lang = Unicode::trimmed(t.mid(run));
    QStringList code;
    for (++i; i < lines.size(); ++i) {
        const QString closing = Unicode::trimmed(lines[i]);
        if (closing.size() >= run
            && std::all_of(closing.begin(), closing.end(), [fence](QChar c) { return c == fence; }))
            break;
        code << lines[i];
    }
    // `i` stands on the closing line (or past the end): the caller's next step moves beyond it.
    return Block::code(lang, code.join(u'\n'));
}

bool opensFence(const QString& t)
{
    if (t.size() < minFence)
        return false;
    const QChar c = t.front();
    return (c == u'`' || c == u'~') && t[1] == c && t[2] == c && isCharacterBoundary(t, minFence);
}

} // namespace

const std::array<TaskPrefix, 4>& taskPrefixes()
{
    static const std::array<TaskPrefix, 4> prefixes{{
        {u"- [ ] ", false},
        {u"- [x] ", true},
        {u"* [ ] ", false},
        {u"* [x] ", true},
    }};
    return prefixes;
}

std::optional<Block> block(const QString& s, bool full)
{
    constexpr qsizetype taskLength = 6;
    if (s.size() >= taskLength && isCharacterBoundary(s, taskLength)) {
        const QString head = s.left(taskLength).toLower();
        for (const TaskPrefix& p : taskPrefixes()) {
            if (head == QStringView(p.prefix))
                return Block::task(p.checked, s.mid(taskLength));
        }
    }
    for (QStringView marker : {u"- ", u"* ", u"\u2022 "}) {
        if (startsWithCharacters(s, marker))
            return Block::bullet(s.mid(2));
    }
    if (full && startsWithCharacters(s, u"+ "))
        return Block::bullet(s.mid(2));
    if (startsWithCharacters(s, u"> "))
        return Block::quote(s.mid(2));
    if (full && s == QStringLiteral(">"))
        return Block::quote(QString());
    if (std::optional<Block> h = heading(s, full))
        return h;
    return numbered(s);
}

std::vector<Block> blocks(const QString& text, bool full)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normalised.split(u'\n');

    std::vector<Block> out;
    QStringList pending;
    auto flush = [&] {
        if (!pending.isEmpty())
            out.push_back(Block::paragraph(pending.join(u'\n')));
        pending.clear();
    };

    qsizetype i = 0;
    while (i < lines.size()) {
        const QString t = Unicode::trimmed(lines[i]);
        if (t.isEmpty()) {
            flush();
            ++i;
            continue;
        }
        if (full && opensFence(t)) {
            flush();
            out.push_back(fenced(lines, i, t));
            ++i;
            continue;
        }
        if (isRule(t)) {
            flush();
            out.push_back(Block::rule());
            ++i;
            continue;
        }
        if (startsWithCharacters(t, u"|") && i + 1 < lines.size() && isTableSeparator(lines[i + 1])) {
            flush();
            const QStringList header = cells(t);
            QList<QStringList> rows;
            for (i += 2; i < lines.size(); ++i) {
                const QString row = Unicode::trimmed(lines[i]);
                if (!startsWithCharacters(row, u"|"))
                    break;
                QStringList c = cells(row);
                while (c.size() > header.size())
                    c.removeLast();
                while (c.size() < header.size())
                    c << QString();
                rows << c;
            }
            out.push_back(Block::table(header, rows));
            continue; // the line that ended the table is read again
        }
        if (std::optional<Block> b = block(t, full)) {
            flush();
            out.push_back(*b);
        } else {
            pending << lines[i];
        }
        ++i;
    }
    flush();
    return out;
}

bool has(const QString& text)
{
    const std::vector<Block> found = blocks(text, false);
    return std::any_of(found.begin(), found.end(), [](const Block& b) { return b.kind != Block::Kind::Paragraph; });
}

} // namespace MarkdownBlocks
} // namespace merrowby
