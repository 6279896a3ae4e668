/*
 * Turns card text into styled spans, and splits a string into text and icon pieces. The Markdown
 * path parses the text into a tree, flattens it into spans that carry the attributes of the nodes
 * around them, and on request passes these on to have bare addresses linked. Both steps build
 * their result through the same merging add, so neighbours with equal attributes come out as one
 * span. The icon splitter stands apart and knows nothing of spans; callers run it on a span's
 * text.
 */
#include "core/cards/RichText.h"

#include "core/cards/Design.h"
#include "core/cards/LinkOpener.h"
#include "core/text/LinkText.h"
#include "core/text/MarkdownInline.h"

#include <QRegularExpression>
#include <QUrl>

namespace merrowby {

namespace RichText {

namespace {

constexpr qsizetype maxIconName = 64;
// Longer than the body of any valid token: a name, ":" and a hue word (six letters at most).
constexpr qsizetype maxTokenBody = maxIconName + 1 + 16;

using MarkdownInline::Node;

// Formatting inside the nodes leaves no trace: "a" followed by an emphasised "b" reads "ab". This
// lets a link's title be compared with its address.
QString visibleText(const std::vector<Node>& nodes)
{
    QString out;
    for (const Node& n : nodes)
        out += n.kind == Node::Kind::Text || n.kind == Node::Kind::Code ? n.text : visibleText(n.children);
    return out;
}

// A relative address such as "docs/a" has an empty scheme and is refused.
bool allowedScheme(const QString& address)
{
    return LinkOpener::schemes().contains(QUrl(address).scheme().toLower());
}

struct Flatten {
    bool links;
    bool titledLinks;
    std::vector<Span> out;

    // Drops empty text and extends the last span when all attributes match. An attribute added to
    // Span must be compared here too, or stretches that differ only in it would merge.
    void add(Span span)
    {
        if (span.text.isEmpty())
            return;
        if (!out.empty()) {
            Span& last = out.back();
            if (last.strong == span.strong && last.emphasis == span.emphasis && last.code == span.code
                && last.link == span.link) {
                last.text += span.text;
                return;
            }
        }
        out.push_back(std::move(span));
    }

    // The style is copied for each node, so an attribute set for one node reaches its children but
    // not its siblings.
    void walk(const std::vector<Node>& nodes, Span style)
    {
        for (const Node& n : nodes) {
            Span inner = style;
            switch (n.kind) {
            case Node::Kind::Text:
                inner.text = n.text;
                add(inner);
                break;
            case Node::Kind::Code:
                inner.text = n.text;
                inner.code = true;
                add(inner);
                break;
            case Node::Kind::Emphasis:
                inner.emphasis = true;
                walk(n.children, inner);
                break;
            case Node::Kind::Strong:
                inner.strong = true;
                walk(n.children, inner);
                break;
            case Node::Kind::Link:
                // A refused link loses only its address: its children are walked all the same, so
                // the title stays as text.
                if (links && allowedScheme(n.destination) && (titledLinks || visibleText(n.children) == n.destination))
                    inner.link = n.destination;
                walk(n.children, inner);
                break;
            }
        }
    }
};

} // namespace

std::vector<Span> inlineMarkdown(const QString& text, bool links, bool autolink, bool titledLinks)
{
    Flatten flatten{links, titledLinks, {}};
    flatten.walk(MarkdownInline::parse(text), Span{});
    if (links && autolink)
        return detectLinks(flatten.out);
    return flatten.out;
}

std::vector<Span> detectLinks(const std::vector<Span>& spans)
{
    // Searching the joined text finds an address that runs across spans, such as one with an
    // emphasised middle.
    QString plain;
    for (const Span& span : spans)
        plain += span.text;
    const std::vector<LinkText::Found> found = LinkText::find(plain);
    if (found.empty())
        return spans;

    // Where each span starts in the plain text, and whether any part of a range is a link already.
    std::vector<qsizetype> starts;
    // One entry more than there are spans, so that starts[i + 1] is the end of span i for the last
    // one too. Texts of 3 and 5 characters give 0, 3, 8.
    starts.reserve(spans.size() + 1);
    qsizetype at = 0;
    for (const Span& span : spans) {
        starts.push_back(at);
        at += span.text.size();
    }
    starts.push_back(at);
    // Both ranges exclude their end, so a link that stops exactly where an address starts does not
    // count as overlapping.
    const auto linkedWithin = [&](qsizetype from, qsizetype to) {
        for (size_t i = 0; i < spans.size(); ++i)
            if (!spans[i].link.isEmpty() && starts[i] < to && starts[i + 1] > from)
                return true;
        return false;
    };
    struct Range {
        qsizetype from, to;
        QString url;
    };
    std::vector<Range> ranges;
    for (const LinkText::Found& f : found)
        if (LinkOpener::schemes().contains(f.scheme()) && !linkedWithin(f.start, f.start + f.length))
            ranges.push_back({f.start, f.start + f.length, f.url});
    if (ranges.empty())
        return spans;

    // Only add() is used here, for its merging, so the two flags have no effect.
    Flatten out{true, true, {}};
    size_t next = 0;
    for (size_t i = 0; i < spans.size(); ++i) {
        const Span& span = spans[i];
        qsizetype from = starts[i];
        const qsizetype to = starts[i + 1];
        // Each turn emits the stretch up to the next border: a span from 0 to 10 with a range from
        // 4 to 7 is cut at 4, 7 and 10. The cut lies beyond "from" each time, so the loop ends.
        // Since "next" only moves forward, also from span to span, the ranges have to be in
        // ascending order.
        while (from < to) {
            while (next < ranges.size() && ranges[next].to <= from)
                ++next;
            Span piece = span;
            qsizetype cut = to;
            if (next < ranges.size() && ranges[next].from <= from) {
                cut = std::min(to, ranges[next].to);
                piece.link = ranges[next].url;
            } else if (next < ranges.size()) {
                cut = std::min(to, ranges[next].from);
            }
            piece.text = span.text.mid(from - starts[i], cut - from);
            out.add(std::move(piece));
            from = cut;
        }
    }
    return out.out;
}

bool isIconName(const QString& name)
{
    if (name.isEmpty() || name.size() > maxIconName)
        return false;
    // Plain ranges rather than QChar::isLower(), which would also accept letters outside ASCII.
    for (QChar c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.';
        if (!ok)
            return false;
    }
    return true;
}

std::vector<Piece> pieces(const QString& text)
{
    static const QString open = QStringLiteral("{icon:");
    std::vector<Piece> out;
    QString pending;
    qsizetype at = 0;
    while (true) {
        const qsizetype start = text.indexOf(open, at);
        const qsizetype bodyStart = start + open.size();
        if (start < 0) {
            pending += QStringView(text).sliced(at);
            break;
        }
        // A body longer than a name, ":" and a hue word is no token wherever its "}" stands (and
        // with no "}" at all the rest stays text either way); looking no further keeps a long text
        // of unclosed tokens from being read again for each of them.
        const qsizetype window = std::min(maxTokenBody + 1, text.size() - bodyStart);
        // The window holds at most 64 + 1 + 16 = 81 characters of body and one more for the "}".
        const qsizetype found = QStringView(text).sliced(bodyStart, window).indexOf(u'}');
        const qsizetype close = found < 0 ? -1 : bodyStart + found;
        const QStringList parts = close < 0 ? QStringList() : text.mid(bodyStart, close - bodyStart).split(u':');
        // The order of the tests matters: parts is empty when there is no "}", so parts[0] may
        // only be read after close is checked. An empty body still splits into one empty part,
        // which isIconName() refuses.
        const bool valid = close >= 0 && parts.size() <= 2 && isIconName(parts[0])
                           && (parts.size() == 1 || Design::hue(parts[1]).has_value());
        // Only the opening is passed over, so a token inside a broken one is still found:
        // "{icon:{icon:star}" gives the text "{icon:" and the icon "star".
        if (!valid) {
            pending += QStringView(text).sliced(at, bodyStart - at);
            at = bodyStart;
            continue;
        }
        pending += QStringView(text).sliced(at, start - at);
        // Text and refused openings have gathered here as one piece; two icons side by side get no
        // empty piece between them.
        if (!pending.isEmpty())
            out.push_back(Piece::plain(pending));
        pending.clear();
        out.push_back(Piece::icon(parts[0], parts.size() == 2 ? std::optional<QString>(parts[1]) : std::nullopt));
        at = close + 1;
    }
    if (!pending.isEmpty())
        out.push_back(Piece::plain(pending));
    return out;
}

} // namespace RichText
} // namespace merrowby
