/*
 * Decides which actions of a document can run with nobody at the card, and spells their names for
 * the desktop. refusal checks one action and words the first obstacle it meets; items walks the
 * document's actions, drops those that refusal or the platform rules out, and builds the entries
 * to show. desktopName and fromDesktopName are inverses, so a change to the escapes must be made
 * in both.
 */
#include "core/platform/Expose.h"

#include "core/catalogue/Catalogue.h"
#include "core/permissions/Permission.h"
#include "core/platform/Platforms.h"

namespace merrowby {

namespace {

// Whether some text anywhere inside the value (values of objects and elements of arrays, at
// any depth) mentions $args.
bool readsArgs(const JSONValue& value)
{
    // A plain substring test, so "Hello $args.name" counts as well as "$args" alone.
    if (const std::optional<QString> text = value.stringValue())
        return text->contains(QStringLiteral("$args"));
    if (const JSONArray* elements = value.arrayValue()) {
        for (const JSONValue& element : *elements) {
            if (readsArgs(element))
                return true;
        }
    }
    if (const JSONObject* members = value.objectValue()) {
        for (const JSONObject::Member& member : *members) {
            if (readsArgs(member.value))
                return true;
        }
    }
    return false;
}

// The first of the kinds in the step list, depth first: a step's own kind before the steps
// nested in its then, else and do lists.
std::optional<QString> firstKind(const JSONValue& steps, const QStringList& kinds)
{
    const JSONArray* elements = steps.arrayValue();
    if (!elements)
        return std::nullopt;
    for (const JSONValue& step : *elements) {
        const JSONObject* members = step.objectValue();
        if (!members)
            continue;
        // When one step holds several of the kinds, the order of this list decides which is named,
        // not the order in the document.
        for (const QString& kind : kinds) {
            if (members->contains(kind))
                return kind;
        }
        for (const char* nested : {"then", "else", "do"}) {
            // A missing list needs no test of its own: the recursive call gives none for a value
            // that is no array.
            const JSONValue list = members->value(QString::fromLatin1(nested));
            if (std::optional<QString> kind = firstKind(list, kinds))
                return kind;
        }
    }
    return std::nullopt;
}

} // namespace

namespace Expose {

const QStringList& tapOnlySteps()
{
    return Catalogue::interactiveSteps();
}

const QStringList& iPhoneTapOnlySteps()
{
    // Kept apart from tapOnlySteps because refusal applies whatever the platform, while these rule
    // an action out on the phone alone; items checks them.
    static const QStringList kinds{QStringLiteral("mic.record.start"), QStringLiteral("shortcuts.run")};
    return kinds;
}

// The runs come from the desktop's launchers, D-Bus and scripts here, so the sentences name them.
std::optional<QString> refusal(const JSONValue& action)
{
    const JSONObject* members = action.objectValue();
    if (!members)
        return std::nullopt;
    // An empty "args" object passes, as there is nothing to fill.
    if (const JSONObject* args = members->value(QStringLiteral("args")).objectValue(); args && !args->isEmpty())
        return QStringLiteral("An exposed action can't take args (the desktop and scripts have "
                              "nothing to fill them with). Remove 'args' or 'expose'");
    // The key alone is enough to refuse, whatever its value.
    if (members->contains(QStringLiteral("confirm")))
        return QStringLiteral("An exposed action can't have a confirm (nobody may be looking "
                              "at the screen). Remove 'confirm' or 'expose'");
    const JSONValue steps = members->value(QStringLiteral("steps"));
    if (readsArgs(steps))
        return QStringLiteral("An exposed action can't use $args (a run from the desktop or "
                              "a script has none, not even a row's $args.item). Use state, or "
                              "remove 'expose'");
    if (const std::optional<QString> kind = firstKind(steps, tapOnlySteps()))
        return u'\'' + *kind
               + QStringLiteral("' needs the person's own tap or click, so an action with it "
                                "can't run from the desktop or a script. Remove 'expose', or move '")
               + *kind + QStringLiteral("' into an action of its own");
    return std::nullopt;
}

std::vector<Item> items(const JSONValue& document, const QString& platform)
{
    std::vector<Item> offered;
    const std::optional<QString> app =
        document.member(QStringLiteral("app")) ? document.member(QStringLiteral("app"))->stringValue() : std::nullopt;
    const JSONValue* actionsValue = document.member(QStringLiteral("actions"));
    const JSONObject* actions = actionsValue ? actionsValue->objectValue() : nullptr;
    if (!app || !actions)
        return offered;
    const JSONValue* nameValue = document.member(QStringLiteral("name"));
    // Falls back to the app id when "name" is absent or not text.
    const QString name = (nameValue ? nameValue->stringValue() : std::nullopt).value_or(*app);

    for (const JSONObject::Member* member : actions->byCodePoints()) {
        const QString& key = member->key;
        const JSONValue& action = member->value;
        const JSONObject* members = action.objectValue();
        // Offering is opt-in: an absent "expose" fails the comparison with true just as a false
        // one does.
        if (!members || members->isEmpty() || members->value(QStringLiteral("expose")).boolValue() != true)
            continue;
        if (refusal(action) || !Platforms::action(key, document).contains(platform))
            continue;
        // refusal has let these kinds through, so an action with shortcuts.run can be offered
        // elsewhere and still be left out here.
        if (platform == Platforms::ios && firstKind(members->value(QStringLiteral("steps")), iPhoneTapOnlySteps()))
            continue;
        const QString label = Platforms::actionLabel(document, key);
        offered.push_back(Item{*app, key, label + QStringLiteral(" in ") + name, label});
    }
    return offered;
}

// Hashes the same four fields that the defaulted operator== compares. A field hashed here but left
// out of that comparison would let equal items hash differently.
size_t qHash(const Item& item, size_t seed)
{
    return qHashMulti(seed, item.app, item.action, item.title, item.label);
}

namespace {

const QString nameSeparator = QStringLiteral("--");

bool isAsciiAlphanumeric(QChar c)
{
    // Written as ranges because QChar's own letter test also takes letters such as é, which a
    // desktop name can't hold.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

std::optional<QString> desktopName(const QString& app, const QString& action)
{
    if (!Permission::isAppID(app) || action.isEmpty())
        return std::nullopt;
    QString name = app + nameSeparator;
    // The hyphen has to be escaped because it starts each escape: left bare, the key "a-hb" would
    // be read back as "a-b".
    for (const QChar c : action) {
        if (isAsciiAlphanumeric(c))
            name += c;
        else if (c == u'-')
            name += QStringLiteral("-h");
        else if (c == u'_')
            name += QStringLiteral("-u");
        else
            return std::nullopt;
    }
    return name;
}

std::optional<QString> fromDesktopName(const QString& name)
{
    const qsizetype separator = name.indexOf(nameSeparator);
    if (separator < 0)
        return std::nullopt;
    const QString app = name.left(separator);
    QString action;
    for (qsizetype i = separator + nameSeparator.size(); i < name.size(); ++i) {
        const QChar c = name[i];
        if (isAsciiAlphanumeric(c)) {
            action += c;
            continue;
        }
        // A hyphen takes the next character with it. A hyphen at the end of the name, or any other
        // character, leaves code null and the name is refused.
        const QChar code = c == u'-' && i + 1 < name.size() ? name[++i] : QChar();
        if (code == u'h')
            action += u'-';
        else if (code == u'u')
            action += u'_';
        else
            return std::nullopt;
    }
    if (!Permission::isAppID(app) || action.isEmpty())
        return std::nullopt;
    return app + u'/' + action;
}

} // namespace Expose
} // namespace merrowby
