/*
 * Checks the document's "views" and "style" members and records what it finds in the shared
 * CheckContext; nothing is returned. checkViews takes the view types one by one, sends a view's
 * card to checkOpenedCard and its tabs to checkAppTabs, which passes each tab's card on to
 * checkOpenedCard as well. Values that may be bindings go through the TextChecker, which works on
 * the same context. Card ids and params are looked up in the context's declarations, so those have
 * to be collected before these checks run. Most findings don't end the check: a view or tab that
 * isn't an object is skipped and the next one is still read.
 */
#include "core/catalogue/Catalogue.h"
#include "core/surfaces/MenubarStatus.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckViews_p.h"
#include "core/validate/CheckWords_p.h"

#include <QRegularExpression>

#include <set>

namespace merrowby {

using CheckWords::didYouMean;
using CheckWords::MemberPath;

namespace {

// True only for a text with "$" as its first character, the same test by which oneOfOrBinding
// tells a binding from a fixed word. A number or an object gives false.
bool isBindingText(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text && text->startsWith(u'$');
}

} // namespace

ViewChecker::ViewChecker(CheckContext& context) : m_context(context), m_texts(context) {}

// Reports a card that isn't declared, or else one that has params, which a view or tab has no way
// to give. `paramsHint` is joined directly after "open_card step", so it must bring its own
// leading space or full stop, as both callers do.
void ViewChecker::checkOpenedCard(const QString& card, const MemberPath& path, const QString& paramsHint)
{
    const Declarations& declared = m_context.declared;
    if (!declared.cardIDs.contains(card)) {
        m_context.error(path, QStringLiteral("unknown_card"),
                        QStringLiteral("Card '") + card + QStringLiteral("' doesn't exist.")
                            + didYouMean(card, declared.cardIDs),
                        declared.cardIDs);
    } else if (declared.cardParams.contains(card)) {
        m_context.error(path, QStringLiteral("card_needs_params"),
                        QStringLiteral("Card '") + card
                            + QStringLiteral("' has \"params\", so it only opens from an open_card step") + paramsHint);
    }
}

void ViewChecker::checkViews(const JSONValue& views)
{
    const JSONObject* members = m_context.object(views, QStringLiteral("views"), QStringLiteral("an object"));
    if (!members)
        return;
    m_context.unknownKeys(*members, Catalogue::viewTypes(), QStringLiteral("views"), QStringLiteral("views"));
    // Counts keys of any name: { "desktop": {} } is reported for its unknown key and not as
    // no_views as well.
    if (members->size() == 0)
        m_context.error(QStringLiteral("views"), QStringLiteral("no_views"),
                        QStringLiteral("Add \"menubar\", \"floating\", \"phone\" and/or \"notch\", or leave out "
                                       "\"views\" to get a menubar view of the first card"),
                        Catalogue::viewTypes());

    const BindingContext plain;
    // Walking the catalogue's types instead of the document's members gives findings a fixed order
    // and passes over unknown keys, which are already reported.
    for (const QString& type : Catalogue::viewTypes()) {
        const JSONValue* viewValue = members->find(type);
        if (!viewValue)
            continue;
        // Paths are joined only for a finding.
        static const QString views = QStringLiteral("views");
        const MemberPath path(views, type);
        const JSONObject* view = m_context.object(*viewValue, path, QStringLiteral("an object"));
        if (!view)
            continue;
        // Each view type has its own set of allowed keys, so a key that is fine in one view can be
        // unknown in another.
        const QStringList allowed = Catalogue::viewKeys().value(type);
        // The quick test comes first so that the view's description is put together only when some
        // key isn't allowed.
        if (!CheckContext::allowsAll(*view, allowed))
            m_context.unknownKeys(*view, allowed, path, QStringLiteral("the ") + type + QStringLiteral(" view"));
        const auto at = [&](QStringView key) { return MemberPath(path, key); };
        // Matched by position with the names bound below. A new key has to go into both lists at
        // the same place; two entries swapped in one list would check each value by the other's
        // rules.
        static constexpr QStringView keys[] = {u"card",       u"tabs",       u"icon",       u"label",
                                               u"label_tone", u"label_icon", u"label_fill", u"label_text",
                                               u"chrome",     u"pin",        u"width",      u"in_menu"};
        const auto [card, tabs, icon, label, tone, labelIcon, fill, text, chrome, pin, width, inMenu] =
            CheckWords::findEach(*view, keys);
        // Asks only whether the key is there. A label with a finding of its own still counts, so
        // the warnings about a missing label don't come on top of it.
        const bool hasLabel = label;

        if (card) {
            if (const std::optional<QString> id = card->stringValue())
                checkOpenedCard(*id, at(u"card"), QStringLiteral(" that gives them. Show a card without params here"));
            else
                m_context.wrongType(at(u"card"), QStringLiteral("text"), *card);
        }
        // Where the type doesn't allow tabs, the unknown key has been reported above and the
        // content is left alone. The card pointer turns into a bool here: true when the view has a
        // "card" of whatever type.
        if (tabs && allowed.contains(QStringLiteral("tabs")))
            checkAppTabs(*tabs, at(u"tabs"), card);
        if (icon)
            m_context.text(*icon, at(u"icon"), maxViewIconLength);
        if (label)
            m_texts.checkTextOrBinding(*label, at(u"label"), plain);
        if (tone)
            m_texts.oneOfOrBinding(*tone, Catalogue::tones(), at(u"label_tone"), plain);
        // The icon is checked even when there is no label to show it beside, so one round reports
        // both a bad name and the missing label.
        if (labelIcon) {
            m_texts.checkSymbol(*labelIcon, at(u"label_icon"), plain);
            if (!hasLabel)
                m_context.warning(at(u"label_icon"), QStringLiteral("icon_without_label"),
                                  QStringLiteral("\"label_icon\" is the status's icon, but this menubar view has no "
                                                 "\"label\", so there's no status to show it. Add a short \"label\" "
                                                 "or remove \"label_icon\"."));
        }
        if (fill) {
            m_texts.oneOfOrBinding(*fill, Catalogue::labelFills(), at(u"label_fill"), plain);
            if (!hasLabel)
                m_context.warning(at(u"label_fill"), QStringLiteral("fill_without_label"),
                                  QStringLiteral("\"label_fill\" colours the status, but this menubar view has no "
                                                 "\"label\". Add a short \"label\" or remove \"label_fill\"."));
        }
        if (text) {
            m_texts.oneOfOrBinding(*text, Catalogue::labelTexts(), at(u"label_text"), plain);
            // The text colour depends on the fill, not on the label: a fill and a text colour
            // without a label give the warning for the fill only.
            if (!fill) {
                m_context.warning(at(u"label_text"), QStringLiteral("text_without_fill"),
                                  QStringLiteral("\"label_text\" is the status's text colour on its \"label_fill\", "
                                                 "and there's no fill. Add \"label_fill\" (e.g. \"blue\") or remove "
                                                 "\"label_text\"."));
            } else if (fill->isString() && text->isString() && !isBindingText(*fill) && !isBindingText(*text)) {
                // Reached only when both values are fixed words. That is why the optionals can be
                // read without a test, and why a binding on either side gets no contrast check:
                // its colour isn't known from the document.
                const QString fillName = *fill->stringValue();
                const QString textName = *text->stringValue();
                // The warning also names the colour that will be shown instead, taken from
                // autoText for the same fill.
                if (MenubarStatus::hardToRead(fillName, textName))
                    m_context.warning(at(u"label_text"), QStringLiteral("hard_to_read"),
                                      u'\'' + textName + QStringLiteral("' text is hard to read on a '") + fillName
                                          + QStringLiteral("' fill, so it shows as ")
                                          + MenubarStatus::autoText(fillName)
                                          + QStringLiteral(" instead. Use \"auto\" or another colour."));
            }
        }
        if (chrome)
            m_context.oneOf(*chrome, Catalogue::chromes(), at(u"chrome"));
        if (pin)
            m_context.boolean(*pin, at(u"pin"));
        if (width)
            m_context.oneOf(*width, Catalogue::widths(), at(u"width"));
        if (inMenu) {
            m_context.oneOf(*inMenu, Catalogue::inMenu(), at(u"in_menu"));
            // An optional without a value compares unequal to "row", so an "in_menu" that isn't
            // text needs no separate test here.
            if (inMenu->stringValue() == QStringLiteral("row") && !hasLabel)
                m_context.warning(at(u"in_menu"), QStringLiteral("row_without_label"),
                                  QStringLiteral("A \"row\" shows the app's icon, name and status, but this menubar "
                                                 "view has no \"label\", so the row shows only the name. Add a short "
                                                 "\"label\" (e.g. \"{$count} open\") or use \"card\"."));
        }
    }
}

// `hasCard` tells whether the view also has a "card". That conflict is recorded first and the tabs
// are still checked, so their own problems show up in the same round.
void ViewChecker::checkAppTabs(const JSONValue& tabs, const MemberPath& path, bool hasCard)
{
    if (hasCard)
        m_context.error(path, QStringLiteral("conflict"),
                        QStringLiteral("A view has 'card' or 'tabs', not both: with tabs the first tab is the card "
                                       "it opens on"));
    const JSONArray* elements = m_context.array(
        tabs, path,
        QStringLiteral("a list like [{ \"card\": \"today\", \"label\": \"Today\", \"icon\": \"sun.max\" }, { "
                       "\"card\": \"log\", \"label\": \"Log\" }]"));
    if (!elements)
        return;
    // Signed, to be compared with the limits and printed in the message; the index is turned back
    // into size_t where the array is read.
    const qsizetype count = qsizetype(elements->size());
    // Both limits are included. A list that is too short or too long still has its tabs checked
    // one by one, unless it is empty.
    if (count < minAppTabs || count > Catalogue::maxAppTabs) {
        m_context.error(path, QStringLiteral("out_of_range"),
                        QStringLiteral("App tabs are %1 to %2 cards, not %3")
                            .arg(minAppTabs)
                            .arg(Catalogue::maxAppTabs)
                            .arg(count));
        if (count == 0)
            return;
    }
    static const QStringList required{QStringLiteral("card"), QStringLiteral("label")};
    std::set<QString> seen;
    // Each tab is checked for itself; `seen` is the one thing carried from tab to tab.
    for (qsizetype i = 0; i < count; ++i) {
        const MemberPath tabPath = MemberPath::element(path, size_t(i));
        const JSONObject* tab = m_context.object(
            (*elements)[size_t(i)], tabPath,
            QStringLiteral("a tab like { \"card\": \"today\", \"label\": \"Today\", \"icon\": \"sun.max\" }"));
        if (!tab)
            continue;
        m_context.unknownKeys(*tab, Catalogue::appTabKeys(), tabPath, QStringLiteral("an app tab"));
        m_context.requireKeys(*tab, required, tabPath, QStringLiteral("an app tab"));
        static constexpr QStringView keys[] = {u"label", u"icon", u"card"};
        // The order of the names has to follow the order of the keys above, not the order in which
        // a tab is usually written.
        const auto [label, icon, card] = CheckWords::findEach(*tab, keys);
        if (label)
            m_context.text(*label, MemberPath(tabPath, u"label"), maxTabLabelLength);
        if (icon)
            m_context.text(*icon, MemberPath(tabPath, u"icon"), maxViewIconLength);
        if (card) {
            const MemberPath cardPath(tabPath, u"card");
            const std::optional<QString> id = m_context.text(*card, cardPath);
            // Without an id there is nothing to look up or compare, so the loop goes on to the
            // next tab.
            if (!id)
                continue;
            checkOpenedCard(*id, cardPath, QStringLiteral(". A tab shows a card without params"));
            // insert gives false in `second` when the id is already in the set. For tabs with
            // "today", "log" and "today" the finding is at the third tab's card. Ids of unknown
            // cards are added too, so a repeated one gets unknown_card twice and duplicate_id
            // once.
            if (!seen.insert(*id).second)
                m_context.error(cardPath, QStringLiteral("duplicate_id"),
                                QStringLiteral("Card '") + *id + QStringLiteral("' is in two tabs"));
        }
    }
}

void ViewChecker::checkStyle(const JSONValue& style)
{
    const JSONObject* members = m_context.object(style, QStringLiteral("style"), QStringLiteral("an object"));
    if (!members)
        return;
    m_context.unknownKeys(*members, {QStringLiteral("accent"), QStringLiteral("density")}, QStringLiteral("style"),
                          QStringLiteral("style"));
    if (const JSONValue* accent = members->find(QStringLiteral("accent"))) {
        // \A and \z tie the pattern to the whole text, and \z, unlike $, doesn't let a final line
        // break through. "#2F6FED" matches; the short form "#26f" and a form with eight digits
        // don't. Being static, the pattern is built once.
        static const QRegularExpression colour(QStringLiteral("\\A#[0-9a-fA-F]{6}\\z"));
        const QString path = QStringLiteral("style.accent");
        // The colour test runs only when there is a text to test.
        if (const std::optional<QString> text = m_context.text(*accent, path); text && !colour.match(*text).hasMatch())
            m_context.error(path, QStringLiteral("invalid_value"),
                            QStringLiteral("'accent' is a hex colour like \"#2f6fed\""));
    }
    // Checked whatever came of the accent, so a style with two bad values gets a finding for each.
    if (const JSONValue* density = members->find(QStringLiteral("density")))
        m_context.oneOf(*density, Catalogue::densities(), QStringLiteral("style.density"));
}
} // namespace merrowby
