#pragma once

// Markdown blocks laid out in a card: headings, list items, tasks, quotes, code, tables and
// rules, one under the other; the text of every block is read as inline Markdown with icon
// tokens (RichText).
//
//   view::View v = MarkdownBlocksView{.text = doc, .links = true, .full = true}.body();

#include "core/view/View.h"

#include <QUrl>

#include <functional>
#include <optional>

namespace merrowby {

struct MarkdownBlocksView {
    QString text{};
    bool links = false;                // links may exist at all
    bool autolink = false;             // bare web and mail addresses become links
    bool titledLinks = false;          // a link may show text other than its own address
    std::optional<int> limit{};        // the most blocks shown and the most lines per block
    std::optional<view::Color> tint{}; // ticked task marks; none: the accent
    view::Color ink = view::Color::white();
    bool full = false;
    std::function<void(const QUrl&)> onOpenURL{}; // a live link the person activates

    view::View body() const;

    // One line of inline Markdown with icon tokens, as one text of attributed runs.
    view::Text inlineText(const QString& text, view::ColorScheme scheme) const;

    static constexpr double blockSpacing = 4;
    static constexpr double headingSpace = 2;
    static constexpr double markSpacing = 6;
    static constexpr double quoteSpacing = 8;
    static constexpr double quoteBarWidth = 3;
    static constexpr double checkSize = 14;
    static constexpr double codeSize = 12;
    static constexpr double codeInset = 8;
    static constexpr double codeRadius = 10;
    static constexpr double codeFillOpacity = 0.05;
    static constexpr double columnSpacing = 12;
    static constexpr double rowSpacing = 4;
    static constexpr double ruleSpace = 2;
    static constexpr double hueBlack = 0.3; // black mixed into an icon's hue in the light scheme
};

} // namespace merrowby
