/*
 * Turns the part's "markdown" value into laid-out blocks, or a small placeholder when the
 * evaluated text is blank. The evaluated text supplies what is drawn, while the value as written
 * decides whether titled links are allowed.
 */
#include "core/cards/Design.h"
#include "core/cards/MarkdownBlocksView.h"
#include "core/cards/MarkdownPart_p.h"
#include "core/cards/PartValues_p.h"
#include "core/cards/Spinner.h"
#include "core/text/Unicode.h"
#include "core/view/View.h"

namespace merrowby {

view::View MarkdownPart::body() const
{
    const QString doc = context.text(part.find(QStringLiteral("markdown")));
    if (doc.trimmed().isEmpty()) {
        const QString empty =
            PartValues::text(part, QStringLiteral("empty"), context.scope).value_or(QStringLiteral("—"));
        return view::text(empty)
            .font(Design::fixed(emptySize, view::Weight::regular))
            .foreground(view::Color::secondary());
    }
    const JSONValue* raw = part.find(QStringLiteral("markdown"));
    // Any dollar sign in the written value counts as a binding, even in "costs $5", and then a
    // link can't show text other than its own address.
    const bool bound = raw && raw->stringValue() && raw->stringValue()->contains(u'$');

    MarkdownBlocksView blocks;
    blocks.text = doc;
    blocks.links = context.detectsLinks;
    blocks.titledLinks = !bound;
    blocks.limit = PartValues::wholeNumber(part, QStringLiteral("lines"));
    blocks.tint = context.accent;
    blocks.full = true;
    blocks.onOpenURL = context.onOpenURL;
    view::Frame across;
    across.maxWidth = view::infinity;
    across.alignment = view::Alignment::leading;
    return selectableText(blocks.body().font(Design::scaled(view::TextStyle::Body)), !context.inWidget).frame(across);
}
} // namespace merrowby
