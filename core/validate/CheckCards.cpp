/*
 * Walks the document's card list and reports what it finds to the shared CheckContext instead of
 * returning a result. checkCards first judges the list as a whole, then goes card by card through
 * keys, id, params, style, layout, footer and toolbar. The params step fills a BindingContext that
 * the later steps of the same card receive, so it has to come before them. checkCardStyle handles
 * the style, PartChecker the layout and footer, and ActionItemChecker the toolbar buttons. A
 * finding in one card doesn't stop the check of the next.
 */
#include "core/catalogue/Catalogue.h"
#include "core/surfaces/CardStyle.h"
#include "core/validate/CheckActionItems_p.h"
#include "core/validate/CheckActions_p.h"
#include "core/validate/CheckCards_p.h"
#include "core/validate/CheckWords_p.h"

#include <algorithm>
#include <set>
#include <unordered_set>

namespace merrowby {

using CheckWords::joinPath;
using CheckWords::MemberPath;

namespace {

const QString cardsPath = QStringLiteral("cards");

// Whether a card has params, so that it only opens from open_card.
bool isDetailCard(const JSONValue& card)
{
    // The presence of the key decides, not its value: { "params": {} } makes a detail card, and so
    // does a "params" of the wrong type. A value that isn't an object gives false.
    const JSONObject* members = card.objectValue();
    return members && !members->isEmpty() && members->contains(QStringLiteral("params"));
}

bool isBindingText(const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    return text && text->startsWith(u'$');
}

} // namespace

CardChecker::CardChecker(CheckContext& context) : m_context(context), m_texts(context), m_parts(context) {}

void CardChecker::checkCards(const JSONValue& cards)
{
    const JSONArray* list =
        m_context.array(cards, cardsPath,
                        QStringLiteral("an array of cards like [{ \"id\": \"main\", \"layout\": { \"column\": "
                                       "[...] } }]"));
    if (!list)
        return;
    // Returning here also keeps no_view_card out: std::all_of is true for an empty list, so an
    // empty one would get both errors.
    if (list->empty()) {
        m_context.error(cardsPath, QStringLiteral("no_cards"), QStringLiteral("An app needs at least one card"));
        return;
    }
    // One card without params is enough to pass. An entry that isn't an object doesn't count as a
    // detail card, so [{ "id": "a", "params": {} }, 5] does not raise this error; the 5 is dealt
    // with in the loop below.
    if (std::all_of(list->begin(), list->end(), isDetailCard))
        m_context.error(cardsPath, QStringLiteral("no_view_card"),
                        QStringLiteral("Every card has \"params\", so none can show first: cards "
                                       "with params only open from open_card. Add a card without "
                                       "params for the view to show"));

    // Ids are compared exactly: Main and main are two cards. An id that breaks the name rule
    // still takes part, so that its twin is reported too.
    std::unordered_set<QString, TextHash> seenIDs;
    seenIDs.reserve(list->size());
    const MemberPath listPath(cardsPath);
    for (size_t i = 0; i < list->size(); ++i) {
        const MemberPath p = MemberPath::element(listPath, i);
        const JSONObject* card = m_context.object(
            (*list)[i], p, QStringLiteral("a card like { \"id\": \"main\", \"layout\": { \"column\": [...] } }"));
        if (!card)
            continue;
        m_context.unknownKeys(*card, Catalogue::cardKeys(), p, QStringLiteral("a card"));
        static const QStringList required{QStringLiteral("id"), QStringLiteral("layout")};
        m_context.requireKeys(*card, required, p, QStringLiteral("a card"));

        static constexpr QStringView cardKeys[] = {u"id", u"params", u"style", u"layout", u"footer", u"toolbar"};
        // The names are filled in the order of cardKeys, so the two lists must be changed
        // together. A key the card lacks comes back as a null pointer, hence the tests below.
        const auto [id, params, style, layout, footer, toolbar] = CheckWords::findEach(*card, cardKeys);
        if (id) {
            const MemberPath idPath(p, u"id");
            if (const std::optional<QString> text = id->stringValue()) {
                m_context.checkName(*text, idPath, QStringLiteral("Card id"));
                // insert gives false in second when the id is already in the set. With the ids
                // main, list, main the error lands on the third card, and a further main would get
                // one of its own.
                if (!seenIDs.insert(*text).second)
                    m_context.error(idPath, QStringLiteral("duplicate_id"),
                                    QStringLiteral("Card id '") + *text + QStringLiteral("' is used twice"));
            } else {
                m_context.wrongType(idPath, QStringLiteral("text"), *id);
            }
        }

        // The card's bindings may read $params.<name> only for the params it declares.
        BindingContext context;
        // The context is new for each card, so one card's params don't carry over to the next.
        // Without a params object, context.params keeps its default.
        if (params) {
            const MemberPath paramsPath(p, u"params");
            if (const JSONObject* types = params->objectValue()) {
                std::set<QString> names;
                for (const JSONObject::Member* member : types->byCodePoints()) {
                    const QString& name = member->key;
                    // A name joins the set even when the name or its type is refused below, so the
                    // card's bindings still see it as declared.
                    names.insert(name);
                    const MemberPath paramPath(paramsPath, name);
                    m_context.checkName(name, paramPath, QStringLiteral("Param name"));
                    const JSONValue& type = member->value;
                    if (const std::optional<QString> word = type.stringValue()) {
                        if (!ActionChecker::isArgType(*word))
                            m_context.error(paramPath, QStringLiteral("invalid_arg_type"),
                                            u'\'' + *word + QStringLiteral("' is not a param type"),
                                            Catalogue::argTypes());
                    } else {
                        m_context.wrongType(paramPath, QStringLiteral("text"), type);
                    }
                }
                // names is moved from here and must not be read afterwards. An empty params object
                // still assigns an empty set and still goes through the name clash test below.
                context.params = std::move(names);
                if (m_context.declared.stateTypes.contains(QStringLiteral("params")))
                    m_context.error(paramsPath, QStringLiteral("reserved_name"),
                                    QStringLiteral("This app has a state key or source named "
                                                   "'params', which a detail card's $params would "
                                                   "hide. Rename that key"));
            } else {
                m_context.wrongType(paramsPath,
                                    QStringLiteral("an object of param types like "
                                                   "{ \"id\": \"text\" }"),
                                    *params);
            }
        }

        if (style)
            checkCardStyle(*style, MemberPath(p, u"style"), context);
        // Layout and footer are separate part trees that both start at depth 0, so the nesting of
        // one doesn't count towards the other.
        if (layout)
            m_parts.checkPart(*layout, MemberPath(p, u"layout"), 0, context);
        if (footer)
            m_parts.checkPart(*footer, MemberPath(p, u"footer"), 0, context);

        if (toolbar) {
            const MemberPath toolbarPath(p, u"toolbar");
            const JSONArray* buttons =
                m_context.array(*toolbar, toolbarPath,
                                QStringLiteral("a list of up to %1 buttons like [{ \"label\": \"Add\", \"icon\": "
                                               "\"plus\", \"on\": \"add\" }]")
                                    .arg(Catalogue::maxToolbarItems));
            // This skips the rest of the card, which is nothing but the toolbar as long as the
            // toolbar stays the last step. A check added below it would be skipped too.
            if (!buttons)
                continue;
            // Zero buttons is out of range as well, so a card without buttons has to leave the key
            // out rather than give [].
            if (buttons->empty() || buttons->size() > size_t(Catalogue::maxToolbarItems))
                m_context.error(toolbarPath, QStringLiteral("out_of_range"),
                                QStringLiteral("A card's toolbar has 1 to %1 buttons, not %2. Put "
                                               "the rest in a menu in the card")
                                    .arg(Catalogue::maxToolbarItems)
                                    .arg(buttons->size()));
            // An over-long toolbar still has every button checked.
            static const QString what = QStringLiteral("a toolbar button");
            for (size_t j = 0; j < buttons->size(); ++j) {
                const MemberPath buttonPath = MemberPath::element(toolbarPath, j);
                ActionItemChecker(m_context).checkActionItem((*buttons)[j], buttonPath, Catalogue::contextItemKeys(),
                                                             what, {}, context);
                // A button that isn't an object takes this error too, on top of what
                // checkActionItem makes of it. Just the presence of the icon counts here, not its
                // value.
                const JSONObject* button = (*buttons)[j].objectValue();
                if (!button || !button->contains(QStringLiteral("icon")))
                    m_context.error(MemberPath(buttonPath, u"icon"), QStringLiteral("missing_key"),
                                    QStringLiteral("A toolbar button needs 'icon' (an SF Symbols "
                                                   "name): it shows as the icon, with the label as "
                                                   "its tooltip and what VoiceOver reads"));
            }
        }
    }
}

// The values are first checked one by one, then the colours are judged against the look. The
// poster branch always returns, so the needs_poster errors at the end are reached for a missing
// look, another look or one that isn't text.
void CardChecker::checkCardStyle(const JSONValue& style, const QString& path, const BindingContext& context)
{
    const JSONObject* members =
        m_context.object(style, path, QStringLiteral("an object like { \"look\": \"poster\", \"fill\": \"black\" }"));
    if (!members)
        return;
    m_context.unknownKeys(*members, Catalogue::cardStyleKeys(), path, QStringLiteral("a card's style"));

    const QString lookKey = QStringLiteral("look");
    const QString fillKey = QStringLiteral("fill");
    const QString textKey = QStringLiteral("text_color");
    const JSONValue* look = members->find(lookKey);
    const JSONValue* fill = members->find(fillKey);
    const JSONValue* textColor = members->find(textKey);
    if (look)
        m_context.oneOf(*look, Catalogue::cardLooks(), joinPath(path, lookKey));
    if (fill)
        m_texts.oneOfOrBinding(*fill, Catalogue::cardFills(), joinPath(path, fillKey), context);
    if (textColor)
        m_texts.oneOfOrBinding(*textColor, Catalogue::fillTexts(), joinPath(path, textKey), context);

    // An optional without a value never equals a text, so a look of the wrong type counts as not a
    // poster.
    if (look && look->stringValue() == QStringLiteral("poster")) {
        // Only colours fixed in the document can be judged; a binding may change per state.
        if (!fill || !textColor || !fill->isString() || !textColor->isString() || isBindingText(*fill)
            || isBindingText(*textColor))
            return;
        // Both optionals hold a value here, as isString was tested above. The names may still be
        // ones the list checks turned down, because those don't return early, so hardToRead can be
        // handed a name outside the lists.
        const QString fillName = *fill->stringValue();
        const QString textName = *textColor->stringValue();
        if (textName != u"auto" && CardStyle::hardToRead(fillName, textName))
            m_context.warning(joinPath(path, textKey), QStringLiteral("hard_to_read"),
                              u'\'' + textName + QStringLiteral("' text is hard to read on a '") + fillName
                                  + QStringLiteral("' fill, so it shows as ") + CardStyle::autoText(fillName)
                                  + QStringLiteral(" instead. Use \"auto\" or another colour."));
        return;
    }
    // { "fill": "black", "text_color": "white" } without a look gives two errors, one per key. The
    // key counts whatever its value, so a colour already reported above can get this error as
    // well.
    for (const QString& key : {fillKey, textKey}) {
        if (members->contains(key))
            m_context.error(joinPath(path, key), QStringLiteral("needs_poster"),
                            u'\'' + key
                                + QStringLiteral("' colours a poster card: add \"look\": "
                                                 "\"poster\" to this style, or remove '")
                                + key + u'\'',
                            QStringList{QStringLiteral("poster")});
    }
}
} // namespace merrowby
