/*
 * Decides which starter apps are offered and which bytes get installed for each. choose() walks
 * all() in offer order and compares two copies of each document, the fetched one having to pass
 * the validator, qualifies() and a comparison of permissions before it replaces the built-in one.
 * isInstalled() widens a plain id lookup with the older ids of replaced(). The lists are built on
 * first use and never change afterwards.
 */
#include "core/agent/Starters.h"

#include "core/messaging/Inbox.h"
#include "core/network/OAuth.h"
#include "core/platform/Platforms.h"
#include "core/validate/Validator.h"

namespace merrowby::Starters {

// The blurbs say "this computer" where a Mac would be named: on Linux that would be false. So
// would a timer that rings with Merrowby quit: a notice due while it doesn't run isn't shown.
const std::vector<Starter>& all()
{
    static const std::vector<Starter> starters{
        {QStringLiteral("todo"), QStringLiteral("A to-do list you add to with Return."), true},
        {QStringLiteral("world-clock"), QStringLiteral("The time in the cities you work with."), true},
        {QStringLiteral("timer"), QStringLiteral("A countdown that rings when the time is up."), true},
        {QStringLiteral("system-monitor"), QStringLiteral("CPU, memory and disk for this computer."), true},
        {QStringLiteral("notes"), QStringLiteral("Quick notes with Markdown."), false},
        {QStringLiteral("keep-awake"), QStringLiteral("Keep this computer awake for a while."), false},
        {QStringLiteral("device-status"), QStringLiteral("Battery and connection at a glance."), false},
        {QStringLiteral("currency"), QStringLiteral("Convert between 30 currencies."), false},
    };
    return starters;
}

const QMap<QString, QStringList>& replaced()
{
    static const QMap<QString, QStringList> older{{QStringLiteral("timer"), {QStringLiteral("timers")}}};
    return older;
}

// The older ids count in one direction: with "timers" installed, "timer" is reported as installed,
// but asking for "timers" finds only "timers" itself. An id without older ones gets an empty list
// and rests on the first test.
bool isInstalled(const QString& id, const QSet<QString>& installed)
{
    if (installed.contains(id))
        return true;
    for (const QString& older : replaced().value(id))
        if (installed.contains(older))
            return true;
    return false;
}

namespace {

// The texts of the document's "permissions"; a missing or non-array member gives none.
QSet<QString> permissions(const JSONValue& document)
{
    // Entries that aren't text are skipped and repeated ones collapse, so comparing two documents'
    // permissions doesn't depend on order or count.
    QSet<QString> texts;
    if (const JSONArray* list = document["permissions"].arrayValue())
        for (const JSONValue& each : *list)
            if (const std::optional<QString> text = each.stringValue())
                texts.insert(*text);
    return texts;
}

} // namespace

bool qualifies(const JSONValue& document, const QString& id)
{
    const JSONObject* members = document.objectValue();
    // The id is wrapped in an optional so that a missing or non-text "app" compares as different
    // rather than as a match.
    if (!members || members->isEmpty() || document["app"].stringValue() != std::optional<QString>(id))
        return false;
    if (const JSONObject* settings = document["settings"].objectValue(); settings && !settings->isEmpty())
        return false;
    if (!Connections::used(document, std::nullopt).isEmpty() || !OAuth::names(document).isEmpty())
        return false;
    // The mere presence of "scripts" refuses the document, even when the member is empty; an empty
    // "settings" object above is let through.
    if (!Inbox::inboxes(document, Platforms::macos).empty() || members->contains(QStringLiteral("scripts")))
        return false;
    // These are compared as prefixes, so whatever follows the colon or dot doesn't matter: one
    // permission starting with "cli:" is enough to refuse the document.
    static const QStringList risky{QStringLiteral("cli:"),   QStringLiteral("script:"), QStringLiteral("uses:"),
                                   QStringLiteral("files."), QStringLiteral("inbox:"),  QStringLiteral("send:")};
    for (const QString& permission : permissions(document))
        for (const QString& prefix : risky)
            if (permission.startsWith(prefix))
                return false;
    return true;
}

QMap<QString, Chosen> choose(const QMap<QString, QByteArray>& github, const QMap<QString, QByteArray>& bundled)
{
    QMap<QString, Chosen> chosen;
    for (const Starter& starter : all()) {
        const QString& id = starter.id;
        std::optional<JSONValue> builtIn;
        if (const auto bytes = bundled.constFind(id); bytes != bundled.constEnd())
            if (const std::optional<JSONValue> read = JSONValue::parse(*bytes))
                builtIn = qualifies(*read, id) ? *read : JSONValue();
        // Without a built-in copy that parses there is nothing to measure the fetched permissions
        // against, so the starter is left out of the result even when a fetched copy exists.
        if (!builtIn)
            continue;
        if (const auto fetched = github.constFind(id); fetched != github.constEnd()) {
            const std::optional<JSONValue> read = JSONValue::parse(*fetched);
            // The parse result is tested first because the later conditions dereference it. The
            // subtraction leaves what the fetched copy asks for beyond the built-in one: {a}
            // against {a, b} leaves nothing and passes, {a, c} leaves c and falls back to the
            // built-in copy.
            if (read && Validator::check(*fetched, {}).ok && qualifies(*read, id)
                && permissions(*read).subtract(permissions(*builtIn)).isEmpty()) {
                chosen.insert(id, {*fetched, true});
                continue;
            }
        }
        chosen.insert(id, {bundled.value(id), false});
    }
    return chosen;
}

// Both conditions must hold: someone who already has cards isn't greeted even if the window was
// never shown. With false and 0 it opens; with false and 3, or true and 0, it doesn't.
bool opensByItself(bool shownBefore, int installedCards)
{
    return !shownBefore && installedCards == 0;
}

} // namespace merrowby::Starters
