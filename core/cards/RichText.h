#pragma once

// A little formatting inside card texts: inline Markdown (emphasis, strong emphasis, code and
// links, read with a strict link policy) and icon tokens ("{icon:name}" or "{icon:name:hue}")
// that set a symbol inside a line of text.
//
//   for (const RichText::Span& span : RichText::inlineMarkdown(text, links, false, titled))
//       for (const RichText::Piece& piece : RichText::pieces(span.text)) ...
//
// App text is never read as HTML: the spans come from the Markdown reader's own model.

#include <QString>

#include <optional>
#include <vector>

namespace merrowby {

namespace RichText {

// A stretch of text with one set of attributes.
struct Span {
    QString text{};
    bool strong = false;
    bool emphasis = false;
    bool code = false;
    QString link{}; // the address when the stretch is a live link
    friend bool operator==(const Span&, const Span&) = default;
};

// A text piece or an icon piece of a text.
struct Piece {
    enum class Kind { Text, Icon };
    Kind kind = Kind::Text;
    QString text{};               // Text: never empty
    QString name{};               // Icon: the symbol name
    std::optional<QString> hue{}; // Icon: one of the hue words, when given
    friend bool operator==(const Piece&, const Piece&) = default;

    static Piece plain(const QString& text) { return {Kind::Text, text}; }
    static Piece icon(const QString& name, std::optional<QString> hue = std::nullopt)
    {
        return {Kind::Icon, {}, name, std::move(hue)};
    }
};

// The spans of a text read as inline Markdown. Links are kept only when `links` is on and the
// address is a web or mail address ("http", "https", "mailto"); without `titledLinks` a link
// is kept only when its visible text is its own address. With `links` and `autolink` on, bare
// web and mail addresses become links too.
std::vector<Span> inlineMarkdown(const QString& text, bool links, bool autolink, bool titledLinks);

// The spans with every bare web or mail address in their text made a link, over exactly the
// address, when its scheme may be opened ("http", "https", "mailto"); an address that overlaps a
// link already there is left as it is. Other attributes stay; spans split where links start and end.
std::vector<Span> detectLinks(const std::vector<Span>& spans);

// A text split into text pieces and icon pieces; a token that is not valid stays text.
std::vector<Piece> pieces(const QString& text);

// 1 to 64 characters, each a lower-case ASCII letter, an ASCII digit or ".".
bool isIconName(const QString& name);

} // namespace RichText
} // namespace merrowby
