/*
 * Draws Markdown text as a column of views, one for each block. The body splits the text into
 * blocks, cuts them to the limit and picks a layout by kind; except for code, whose text goes to
 * the highlighter, block text passes through inlineText, which turns spans and the icons inside
 * them into styled runs and attaches link handling. The colour scheme is read from the environment
 * while building, because the icon colours depend on it.
 */
#include "core/cards/MarkdownBlocksView.h"

#include "core/cards/CodePart_p.h"
#include "core/cards/Design.h"
#include "core/cards/RichText.h"
#include "core/text/MarkdownBlocks.h"

#include <algorithm>

namespace merrowby {

namespace {

using namespace view;
using Block = MarkdownBlocks::Block;

// Level 1 is tested before `full`, so it keeps its title size in both modes. When not full, the
// deeper levels share the headline font with level 2; when full, they drop to semibold body text.
Font headingFont(int level, bool full)
{
    if (level == 1)
        return Design::scaled(TextStyle::Title3).withWeight(Weight::semibold);
    if (level == 2 || !full)
        return Design::scaled(TextStyle::Headline);
    return Design::scaled(TextStyle::Body).withWeight(Weight::semibold);
}

// Text that keeps its ideal height and wraps within the width.
View fullHeight(View v)
{
    return v.fixedSize(false, true);
}

// The tint and ink matter only when the box is on; an empty box is a secondary outline. The mark
// scales with the box, at 0.6 of its side.
View checkMark(bool on, const Color& tint, const Color& ink)
{
    const double side = MarkdownBlocksView::checkSize;
    View box = on ? roundedRectangle(3).fill(tint).overlay(
                   symbol(QStringLiteral("checkmark")).font(Font::system(side * 0.6, Weight::bold)).foreground(ink))
                  : roundedRectangle(3).strokeBorder(Color::secondary(), 1.2);
    return box.frame(Frame{.width = side, .height = side}).accessibilityHidden();
}

} // namespace

// Builds the runs in two steps: the Markdown parser gives spans with a style and a link, then each
// span's text is split into icons and plain pieces. Pieces of one span share its style, so bold
// text around an icon becomes two bold runs with a symbol run between them.
Text MarkdownBlocksView::inlineText(const QString& source, ColorScheme scheme) const
{
    Text t;
    for (const RichText::Span& span : RichText::inlineMarkdown(source, links, autolink, titledLinks)) {
        for (const RichText::Piece& piece : RichText::pieces(span.text)) {
            if (piece.kind == RichText::Piece::Kind::Icon) {
                std::optional<Color> color = Design::hue(piece.hue);
                // Named hues are darkened on a light background only. An icon without a known hue
                // passes no colour on and stays unmixed.
                if (color && scheme == ColorScheme::Light)
                    color = color->mix(Color::black(), hueBlack);
                t.runs.push_back(symbolRun(piece.name, color));
                // An icon run skips the styling below, so it carries neither the span's weight nor
                // its link.
                continue;
            }
            TextRun r = run(piece.text);
            if (span.strong)
                r.weight = Weight::bold;
            r.italic = span.emphasis;
            r.monospaced = span.code;
            r.link = span.link;
            t.runs.push_back(std::move(r));
        }
    }
    // The handler is set only when some run has a link and there is an opener to call.
    if (std::any_of(t.runs.begin(), t.runs.end(), [](const TextRun& r) { return !r.link.isEmpty(); }) && onOpenURL) {
        // Copied to a local so that the handler holds the opener itself and doesn't reach through
        // this object, which may be gone when a link is clicked.
        auto open = onOpenURL;
        t.onLink = [open](const QString& link) { open(QUrl(link)); };
    }
    return t;
}

View MarkdownBlocksView::body() const
{
    // The builder holds a copy of the whole struct, so it doesn't depend on this object living
    // until the view is built.
    return build([self = *this](BuildScope& scope) {
        const ColorScheme scheme = scope.environment().colorScheme;
        const Color tick = self.tint ? *self.tint : Color::accent();
        auto line = [&](const QString& s) { return view::text(self.inlineText(s, scheme)); };

        std::vector<Block> blocks = MarkdownBlocks::blocks(self.text, self.full);
        // A limit of zero or less still shows one block. Taking the smaller of the two sizes means
        // resize can only shorten the list: a limit of 3 cuts five blocks to three and leaves two
        // as they are.
        if (self.limit)
            blocks.resize(std::min(blocks.size(), std::size_t(std::max(*self.limit, 1))));

        std::vector<View> views;
        for (const Block& b : blocks) {
            switch (b.kind) {
            case Block::Kind::Paragraph:
                views.push_back(fullHeight(line(b.text)));
                break;
            case Block::Kind::Heading:
                // The padding comes on top of the stack's blockSpacing, and a heading that opens
                // the text gets it too.
                views.push_back(
                    fullHeight(line(b.text).font(headingFont(b.level, self.full))).padding(EdgeTop, headingSpace));
                break;
            case Block::Kind::Bullet:
                // Aligned on the first baseline, so the mark stays beside the first line when the
                // text wraps. The bullet is hidden from accessibility; the number of a numbered
                // item isn't.
                views.push_back(
                    hstack(VAlign::FirstTextBaseline, markSpacing,
                           {view::text(QStringLiteral("\u2022")).foreground(Color::secondary()).accessibilityHidden(),
                            fullHeight(line(b.text))}));
                break;
            case Block::Kind::Numbered:
                // Digits of equal width make "11." and "18." equally wide, so the texts of such
                // items start at the same place.
                views.push_back(hstack(VAlign::FirstTextBaseline, markSpacing,
                                       {view::text(b.number + u'.').monospacedDigit().foreground(Color::secondary()),
                                        fullHeight(line(b.text))}));
                break;
            case Block::Kind::Task: {
                Text label = self.inlineText(b.text, scheme);
                View shown;
                if (b.checked) {
                    // The line goes through every run, icons included, as the style belongs to the
                    // run and not to the text as a whole.
                    for (TextRun& r : label.runs)
                        r.strikethrough = true;
                    shown = view::text(std::move(label)).foreground(Color::secondary());
                } else {
                    shown = view::text(std::move(label));
                }
                views.push_back(
                    hstack(VAlign::Center, markSpacing, {checkMark(b.checked, tick, self.ink), fullHeight(shown)}));
                break;
            }
            // The padding must come before the background: it clears room at the leading edge for
            // the bar and its gap, and the bar is then drawn inside that room instead of under the
            // text.
            case Block::Kind::Quote:
                // The bar is as tall as the quoted text beside it.
                views.push_back(fullHeight(line(b.text).foreground(Color::secondary()))
                                    .padding(EdgeLeading, quoteBarWidth + quoteSpacing)
                                    .background(capsule().fill(Color::tertiary()).frame(Frame{.width = quoteBarWidth}),
                                                Alignment::leading));
                break;
            case Block::Kind::Code: {
                Font mono = Font::system(codeSize);
                mono.monospaced = true;
                // A fence without a language is passed on as no language rather than as an empty
                // name.
                const std::optional<QString> lang = b.lang.isEmpty() ? std::nullopt : std::optional(b.lang);
                // Code keeps its ideal size, so long lines aren't wrapped but scrolled. The
                // rounded fill below belongs to the scroll view and not to the code, so it stays
                // in place while the code moves.
                View code =
                    richText(CodePart::highlighted(b.text, lang, false)).font(mono).fixedSize().padding(codeInset);
                views.push_back(
                    scroll(code, false, true)
                        .fill(Alignment::leading)
                        .background(roundedRectangle(codeRadius).fill(Color::primary().opacity(codeFillOpacity))));
                break;
            }
            case Block::Kind::Table: {
                std::vector<GridRow> rows;
                GridRow header;
                for (const QString& cell : b.header)
                    header.cells.push_back(line(cell).fontWeight(Weight::semibold));
                rows.push_back(std::move(header));
                // The divider spans the header's columns, three for a header of three cells. An
                // empty header still gives a span of one, as a cell can't sensibly cover zero
                // columns.
                rows.push_back(GridRow{{divider().gridCellColumns(int(std::max<qsizetype>(b.header.size(), 1)))}});
                // Rows are taken as they come: a row with fewer cells than the header isn't filled
                // up here.
                for (const QStringList& r : b.rows) {
                    GridRow row;
                    for (const QString& cell : r)
                        row.cells.push_back(line(cell));
                    rows.push_back(std::move(row));
                }
                views.push_back(scroll(grid(std::move(rows), Alignment::leading, columnSpacing, rowSpacing).fixedSize(),
                                       false, true));
                break;
            }
            case Block::Kind::Rule:
                views.push_back(divider().padding(EdgesVertical, ruleSpace));
                break;
            }
        }
        // The limit works twice: above it caps the number of blocks, here it is handed to the
        // whole stack as the line limit for the texts inside.
        return vstack(HAlign::Leading, blockSpacing, std::move(views)).lineLimit(self.limit);
    });
}

} // namespace merrowby
