/*
 * Reads the inline markup of a text into a tree of nodes, and writes plain text or code so that
 * this same reader gives it back. Reader walks the text once, gathering plain characters in text_
 * and finished pieces in the list items_, while delimiters_ and brackets_ hold iterators into that
 * list for marks that may still pair up. A "]" that completes a link or image settles the emphasis
 * inside it at once, and the remaining emphasis is settled at the end of the text. Pending text
 * must be flushed before another piece is appended, or the pieces would change order.
 */
#include "core/text/MarkdownInline.h"

#include <QHash>

#include <algorithm>
#include <list>
#include <map>
#include <tuple>

namespace merrowby {

namespace MarkdownInline {

namespace {

// Parentheses nest this deep inside a bare link address.
constexpr int maxParenDepth = 32;
// A scheme of an autolink has two to this many characters.
constexpr qsizetype maxSchemeLength = 32;

// This set decides what a backslash can escape. It includes marks such as "$", "+" and "|", which
// Unicode files under symbols.
bool isAsciiPunctuation(char32_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// QChar::isPunct alone would miss the ASCII symbols, so both tests are needed to judge what stands
// beside a "*" or "_" run.
bool isPunctuation(char32_t c)
{
    return isAsciiPunctuation(c) || QChar::isPunct(c);
}

// The Unicode space category takes in the no-break space too, so a "*" followed by U+00A0 can't
// open emphasis.
bool isWhitespace(char32_t c)
{
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u'\v'
           || QChar::category(c) == QChar::Separator_Space;
}

// The code point that ends just before `at`, or a line feed at the start (a line's edge counts as space).
char32_t before(const QString& s, qsizetype at)
{
    if (at <= 0)
        return u'\n';
    // A surrogate pair is joined first, because half of a pair has no useful category. A lone
    // surrogate is returned as it stands.
    if (at >= 2 && s[at - 1].isLowSurrogate() && s[at - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(s[at - 2], s[at - 1]);
    return s[at - 1].unicode();
}

// The counterpart of before(): the code point that starts at `at`, with the end of the text
// counting as a line feed.
char32_t after(const QString& s, qsizetype at)
{
    if (at >= s.size())
        return u'\n';
    if (at + 1 < s.size() && s[at].isHighSurrogate() && s[at + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(s[at], s[at + 1]);
    return s[at].unicode();
}

// Names are matched with their case, so "&AMP;" is not found here and stays text.
const QHash<QString, QString>& namedReferences()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("amp"), QStringLiteral("&")},        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},         {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},       {QStringLiteral("nbsp"), QStringLiteral("\u00A0")},
        {QStringLiteral("copy"), QStringLiteral("\u00A9")},  {QStringLiteral("reg"), QStringLiteral("\u00AE")},
        {QStringLiteral("trade"), QStringLiteral("\u2122")}, {QStringLiteral("hellip"), QStringLiteral("\u2026")},
        {QStringLiteral("mdash"), QStringLiteral("\u2014")}, {QStringLiteral("ndash"), QStringLiteral("\u2013")},
        {QStringLiteral("euro"), QStringLiteral("\u20AC")},  {QStringLiteral("deg"), QStringLiteral("\u00B0")},
        {QStringLiteral("times"), QStringLiteral("\u00D7")}, {QStringLiteral("middot"), QStringLiteral("\u00B7")},
    };
    return names;
}

// A character reference at s[at] ("&"): its text and length, or a length of 0.
std::pair<QString, qsizetype> reference(const QString& s, qsizetype at)
{
    // A reference is short: looking no further than its longest form keeps a text of many "&"
    // from being searched to its end for each of them.
    constexpr qsizetype longest = 40;
    // `end` counts from the character after "&". For "&amp;" at 0 it is 3, so the semicolon is at
    // 4, the body is "amp" and the length is 5.
    const qsizetype end = QStringView(s).sliced(at + 1, std::min(longest, s.size() - at - 1)).indexOf(u';');
    if (end < 0)
        return {{}, 0};
    const qsizetype semicolon = at + 1 + end;
    const QString body = s.mid(at + 1, semicolon - at - 1);
    const qsizetype length = semicolon - at + 1;
    if (body.startsWith(u'#')) {
        const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
        const QString digits = body.mid(hex ? 2 : 1);
        // With at most six hex or seven decimal digits the value can't overflow a 32-bit uint.
        if (digits.isEmpty() || digits.size() > (hex ? 6 : 7))
            return {{}, 0};
        bool ok = false;
        const uint value = digits.toUInt(&ok, hex ? 16 : 10);
        // The number conversion accepts a leading sign, which a reference can't have: "&#+65;"
        // stays text.
        if (!ok || std::any_of(digits.begin(), digits.end(), [](QChar c) { return c == u'+' || c == u'-'; }))
            return {{}, 0};
        // Zero, surrogates and values past the Unicode range become U+FFFD. They still count as
        // references, so "&#0;" is consumed whole.
        const char32_t c = (value == 0 || value > 0x10FFFF || QChar::isSurrogate(value)) ? 0xFFFD : char32_t(value);
        return {QString::fromUcs4(&c, 1), length};
    }
    const auto found = namedReferences().constFind(body);
    if (found == namedReferences().constEnd())
        return {{}, 0};
    return {*found, length};
}

// The text of a destination or title with backslash escapes and references resolved.
QString unescaped(const QString& s)
{
    // Resolved text is not read a second time: "&amp;lt;" gives "&lt;", and "\&amp;" gives "&amp;"
    // because the escaped "&" is already past. A backslash before anything but ASCII punctuation
    // is kept.
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 1 < s.size() && isAsciiPunctuation(s[i + 1].unicode())) {
            out += s[++i];
        } else if (s[i] == u'&') {
            const auto [text, length] = reference(s, i);
            if (length > 0) {
                out += text;
                // One less than the length, since the loop itself steps over the last character.
                i += length - 1;
            } else {
                out += s[i];
            }
        } else {
            out += s[i];
        }
    }
    return out;
}

// One piece of the text read so far. Delimiters and brackets are provisional: they turn into
// structure when a partner is found and otherwise end up as the characters typed.
struct Item {
    enum class Kind { Node, Delimiter, Bracket } kind = Kind::Node;
    Node node{};
    // Delimiter runs
    QChar ch{};
    // Marks not yet used. It falls as pairs are made, and what is left is shown as text.
    int count = 0;
    // The run's length as typed, which never changes: the multiple-of-three test in
    // processEmphasis() needs it after some marks have been used.
    int original = 0;
    bool canOpen = false;
    bool canClose = false;
    // Rises with the position in the text and stays fixed when delimiters_ shrinks, so it can mark
    // a place in that list where an index could not.
    quint64 id = 0;
    // Brackets
    bool image = false;
};

using Items = std::list<Item>;
using Place = Items::iterator;

// An opener waiting for its "]". The stack is last in, first out, so any bracket opened after this
// one has been popped by the time it is matched.
struct BracketEntry {
    Place place;
    // The size of delimiters_ when the bracket was read. Delimiters from this index on are inside
    // the brackets, and emphasis can't reach across the bracket.
    std::size_t delimiterBottom;
    bool image;
    // Cleared once a later link is complete. The entry stays on the stack so that its own "]" is
    // still matched to it and not to an outer bracket.
    bool active = true;
};

class Reader {
public:
    // Keeps a reference, so the string must outlive the reader and stay unchanged. A reader serves
    // one read().
    explicit Reader(const QString& s) : s_(s) {}

    std::vector<Node> read()
    {
        // Each step must move pos_ forward, also when markup turns out to be plain text, or this
        // loop would not end.
        while (pos_ < s_.size())
            step();
        flushText();
        processEmphasis(0);
        return nodes(items_.begin(), items_.end());
    }

private:
    void step()
    {
        const QChar c = s_[pos_];
        // A case that returns has already moved pos_. A case that breaks has consumed nothing, and
        // its character is added as text below the switch.
        switch (c.unicode()) {
        case u'\\':
            if (pos_ + 1 < s_.size() && isAsciiPunctuation(s_[pos_ + 1].unicode())) {
                text_ += s_[pos_ + 1];
                pos_ += 2;
            } else {
                text_ += c;
                ++pos_;
            }
            return;
        case u'`':
            codeSpan();
            return;
        case u'*':
        case u'_':
            delimiterRun();
            return;
        case u'[':
            bracket(false, 1);
            return;
        case u'!':
            if (pos_ + 1 < s_.size() && s_[pos_ + 1] == u'[') {
                bracket(true, 2);
                return;
            }
            break;
        case u']':
            closeBracket();
            return;
        case u'<':
            if (autolink())
                return;
            break;
        case u'&': {
            // A decoded character goes straight to text_ and never acts as markup: "&#42;a&#42;"
            // shows "*a*" without emphasis.
            const auto [text, length] = reference(s_, pos_);
            if (length > 0) {
                text_ += text;
                pos_ += length;
                return;
            }
            break;
        }
        default:
            break;
        }
        text_ += c;
        ++pos_;
    }

    void flushText()
    {
        if (text_.isEmpty())
            return;
        Item item;
        item.node.text = text_;
        items_.push_back(std::move(item));
        text_.clear();
    }

    void push(Node node)
    {
        flushText();
        Item item;
        item.node = std::move(node);
        items_.push_back(std::move(item));
    }

    // Backslashes, references and other markup are not interpreted inside the span, since the
    // content is copied from the source.
    void codeSpan()
    {
        qsizetype run = 0;
        while (pos_ + run < s_.size() && s_[pos_ + run] == u'`')
            ++run;
        const qsizetype start = pos_ + run;
        for (qsizetype at = start; at < s_.size();) {
            if (s_[at] != u'`') {
                ++at;
                continue;
            }
            qsizetype closing = 0;
            while (at + closing < s_.size() && s_[at + closing] == u'`')
                ++closing;
            // Runs are compared whole. In "`` a`b ``" the single backquote doesn't match the
            // opening two, so the span goes on and yields "a`b".
            if (closing == run) {
                QString code = s_.mid(start, at - start);
                code.replace(u'\n', u' ');
                // One space comes off each end, and only when both ends have one. A span of
                // nothing but spaces keeps them all.
                if (code.size() >= 2 && code.front() == u' ' && code.back() == u' '
                    && !std::all_of(code.begin(), code.end(), [](QChar ch) { return ch == u' '; }))
                    code = code.mid(1, code.size() - 2);
                push(Node{Node::Kind::Code, code});
                pos_ = at + closing;
                return;
            }
            at += closing;
        }
        // No closing run of the same length: the backquotes are text.
        text_ += s_.mid(pos_, run);
        // Just the opening run is passed over. What follows is read as usual and may hold markup.
        pos_ += run;
    }

    // Stores a run of "*" or "_" with what it may do. Pairing waits until the text after it is
    // known.
    void delimiterRun()
    {
        const QChar ch = s_[pos_];
        qsizetype run = 0;
        while (pos_ + run < s_.size() && s_[pos_ + run] == ch)
            ++run;
        // The neighbours come from the source and not from text_, so a character reference before
        // the run counts by its ";".
        const char32_t prev = before(s_, pos_);
        const char32_t next = after(s_, pos_ + run);
        // `left` means the run leans on the text after it, `right` on the text before it. In "a
        // *b*" the first run is left and the second right; in "a*b*c" both runs are both.
        const bool left = !isWhitespace(next) && (!isPunctuation(next) || isWhitespace(prev) || isPunctuation(prev));
        const bool right = !isWhitespace(prev) && (!isPunctuation(prev) || isWhitespace(next) || isPunctuation(next));
        Item item;
        item.kind = Item::Kind::Delimiter;
        item.ch = ch;
        item.count = item.original = int(run);
        if (ch == u'*') {
            item.canOpen = left;
            item.canClose = right;
        } else {
            // An underscore inside a word does nothing: in "snake_case" the run is both left and
            // right with letters around it, so it can neither open nor close.
            item.canOpen = left && (!right || isPunctuation(prev));
            item.canClose = right && (!left || isPunctuation(next));
        }
        item.id = ++lastId_;
        flushText();
        items_.push_back(std::move(item));
        delimiters_.push_back(std::prev(items_.end()));
        pos_ += run;
    }

    void bracket(bool image, qsizetype length)
    {
        flushText();
        Item item;
        item.kind = Item::Kind::Bracket;
        item.image = image;
        // The typed "[" or "![" is kept so that an opener without a link can be shown again.
        item.node.text = s_.mid(pos_, length);
        items_.push_back(std::move(item));
        brackets_.push_back({std::prev(items_.end()), delimiters_.size(), image});
        pos_ += length;
    }

    // Pairs "]" with the nearest opener, which is used up whether or not a link follows. In "[a]"
    // nothing follows, so both brackets end up as text.
    void closeBracket()
    {
        if (brackets_.empty()) {
            text_ += u']';
            ++pos_;
            return;
        }
        BracketEntry opener = brackets_.back();
        brackets_.pop_back();
        std::optional<std::pair<QString, qsizetype>> link;
        if (opener.active)
            link = inlineLink(pos_ + 1);
        if (!link) {
            text_ += u']';
            ++pos_;
            return;
        }
        // The pending text belongs inside the brackets. Flushed later, it would land behind the
        // link.
        flushText();
        // This must come before the items are taken out: it reads them through delimiters_, and it
        // drops the entries that would otherwise point at erased items.
        processEmphasis(opener.delimiterBottom);
        std::vector<Node> inside = nodes(std::next(opener.place), items_.end());
        items_.erase(std::next(opener.place), items_.end());
        if (opener.image) {
            // An image shows its description.
            items_.erase(opener.place);
            // The description's nodes take the opener's place with their emphasis kept, and the
            // destination is dropped. Outer openers stay active, so a link may hold an image.
            for (Node& n : inside) {
                Item item;
                item.node = std::move(n);
                items_.push_back(std::move(item));
            }
        } else {
            Item& item = *opener.place;
            // The opener's item becomes the link in place. In "[a [b](u) c](v)" the inner link is
            // made and the outer opener switched off, so "[a " and " c](v)" remain text around it.
            item.kind = Item::Kind::Node;
            item.node = Node{Node::Kind::Link, {}, link->first, std::move(inside)};
            // No link inside a link: earlier openers can no longer make one.
            for (BracketEntry& b : brackets_)
                if (!b.image)
                    b.active = false;
        }
        pos_ = link->second;
    }

    // "(destination title)" at `at`: the destination and the position after ")".
    std::optional<std::pair<QString, qsizetype>> inlineLink(qsizetype at) const
    {
        if (at >= s_.size() || s_[at] != u'(')
            return std::nullopt;
        qsizetype p = at + 1;
        // Skips spaces and tabs and at most one line break, and tells whether it moved. A title
        // needs that answer, as it must be set apart from the destination.
        auto skipSpace = [&] {
            const qsizetype from = p;
            bool newline = false;
            while (p < s_.size() && (s_[p] == u' ' || s_[p] == u'\t' || (s_[p] == u'\n' && !newline))) {
                newline = newline || s_[p] == u'\n';
                ++p;
            }
            return p > from;
        };
        skipSpace();
        QString destination;
        if (p < s_.size() && s_[p] == u'<') {
            const qsizetype from = ++p;
            // Between "<" and ">" spaces and parentheses are allowed, so "(<b c>)" opens "b c". An
            // escaped ">" doesn't end the destination.
            while (p < s_.size() && s_[p] != u'>') {
                if (s_[p] == u'\n' || s_[p] == u'<')
                    return std::nullopt;
                if (s_[p] == u'\\' && p + 1 < s_.size())
                    ++p;
                ++p;
            }
            if (p >= s_.size())
                return std::nullopt;
            destination = unescaped(s_.mid(from, p - from));
            ++p;
        } else {
            const qsizetype from = p;
            int depth = 0;
            // A bare destination ends at a space, a control character or the ")" that has no
            // partner in it: "(a(b)c)" gives "a(b)c". It may be empty, as in "()".
            while (p < s_.size()) {
                const QChar c = s_[p];
                if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
                    break;
                if (c == u'\\' && p + 1 < s_.size() && isAsciiPunctuation(s_[p + 1].unicode())) {
                    p += 2;
                    continue;
                }
                if (c == u'(') {
                    if (++depth > maxParenDepth)
                        return std::nullopt;
                } else if (c == u')') {
                    if (depth == 0)
                        break;
                    --depth;
                }
                ++p;
            }
            if (depth != 0)
                return std::nullopt;
            destination = unescaped(s_.mid(from, p - from));
        }
        const bool spaced = skipSpace();
        // A title is checked for its form and then dropped, since the result carries no title.
        if (spaced && p < s_.size() && (s_[p] == u'"' || s_[p] == u'\'' || s_[p] == u'(')) {
            const QChar close = s_[p] == u'(' ? QChar(u')') : s_[p];
            for (++p; p < s_.size() && s_[p] != close; ++p) {
                if (s_[p] == u'\\' && p + 1 < s_.size())
                    ++p;
                else if (close == u')' && s_[p] == u'(')
                    return std::nullopt;
            }
            if (p >= s_.size())
                return std::nullopt;
            ++p;
            skipSpace();
        }
        if (p >= s_.size() || s_[p] != u')')
            return std::nullopt;
        return std::make_pair(destination, p + 1);
    }

    bool autolink()
    {
        // The next ">" is found once for all the "<" before it.
        if (nextClose_ != -1 && nextClose_ <= pos_)
            nextClose_ = s_.indexOf(u'>', pos_ + 1);
        // The stored position stays valid while it lies ahead of pos_, and -1 is final because
        // nothing further on can hold a ">". Many "<" without a ">" thus cost one search.
        const qsizetype close = nextClose_;
        if (close < 0)
            return false;
        // Looked at in place: the first space or "<" ends the search before anything is copied.
        const QStringView between = QStringView(s_).sliced(pos_ + 1, close - pos_ - 1);
        if (between.isEmpty() || std::any_of(between.begin(), between.end(), [](QChar c) {
                return c.unicode() <= 0x20 || c == u'<' || c.unicode() == 0x7F;
            }))
            return false;
        const QString inner = between.toString();
        QString destination;
        const qsizetype colon = inner.indexOf(u':');
        auto isSchemeChar = [](QChar c, bool first) {
            const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
            return first ? letter : letter || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
        };
        // No colon gives -1 and fails here. A single letter fails too, so "<c:x>" is not a link.
        bool scheme = colon >= 2 && colon <= maxSchemeLength;
        for (qsizetype i = 0; scheme && i < colon; ++i)
            scheme = isSchemeChar(inner[i], i == 0);
        if (scheme) {
            destination = inner;
        } else if (isEmail(inner)) {
            destination = QStringLiteral("mailto:") + inner;
        } else {
            return false;
        }
        // The address is shown without its angle brackets, and backslashes and references in it
        // stay as typed.
        push(Node{Node::Kind::Link, {}, destination, {Node{Node::Kind::Text, inner}}});
        pos_ = close + 1;
        return true;
    }

    // Checks the form alone. The domain may be a single label, and a second "@" fails because the
    // part after the first is held to letters, digits and hyphens.
    static bool isEmail(const QString& s)
    {
        const qsizetype at = s.indexOf(u'@');
        if (at <= 0 || at + 1 >= s.size())
            return false;
        static const QString local = QStringLiteral(".!#$%&'*+/=?^_`{|}~-");
        for (qsizetype i = 0; i < at; ++i) {
            const QChar c = s[i];
            if (!(c.unicode() < 0x80 && (c.isLetterOrNumber() || local.contains(c))))
                return false;
        }
        const QStringList labels = s.mid(at + 1).split(u'.');
        for (const QString& label : labels) {
            if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
                return false;
            for (QChar c : label)
                if (!(c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'-')))
                    return false;
        }
        return true;
    }

    // The CommonMark emphasis pass over the delimiters above `bottom`.
    void processEmphasis(std::size_t bottom)
    {
        // For each sort of closer, the id below which a search has already failed. Later closers
        // of that sort stop there, which keeps long rows of unmatched marks from being searched
        // again and again. Ids start at 1, so 0 means no limit.
        std::map<std::tuple<ushort, bool, int>, quint64> openersBottom;
        std::size_t ci = bottom;
        while (ci < delimiters_.size()) {
            Item& closer = *delimiters_[ci];
            if (!closer.canClose) {
                ++ci;
                continue;
            }
            const auto key = std::make_tuple(closer.ch.unicode(), closer.canOpen, closer.original % 3);
            const quint64 floor = openersBottom.count(key) ? openersBottom[key] : 0;
            std::ptrdiff_t found = -1;
            for (std::ptrdiff_t oi = std::ptrdiff_t(ci) - 1; oi >= std::ptrdiff_t(bottom); --oi) {
                const Item& opener = *delimiters_[std::size_t(oi)];
                if (opener.id <= floor)
                    break;
                if (opener.ch != closer.ch || !opener.canOpen)
                    continue;
                // When either run can both open and close, lengths adding up to a multiple of
                // three don't pair unless both are multiples. In "*foo**bar*" the "**" can't close
                // the first "*" (1 + 2 = 3), so the last "*" does, giving emphasis around
                // "foo**bar".
                const bool odd = (opener.canClose || closer.canOpen) && (opener.original + closer.original) % 3 == 0
                                 && !(opener.original % 3 == 0 && closer.original % 3 == 0);
                if (!odd) {
                    found = oi;
                    break;
                }
            }
            if (found < 0) {
                openersBottom[key] = ci == 0 ? 0 : delimiters_[ci - 1]->id;
                // A run that can't open either is of no more use and leaves the stack. Its item
                // stays in items_ and is shown as text.
                if (!closer.canOpen)
                    delimiters_.erase(delimiters_.begin() + std::ptrdiff_t(ci));
                else
                    ++ci;
                continue;
            }
            const Place openerPlace = delimiters_[std::size_t(found)];
            const Place closerPlace = delimiters_[ci];
            Item& opener = *openerPlace;
            // Two marks make strong, one makes emphasis. "***a***" first uses two on each side,
            // then the loop meets the same closer again and wraps the strong node in emphasis.
            const int use = (opener.count >= 2 && closer.count >= 2) ? 2 : 1;
            opener.count -= use;
            closer.count -= use;
            Node wrapper{use == 2 ? Node::Kind::Strong : Node::Kind::Emphasis};
            // The nodes are copied out before their items are erased. Marks left on the opener
            // stay outside the wrapper: "**a*" gives a "*" and then emphasis around "a".
            wrapper.children = nodes(std::next(openerPlace), closerPlace);
            items_.erase(std::next(openerPlace), closerPlace);
            Item wrapped;
            wrapped.node = std::move(wrapper);
            items_.insert(closerPlace, std::move(wrapped));
            // Delimiters between the pair are now text inside the wrapper. Their items are gone,
            // so these iterators must go too.
            delimiters_.erase(delimiters_.begin() + found + 1, delimiters_.begin() + std::ptrdiff_t(ci));
            // The closer has moved to just behind the opener. It moves down one more if the opener
            // is used up, and if it is itself used up, `ci` then names the next run.
            ci = std::size_t(found) + 1;
            if (opener.count == 0) {
                items_.erase(openerPlace);
                delimiters_.erase(delimiters_.begin() + found);
                --ci;
            }
            if (closer.count == 0) {
                items_.erase(closerPlace);
                delimiters_.erase(delimiters_.begin() + std::ptrdiff_t(ci));
            }
        }
        // Nothing above `bottom` may pair later. Entries below it belong to the text outside the
        // brackets and are left alone.
        delimiters_.resize(std::min(delimiters_.size(), bottom));
    }

    // The nodes of a stretch of items: delimiters and brackets left over are text; texts side
    // by side become one.
    static std::vector<Node> nodes(Place from, Place to)
    {
        // Copies the nodes and leaves the items in place, so callers erase the stretch themselves.
        std::vector<Node> out;
        for (Place it = from; it != to; ++it) {
            Node n;
            switch (it->kind) {
            case Item::Kind::Node:
                n = it->node;
                break;
            case Item::Kind::Delimiter:
                n.text = QString(it->count, it->ch);
                break;
            case Item::Kind::Bracket:
                n.text = it->node.text;
                break;
            }
            if (n.kind == Node::Kind::Text && n.text.isEmpty())
                continue;
            if (n.kind == Node::Kind::Text && !out.empty() && out.back().kind == Node::Kind::Text)
                out.back().text += n.text;
            else
                out.push_back(std::move(n));
        }
        return out;
    }

    const QString& s_;
    qsizetype pos_ = 0;
    QString text_;
    // A linked list, because inserting or erasing one item leaves iterators to the others valid,
    // and delimiters_ and brackets_ depend on that.
    Items items_;
    std::vector<Place> delimiters_;
    std::vector<BracketEntry> brackets_;
    quint64 lastId_ = 0;
    qsizetype nextClose_ = 0; // the first ">" after the last "<" looked at; -1: none is left
};

} // namespace

std::vector<Node> parse(const QString& text)
{
    return Reader(text).read();
}

// Puts a backslash before every ASCII punctuation mark or symbol, whether or not it would act as
// markup there: "a*b." becomes "a\*b\.". parse() then reads the result as plain text again.
QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        if (c.unicode() < 0x80 && (c.isPunct() || c.isSymbol()))
            out += u'\\';
        out += c;
    }
    return out;
}

QString codeSpan(const QString& text)
{
    // A span reads its line breaks as spaces and can't be empty: each line is a span of its own,
    // the breaks stay between them, and an empty line is nothing.
    if (text.isEmpty())
        return {};
    if (text.contains(u'\n')) {
        // The split lines hold no line break, so the call goes one level deep. "a", an empty line
        // and "b" give two spans with the empty line between them.
        QStringList lines = text.split(u'\n');
        for (QString& line : lines)
            line = codeSpan(line);
        return lines.join(u'\n');
    }
    // The fence is longer than any run of backticks inside.
    qsizetype longest = 0;
    qsizetype run = 0;
    // Finds the longest run: "a`b" has 1, so its fence is two backquotes and the single one inside
    // can't close it.
    for (QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const QString fence(longest + 1, u'`');
    // A padding space goes where a backtick would join the fence, and where the reader would take
    // off a space the text has at both ends.
    const bool spacedEnds = text.size() >= 2 && text.front() == u' ' && text.back() == u' '
                            && !std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; });
    // Text that starts with a backquote, such as "`a", becomes "`` `a ``". The pad goes on both
    // ends because the reader takes off a space only when both have one.
    const QString pad = text.startsWith(u'`') || text.endsWith(u'`') || spacedEnds ? QStringLiteral(" ") : QString();
    return fence + pad + text + pad + fence;
}

} // namespace MarkdownInline
} // namespace merrowby
