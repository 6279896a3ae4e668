// Where an app's sources, actions and cards run.

#include "core/catalogue/Catalogue.h"
#include "core/platform/Platforms.h"
#include "core/validate/ActionUses.h"
#include "core/validate/CheckPlatforms_p.h"
#include "core/validate/CheckWords_p.h"

#include <QHash>

#include <map>
#include <span>
#include <vector>

namespace merrowby {

using CheckWords::indexed;
using CheckWords::joinPath;

namespace {

using Platforms::ios;
using Platforms::macos;

// A card the app puts on screen on a platform.
struct ShownCard {
    // Pairs are collected freely: the same one may come up several times, and a card id may match
    // no card. Both are sorted out when the pairs are matched with the document's cards.
    QString platform;
    QString card;
};

// The ids, in document order, of the cards that have "params". A card without a text id is left
// out, since nothing could refer to it here.
QStringList paramCards(const JSONArray& cards)
{
    QStringList ids;
    for (const JSONValue& card : cards) {
        const JSONObject* members = card.objectValue();
        if (!members || members->isEmpty() || !members->contains(QStringLiteral("params")))
            continue;
        if (const std::optional<QString> id = members->value(QStringLiteral("id")).stringValue())
            ids.append(*id);
    }
    return ids;
}

// Gives nothing for a null object, a missing member and a member that isn't text alike, so callers
// can chain lookups without checking each step.
std::optional<QString> textMember(const JSONValue* object, const QString& key)
{
    const JSONValue* member = object ? object->member(key) : nullptr;
    return member ? member->stringValue() : std::nullopt;
}

} // namespace

PlatformChecker::PlatformChecker(CheckContext& context) : m_context(context), m_values(context) {}

// A platform without a display name is shown by its own id.
QString PlatformChecker::displayName(const QString& platform)
{
    return Catalogue::platformNames().value(platform, platform);
}

void PlatformChecker::checkRunsOn(const JSONValue& runsOn, const JSONArray& steps, const QString& action,
                                  const QString& path)
{
    // Without a usable list there is nothing to compare with the steps.
    const std::optional<QStringList> listed = m_values.checkPlatformList(runsOn, path);
    if (!listed)
        return;
    const QSet<QString> allowed = Platforms::steps(steps);
    for (const QString& name : *listed) {
        // Only macos and ios are held against the steps; other names in the list are passed over.
        // If the steps allow just macos, ["macos", "ios"] gives one error, for ios.
        if ((name != macos && name != ios) || allowed.contains(name))
            continue;
        m_context.error(path, QStringLiteral("runs_on_widens"),
                        QStringLiteral("Action '") + action + QStringLiteral("' has a step that doesn't run on ")
                            + displayName(name) + QStringLiteral(", so \"runs_on\" can't list '") + name
                            + QStringLiteral("'. \"runs_on\" only narrows where an action runs; leave it out to use "
                                             "what the steps allow"),
                        Platforms::inOrder(allowed));
    }
}

void PlatformChecker::checkPlatforms(const JSONObject& document)
{
    // The rules of core/platform read a whole document: the one checked, not a copy of it.
    const JSONValue copy = m_context.document.objectValue() == &document ? JSONValue() : JSONValue(document);
    // Refers either to the context's document or to the local copy, so the copy has to stay alive
    // to the end of the method. The test above compares addresses: an equal object stored
    // elsewhere is still wrapped in a copy.
    const JSONValue& whole = copy.isObject() ? copy : m_context.document;

    // Sources that list platforms, by name.
    if (const JSONObject* sources = document.value(QStringLiteral("sources")).objectValue()) {
        for (const JSONObject::Member* member : sources->byCodePoints()) {
            const QString& name = member->key;
            const JSONValue& source = member->value;
            const JSONObject* members = source.objectValue();
            // A source that doesn't list platforms makes no claim that could fail, so it is
            // skipped.
            if (!members || members->isEmpty() || !members->contains(QStringLiteral("platforms")))
                continue;
            // Called with the whole document, the rule takes the rest of the app into account. The
            // call with the source alone, further down, supplies the platforms offered with the
            // warning.
            if (Platforms::source(source, whole).isEmpty())
                m_context.warning(QStringLiteral("sources.") + name + QStringLiteral(".platforms"),
                                  QStringLiteral("runs_nowhere"),
                                  QStringLiteral("Source '") + name
                                      + QStringLiteral("' can't run on any platform it lists: on an iPhone an inbox "
                                                       "only gets values while the app can sync (what its own send "
                                                       "steps send, or a push URL set to All My Devices). Keep it on "
                                                       "the computer with [\"macos\"], or don't set \"sync\": "
                                                       "\"never\""),
                                  Platforms::source(source));
        }
    }

    const JSONValue* views = document.find(QStringLiteral("views"));
    // From here a non-null views is an object, which the lookup of "phone" below relies on when it
    // dereferences it.
    if (views && !views->isObject())
        views = nullptr;
    bool phone = views && views->objectValue()->contains(QStringLiteral("phone"));
    if (phone) {
        if (const std::optional<QString> reason = Platforms::appBlocker(whole, ios)) {
            m_context.warning(QStringLiteral("views.phone"), QStringLiteral("not_runnable_on"),
                              QStringLiteral("This app can't run on iPhone: ") + *reason
                                  + QStringLiteral(". The phone shows this card as a preview with sample values, and "
                                                   "its buttons are off"));
            // Clearing this keeps the phone's cards out of the list below, so an app that can't
            // run there gets this one warning and not another for each button.
            phone = false;
        }
    }

    // Static, so that the reference below has an array to bind to when the document has no usable
    // "cards".
    static const JSONArray noCards;
    const JSONValue* cardsValue = document.find(QStringLiteral("cards"));
    const JSONArray& cards = cardsValue && cardsValue->arrayValue() ? *cardsValue->arrayValue() : noCards;

    std::vector<ShownCard> shown;
    // The order of these calls decides the order of the findings: all of macos first, then ios. A
    // missing card id adds nothing.
    const auto show = [&](const QString& platform, const std::optional<QString>& card) {
        if (card)
            shown.push_back({platform, *card});
    };
    show(macos, Platforms::cardID(whole, macos));
    if (views) {
        show(macos, textMember(views->member(QStringLiteral("floating")), QStringLiteral("card")));
        show(macos, textMember(views->member(QStringLiteral("notch")), QStringLiteral("card")));
    }
    for (const AppTab& tab : Platforms::tabs(whole, macos))
        show(macos, tab.card);
    // Cards that take params are counted as shown even if no view or tab names them, on macos and,
    // when the phone runs the app, on ios too.
    const QStringList detailCards = paramCards(cards);
    for (const QString& id : detailCards)
        show(macos, id);
    if (phone) {
        for (const AppTab& tab : Platforms::tabs(whole, ios))
            show(ios, tab.card);
        for (const QString& id : detailCards)
            show(ios, id);
        show(ios, Platforms::cardID(whole, ios));
    }

    const JSONObject* actions = document.value(QStringLiteral("actions")).objectValue();
    // Where each action runs, worked out once however many cards and platforms use it.
    std::map<QString, QStringList> runsOf;
    // Hands out references into the map. They stay valid while further actions are added, because
    // a std::map doesn't move its entries; offOn passes on pointers that depend on this.
    const auto runsFor = [&](const QString& action) -> const QStringList& {
        auto found = runsOf.find(action);
        if (found == runsOf.end())
            found = runsOf.emplace(action, Platforms::action(action, whole)).first;
        return found->second;
    };
    // Each card once, however many platforms show it: the first card of each id, the platforms
    // it shows on and, walked once for all of them, where it is blank and the uses that are off.
    const std::span<const QString> platforms(Catalogue::platforms().cbegin(), Catalogue::platforms().cend());
    // Bit i stands for the platform at place i of the catalogue's list, in the same order as the
    // span above: place 0 is 1, place 2 is 4. An unknown platform gives 0, so any test against it
    // fails.
    const auto bit = [&](const QString& platform) {
        const qsizetype i = Catalogue::platforms().indexOf(platform);
        return i < 0 ? 0u : 1u << i;
    };
    // The platforms on which a use of the action is off: those it can't run on, when it is one of
    // the document's actions. Worked out once per action, however many uses it has.
    QHash<QString, unsigned> offMasks;
    // With three platforms and an action that runs only on the one at place 0, the mask is 2 + 4 =
    // 6. A name that isn't among the document's actions gives 0, so its uses are never called off
    // here.
    const auto offMask = [&](const QString& action) {
        auto found = offMasks.constFind(action);
        if (found != offMasks.cend())
            return *found;
        unsigned off = 0;
        if (actions && !actions->isEmpty() && actions->contains(action)) {
            const QStringList& runs = runsFor(action);
            for (size_t i = 0; i < platforms.size(); ++i)
                if (!runs.contains(platforms[i]))
                    off |= 1u << i;
        }
        return *offMasks.insert(action, off);
    };
    // Whether a use of the action is off on the platform, with where the action does run.
    const auto offOn = [&](const QString& action, const QString& platform) -> const QStringList* {
        if (!(offMask(action) & bit(platform)))
            return nullptr;
        return &runsFor(action);
    };
    struct OffUse {
        QString action;
        QString path;
        unsigned offOn; // the platforms it is off on
    };
    struct Card {
        // The card's place in the document's "cards", used to find its JSON again and to word its
        // path.
        size_t index;
        unsigned shownOn = 0;
        bool walked = false;
        unsigned blankOn = 0;
        std::vector<OffUse> offUses; // in the order each platform's walk meets them
    };
    QHash<QString, size_t> cardOfID;
    for (size_t i = 0; i < cards.size(); ++i) {
        const JSONObject* members = cards[i].objectValue();
        if (!members || members->isEmpty())
            continue;
        if (const std::optional<QString> id = members->value(QStringLiteral("id")).stringValue())
            if (!cardOfID.contains(*id))
                cardOfID.insert(*id, i);
    }
    std::vector<Card> shownCards;
    QHash<size_t, size_t> shownCardOf;             // a card's place among the shown ones, by its place in the cards
    std::vector<std::pair<QString, size_t>> pairs; // each platform and card once, in the order shown
    for (const ShownCard& pair : shown) {
        const auto found = cardOfID.constFind(pair.card);
        // An id that no card has is dropped without a finding from this method.
        if (found == cardOfID.cend())
            continue;
        auto place = shownCardOf.constFind(*found);
        if (place == shownCardOf.cend()) {
            place = shownCardOf.insert(*found, shownCards.size());
            shownCards.push_back(Card{*found, 0, false, 0, {}});
        }
        // Taken only after the push_back above, which may move the vector's elements. For the same
        // reason the pairs keep places rather than pointers.
        Card& card = shownCards[*place];
        // Each platform and card once: a card has one id, so its place stands for its name.
        if (card.shownOn & bit(pair.platform))
            continue;
        card.shownOn |= bit(pair.platform);
        pairs.emplace_back(pair.platform, *place);
    }

    // Must not run until the loop above has gone through every shown pair, because visit reads the
    // card's complete shownOn mask. Walking a card while pairs were still being added would lose
    // uses on platforms found later.
    const auto walk = [&](Card& shownCard, const JSONValue& layout, const JSONValue* footer, const QString& cardPath) {
        shownCard.walked = true;
        // A path is worded only for a use that is warned about.
        const auto visit = [&](const QString& action, const IssuePlace& path, unsigned presentOn) {
            // A use counts where it is present, the card is shown and the action is off, all three
            // at once. Present on 3, shown on 1 and off on 2 gives 0, so nothing is stored; off on
            // 3 instead gives 1.
            if (const unsigned off = presentOn & shownCard.shownOn & offMask(action))
                shownCard.offUses.push_back({action, path.text(), off});
        };
        shownCard.blankOn =
            Checker::walkActions(layout, joinPath(cardPath, QStringLiteral("layout")), platforms, visit);
        // A card is blank only where both layout and footer are. A layout blank on 3 with a footer
        // blank on 2 leaves 2; without a footer the layout decides alone.
        if (footer)
            shownCard.blankOn &=
                Checker::walkActions(*footer, joinPath(cardPath, QStringLiteral("footer")), platforms, visit);
    };

    for (const auto& pair : pairs) {
        // Named, not bound: the warning below captures the platform.
        const auto& platform = pair.first;
        Card& shownCard = shownCards[pair.second];
        // The dereferences here and at the card's id hold because only objects with a text id
        // entered cardOfID.
        const JSONObject& card = *cards[shownCard.index].objectValue();
        const QString cardPath = indexed(QStringLiteral("cards"), shownCard.index);
        const JSONValue* layout = card.find(QStringLiteral("layout"));
        // A card without a layout is passed over whole, its toolbar included.
        if (!layout)
            continue;
        const JSONValue* footer = card.find(QStringLiteral("footer"));
        // One walk covers all platforms, so a card shown on both macos and ios is walked at its
        // first pair and only read at the second.
        if (!shownCard.walked)
            walk(shownCard, *layout, footer, cardPath);
        const QString platformName = displayName(platform);
        const QString cardID = *card.value(QStringLiteral("id")).stringValue();
        if (shownCard.blankOn & bit(platform)) {
            m_context.error(joinPath(cardPath, QStringLiteral("layout")), QStringLiteral("empty_on"),
                            QStringLiteral("Card '") + cardID + QStringLiteral("' shows on ") + platformName
                                + QStringLiteral(", but every part in it has \"platforms\" without '") + platform
                                + QStringLiteral("', so it would be blank there. Remove \"platforms\" from one part, "
                                                 "or give ")
                                + platformName + QStringLiteral(" its own card"),
                            Catalogue::platforms());
            // On a platform where the card is blank, this error stands alone: the warnings about
            // its actions are skipped there, but still given for the card's other platforms.
            continue;
        }

        // Each use of an action that can't run here, in the order the card shows them.
        const auto warnOff = [&](const QString& action, const QString& path) {
            const QStringList* runs = offOn(action, platform);
            if (!runs)
                return;
            QString advice;
            // The advice depends on which side the action is off. On macos, an action with
            // "runs_on" may be held back only by that list, so removing it is offered as well.
            // Reading actions needs no null check: offOn gives a result only for an action found
            // in it.
            if (platform == ios)
                advice = QStringLiteral("Add \"platforms\": [\"macos\"] to it, or give the phone its own card in "
                                        "views.phone");
            else if (actions->value(action).objectValue()
                     && actions->value(action).objectValue()->contains(QStringLiteral("runs_on")))
                advice = QStringLiteral("Add \"platforms\": [\"ios\"] to it, or remove '") + action
                         + QStringLiteral("'s \"runs_on\"");
            else
                advice = QStringLiteral("Add \"platforms\": [\"ios\"] to it, so only the iPhone shows it");
            m_context.warning(path, QStringLiteral("not_runnable_on"),
                              QStringLiteral("This runs '") + action + QStringLiteral("', which can't run on ")
                                  + platformName + QStringLiteral(", so it's off there. ") + advice,
                              *runs);
        };
        // Toolbar buttons are read straight from the card, not through the walk, and are warned
        // about before the uses in the layout and footer.
        if (const JSONArray* toolbar = card.value(QStringLiteral("toolbar")).arrayValue()) {
            for (size_t j = 0; j < toolbar->size(); ++j) {
                const JSONObject* button = (*toolbar)[j].objectValue();
                if (!button || button->isEmpty())
                    continue;
                // Testing offOn here spares building a path for a button that works; warnOff asks
                // again to get the platforms it suggests.
                if (const std::optional<QString> on = button->value(QStringLiteral("on")).stringValue();
                    on && offOn(*on, platform))
                    warnOff(*on, indexed(joinPath(cardPath, QStringLiteral("toolbar")), j));
            }
        }
        // The stored uses cover all of the card's platforms, so each pass picks its own: a use
        // with mask 1 is warned about only for the platform at place 0, one with mask 3 once for
        // each of the first two.
        for (const OffUse& use : shownCard.offUses)
            if (use.offOn & bit(platform))
                warnOff(use.action, use.path);
    }
}
} // namespace merrowby
