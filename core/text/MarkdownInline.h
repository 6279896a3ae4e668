#pragma once

// Inline Markdown read into a small tree: emphasis, strong emphasis, code spans, links
// (inline links and autolinks), backslash escapes and character references, after the
// CommonMark rules for these. White space is kept as written (line breaks stay in the text),
// raw HTML stays literal text, and an image shows its description. Reading never fails:
// markers that match nothing are text.

#include <QString>

#include <vector>

namespace merrowby {

namespace MarkdownInline {

struct Node {
    enum class Kind { Text, Code, Emphasis, Strong, Link };
    Kind kind = Kind::Text;
    QString text{};               // Text and Code
    QString destination{};        // Link: the address as written (escapes and references resolved)
    std::vector<Node> children{}; // Emphasis, Strong and Link

    friend bool operator==(const Node&, const Node&) = default;
};

std::vector<Node> parse(const QString& text);

// Text to set into Markdown that reads back as exactly itself: every ASCII punctuation
// character escaped with a backslash.
QString escaped(const QString& text);
// A code span that holds exactly the text (CommonMark strips a single space at both ends of a
// span that has one, so padding is added where that would take off a space of the text, or
// where a backtick would join the fence). A span reads a line break as a space, so a text with
// line breaks is a span for each line with the breaks kept between them; the empty text, which
// no span holds, is the empty text.
QString codeSpan(const QString& text);

} // namespace MarkdownInline
} // namespace merrowby
