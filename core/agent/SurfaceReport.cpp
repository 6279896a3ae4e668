/*
 * Works out one line of text per place an app can appear in, plus suggestions, by reading the
 * document's views and asking the platform analysis what runs where. check() does the work,
 * report() turns its result into JSON, and macOnlyActions() supplies the part about buttons that
 * can't run on the phone. The overloads taking a document build an analysis and pass it on, so a
 * caller needing several results should build one analysis and use the other overloads. No state
 * is kept between calls.
 */
#include "core/agent/SurfaceReport.h"

#include "core/platform/DeviceSync.h"
#include "core/platform/Platforms.h"
#include "core/text/Unicode.h"
#include "core/validate/ActionUses.h"

#include <QSet>

#include <optional>

namespace merrowby {

namespace {

// Accepts a null value, so lookups can be chained without testing each step. A null value, a
// missing member and a member that isn't text all give none, which callers replace with their own
// default.
std::optional<QString> stringMember(const JSONValue* value, const QString& key)
{
    const JSONValue* member = value ? value->member(key) : nullptr;
    return member ? member->stringValue() : std::nullopt;
}

// The menu-bar view: an empty one for a document without views, none for views without it.
std::optional<JSONValue> menubarView(const JSONValue& document)
{
    const JSONValue* views = document.member(QStringLiteral("views"));
    // The isObject() test has to stay ahead of objectValue(), whose result is dereferenced
    // straight away.
    if (!document.isObject() || document.objectValue()->isEmpty() || !views)
        return JSONValue(JSONObject());
    const JSONValue* menubar = views->member(QStringLiteral("menubar"));
    if (!views->isObject() || views->objectValue()->isEmpty() || !menubar)
        return std::nullopt;
    return *menubar;
}

// A missing view, a missing "in_menu" and one that isn't text all become "card". check() compares
// the result with "row" alone, so any other text is reported just like "card".
QString inMenu(const JSONValue& document)
{
    const std::optional<JSONValue> view = menubarView(document);
    return (view ? stringMember(&*view, QStringLiteral("in_menu")) : std::nullopt).value_or(QStringLiteral("card"));
}

QString quoted(const QString& card)
{
    return QStringLiteral("card '") + card + u'\'';
}

// Picks the advice by how the blocker's text begins: "setting", "source", or anything else, which
// is taken to be about a key. This ties it to the wording that Platforms::Analysis::blocker()
// returns; changing the opening word there would select the wrong advice without any error.
QString iPhoneAdvice(const QString& blocker)
{
    if (blocker.startsWith(QStringLiteral("setting")))
        return QStringLiteral(
            R"(If the app can run on the iPhone without that setting, give the setting "platforms": ["macos"] so only the computer asks for it.)");
    if (blocker.startsWith(QStringLiteral("source")))
        return QStringLiteral(
            R"(A cli or script source, or an inbox fed by agent hooks, runs only on the computer. If the user wants the app on the iPhone too, use a fetch source where an HTTP API exists, or give the source "platforms": ["macos"] and have the computer send its result to an inbox the phone reads (get_guide, Devices).)");
    return QStringLiteral(
        R"(If the user wants it on the iPhone, give the source that needs the key "platforms": ["macos"] and have the computer send its result to an inbox the phone reads (get_guide, Devices).)");
}

} // namespace

// The temporary analysis lives until the inner call returns, and the result holds its own strings,
// so nothing in it points back into the analysis.
SurfaceReport::Check SurfaceReport::check(const JSONValue& document)
{
    return check(Platforms::Analysis(document));
}

SurfaceReport::Check SurfaceReport::check(const Platforms::Analysis& analysis)
{
    const JSONValue& document = analysis.document();
    Check result;
    // Lines are appended as they are added, so the order of the blocks below is the order of the
    // surfaces. Moving a block changes the order callers see.
    const auto add = [&](const char* name, const QString& line) {
        result.surfaces.emplace_back(QString::fromLatin1(name), line);
    };
    // The desktop card stands behind several lines: menu and dashboard name it directly, and
    // pop-out and notch fall back to it when they name no card of their own. A document without
    // one yields the text "card 'none'".
    const QString card = Platforms::cardID(document, Platforms::macos).value_or(QStringLiteral("none"));
    const JSONValue* views = document.member(QStringLiteral("views"));
    const JSONValue* menubar = views ? views->member(QStringLiteral("menubar")) : nullptr;

    add("menu", inMenu(document) == u"row" ? QStringLiteral("row that opens ") + quoted(card) : quoted(card));
    add("dashboard", quoted(card) + QStringLiteral(" in full"));

    const std::optional<JSONValue> status = menubarView(document);
    // Only the presence of the label counts here, not its content. Views without a menu-bar view
    // and a menu-bar view without a label end in the same line and the same suggestion.
    if (!status || !status->member(QStringLiteral("label"))) {
        add("status",
            QStringLiteral(
                "none: without views.menubar.label the app can't show in the tray or the Dock's status area"));
        result.suggestions << QStringLiteral(
            "Add views.menubar.label, a short status (under 24 characters), with label_tone and label_icon if the "
            "state changes, so the user can keep the app in the tray and the Dock.");
    } else {
        const bool tone = menubar && menubar->member(QStringLiteral("label_tone"));
        add("status", QStringLiteral("label set (")
                          + (tone ? QStringLiteral("with a tone") : QStringLiteral("no label_tone"))
                          + QStringLiteral("): can show in the tray and the Dock"));
    }

    const JSONValue* floating = views ? views->member(QStringLiteral("floating")) : nullptr;
    if (!floating) {
        add("pop_out", QStringLiteral("default: ") + quoted(card) + QStringLiteral(" at default width"));
    } else {
        const QString width = stringMember(floating, QStringLiteral("width")).value_or(QStringLiteral("default"));
        const JSONValue* pin = floating->member(QStringLiteral("pin"));
        // Comparing with true means a missing pin, or one that doesn't read as true, adds nothing
        // to the line.
        const QString pinText = pin && pin->boolValue() == true ? QStringLiteral(", on top") : QString();
        QStringList tabCards;
        for (const AppTab& tab : Platforms::tabs(document, Platforms::macos))
            tabCards << tab.card;
        // Tabs take precedence over a single card; without tabs the view's own card is used, then
        // the desktop card. Tabs a and b with no width and a true pin give "tabs a, b, default
        // width, on top".
        const QString shown = tabCards.isEmpty() ? quoted(Platforms::viewCard(floating).value_or(card))
                                                 : QStringLiteral("tabs ") + tabCards.join(QStringLiteral(", "));
        add("pop_out", shown + QStringLiteral(", ") + width + QStringLiteral(" width") + pinText);
    }

    // The notch is the one place that gets no line when the document doesn't define it, so readers
    // of the result can't count on an entry for it. With both extras the line ends in "icon and
    // label beside the notch".
    if (const JSONValue* notch = views ? views->member(QStringLiteral("notch")) : nullptr) {
        QStringList extras;
        if (notch->member(QStringLiteral("icon")))
            extras << QStringLiteral("icon");
        if (notch->member(QStringLiteral("label")))
            extras << QStringLiteral("label");
        QString line = quoted(Platforms::viewCard(notch).value_or(card)) + QStringLiteral(" on hover");
        if (!extras.isEmpty())
            line += QStringLiteral(", ") + extras.join(QStringLiteral(" and ")) + QStringLiteral(" beside the notch");
        add("notch", line);
    }

    // A blocker concerns the whole app, so the button check is done only without one. Either way
    // exactly one "iphone" line is added.
    const std::optional<QString> blocker = analysis.blocker(Platforms::ios);
    if (blocker) {
        add("iphone", QStringLiteral("preview only: ") + *blocker);
        result.suggestions << QStringLiteral("On the iPhone this app is a preview only (") + *blocker
                                  + QStringLiteral("). ") + iPhoneAdvice(*blocker)
                                  + QStringLiteral(" If it's meant for the computer only, say so in its description.");
    } else {
        const QString phoneCard = Platforms::cardID(document, Platforms::ios).value_or(QStringLiteral("none"));
        // These are looked up on the phone's card, which may differ from the desktop card used
        // above.
        const QStringList macOnly = macOnlyActions(phoneCard, analysis);
        if (macOnly.isEmpty()) {
            add("iphone", quoted(phoneCard) + QStringLiteral(", every button runs"));
        } else {
            const QString names = macOnly.join(QStringLiteral(", "));
            add("iphone", quoted(phoneCard) + QStringLiteral(", Needs a computer: ") + names);
            // With views.phone in place the advice is to change the buttons on that card; without
            // it, to add a separate card for the phone, which leaves the desktop card's buttons as
            // they are.
            const bool ownView = views && views->member(QStringLiteral("phone"));
            const QString fix =
                ownView ? QStringLiteral("make those buttons on ") + quoted(phoneCard)
                              + QStringLiteral(" send to an inbox instead")
                        : QStringLiteral("give the phone its own card (views.phone) whose buttons send to an inbox");
            result.suggestions
                << QStringLiteral("On the iPhone, ") + names
                       + QStringLiteral(R"( show "Needs a computer". To make them work there, )") + fix
                       + QStringLiteral(
                           R"(, let the computer copy's on_receive run the desktop-only steps, and send the result back to a second inbox the phone builds its list from. Or hide those parts on the phone with "platforms": ["macos"].)");
        }
    }

    // Leaves before the send steps are looked at, so an app that opted out of syncing isn't
    // advised to sync. Any other value of "sync", or none, goes on to the check below.
    if (stringMember(&document, QStringLiteral("sync")) == QStringLiteral("never")) {
        add("devices", QStringLiteral(R"(off: "sync": "never")"));
        return result;
    }
    const QStringList sends = DeviceSync::current()->sendsTo(document);
    if (!sends.isEmpty()) {
        add("devices", QStringLiteral("sends to inbox ") + sends.join(QStringLiteral(", "))
                           + QStringLiteral(" once the user turns on Sync to My Devices"));
    } else {
        add("devices", QStringLiteral("none: no send step, so copies on the user's other devices share nothing"));
        // Skipped when the phone can't run the app, since that case has already added its own
        // advice. This bounds the suggestions: at most two with a blocker (status and iPhone), at
        // most three without (status, buttons and syncing).
        if (!blocker)
            result.suggestions << QStringLiteral(
                R"(If this app's values or log should follow the user to their other devices, send each change to one of its inbox sources and apply it in on_receive (get_guide, Devices). If it holds sensitive data, set "sync": "never". If it's a local tool for this computer only, ignore this.)");
    }
    return result;
}

JSONValue SurfaceReport::report(const JSONValue& document)
{
    return SurfaceReport::report(Platforms::Analysis(document));
}

JSONValue SurfaceReport::report(const Platforms::Analysis& analysis)
{
    const Check result = check(analysis);
    JSONObject surfaces;
    // The surface names within one check are distinct, so no insert replaces an earlier line.
    for (const auto& [name, line] : result.surfaces)
        surfaces.insert(name, line);
    JSONArray suggestions;
    for (const QString& text : result.suggestions)
        suggestions.emplace_back(text);
    return JSONValue({{QStringLiteral("surfaces"), JSONValue(std::move(surfaces))},
                      {QStringLiteral("suggestions"), JSONValue(std::move(suggestions))}});
}

namespace {

// The pointer leads into the document and is valid only as long as the document is alive and
// unchanged. When several cards share an id the first one wins; a card without a text id never
// matches, and a missing or non-array "cards" gives null.
const JSONValue* cardNamed(const QString& card, const JSONValue& document)
{
    const JSONValue* cards = document.member(QStringLiteral("cards"));
    const JSONArray* list = cards ? cards->arrayValue() : nullptr;
    if (!list)
        return nullptr;
    for (const JSONValue& element : *list)
        if (element.isObject() && stringMember(&element, QStringLiteral("id")) == card)
            return &element;
    return nullptr;
}

} // namespace

QStringList SurfaceReport::macOnlyActions(const QString& card, const JSONValue& document)
{
    // The platforms are worked out only for a card the document has.
    if (!cardNamed(card, document))
        return {};
    return macOnlyActions(card, Platforms::Analysis(document));
}

QStringList SurfaceReport::macOnlyActions(const QString& card, const Platforms::Analysis& analysis)
{
    const JSONValue* found = cardNamed(card, analysis.document());
    if (!found)
        return {};

    const QHash<QString, QStringList>& runs = analysis.actions();
    QSet<QString> names;
    const auto visit = [&](const JSONValue& part) {
        Checker::visitActions(part, QString(), Platforms::ios, [&](const QString& action, const IssuePlace&) {
            // An action the analysis has no entry for is passed over rather than reported. If
            // "save" runs on macOS alone and "send" on both platforms, only "save" is collected.
            const auto entry = runs.constFind(action);
            if (entry != runs.constEnd() && !entry->contains(Platforms::ios))
                names.insert(action);
        });
    };
    // The toolbar is handed over as the "items" of a part made up for the purpose, so that the
    // same visitor can walk it as it walks layout and footer.
    if (const JSONValue* toolbar = found->member(QStringLiteral("toolbar")))
        visit(JSONValue({{QStringLiteral("items"), *toolbar}}));
    for (const QString& key : {QStringLiteral("layout"), QStringLiteral("footer")})
        if (const JSONValue* part = found->member(key))
            visit(*part);
    // The set keeps an action used by several buttons to one entry but iterates in no fixed order;
    // sorting makes the report the same from run to run.
    return Unicode::sortedByCodePoints(QStringList(names.begin(), names.end()));
}

} // namespace merrowby
