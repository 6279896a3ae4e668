/*
 * Validates one app document and records its findings in the CheckContext that all the checkers
 * here share. Control starts in check(): top-level members first, then passes that collect
 * declared names and types, then the section checkers, which can look a name up wherever the
 * document declares it. At the end, the needs and image hosts held in the context are compared
 * with the declared permissions, in both directions. The order matters: the app id and sync mode
 * are read before later checks use them, and the platform check runs only if no error has been
 * recorded by then.
 */
#include "core/catalogue/Catalogue.h"
#include "core/expr/JobDeclarations.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckActions_p.h"
#include "core/validate/CheckAlarms_p.h"
#include "core/validate/CheckCanvases_p.h"
#include "core/validate/CheckCards_p.h"
#include "core/validate/CheckCommands_p.h"
#include "core/validate/CheckCrossRefs_p.h"
#include "core/validate/CheckPermissions_p.h"
#include "core/validate/CheckPlatforms_p.h"
#include "core/validate/CheckScripts_p.h"
#include "core/validate/CheckSettings_p.h"
#include "core/validate/CheckShortcuts_p.h"
#include "core/validate/CheckSignIns_p.h"
#include "core/validate/CheckSources_p.h"
#include "core/validate/CheckState_p.h"
#include "core/validate/CheckViews_p.h"
#include "core/validate/CheckWords_p.h"
#include "core/validate/DocumentCheck_p.h"

#include <algorithm>
#include <utility>

namespace merrowby {

namespace {

// Ids of apps ("app", "copy_of") are slugs of this many characters.
constexpr qsizetype minAppIDLength = 3;
// Both bounds are inclusive: an id of 3 or of 40 characters passes, one of 2 or 41 doesn't.
constexpr qsizetype maxAppIDLength = 40;
// Longest texts of the top-level members.
constexpr qsizetype maxAppNameLength = 40;
constexpr qsizetype maxDescriptionLength = 200;
constexpr qsizetype maxIconLength = 80;

// Where the app's carried scripts sit among its files.
const QString scriptsFolder = QStringLiteral("scripts/");

// Used for both "app" and "copy_of", so the two members can't drift apart in what they accept.
bool isAppID(const QString& text)
{
    // The length is counted in graphemes, what a reader sees as characters, rather than in the
    // UTF-16 units that QString::size() would give.
    const qsizetype length = Unicode::graphemeCount(text);
    return length >= minAppIDLength && length <= maxAppIDLength && CheckWords::isSlug(text);
}

// Sorts in place: the list is moved into the sorting function and its result assigned back.
void sortByCodePoints(QStringList& words)
{
    words = Unicode::sortedByCodePoints(std::move(words));
}

// The member's value when the document has it as an object.
const JSONObject* objectMember(const JSONObject& document, const QString& key)
{
    // An absent key and a value of another type both give null, so the declaration passes can skip
    // either with one test. The pointer refers into the document and is valid only as long as the
    // document is.
    const JSONValue* value = document.find(key);
    return value ? value->objectValue() : nullptr;
}

// ---- Top-level members ---------------------------------------------------------------------

void checkMissingKeys(CheckContext& context, const JSONObject& document)
{
    for (const QString& key : Catalogue::requiredTopLevelKeys()) {
        // Only the presence of the key counts here. A key with a null or a wrongly typed value
        // isn't missing; judging the value is left to that member's own check.
        if (document.contains(key))
            continue;
        QString message = QStringLiteral("The app needs '") + key + u'\'';
        // The schema has one fixed value, so the message can give it outright; for the other keys
        // it only names the key.
        if (key == QStringLiteral("schema"))
            message += QStringLiteral(" (always \"") + Catalogue::schemaVersion() + QStringLiteral("\")");
        context.error(key, QStringLiteral("missing_key"), message);
    }
}

void checkSchema(CheckContext& context, const JSONValue& value)
{
    const std::optional<QString> schema = context.text(value, QStringLiteral("schema"));
    // Older schema versions pass without a finding, but the error below offers the current version
    // alone, so a mistyped schema is steered to that one. A value that isn't text ends here too,
    // as there is nothing to compare.
    if (!schema || *schema == Catalogue::schemaVersion() || Catalogue::legacySchemaVersions().contains(*schema))
        return;
    context.error(QStringLiteral("schema"), QStringLiteral("invalid_value"),
                  QStringLiteral("'schema' must be \"") + Catalogue::schemaVersion() + QStringLiteral("\""),
                  QStringList{Catalogue::schemaVersion()});
}

// The id when it is text, also when it is malformed.
std::optional<QString> checkAppID(CheckContext& context, const JSONValue& value)
{
    const std::optional<QString> id = context.text(value, QStringLiteral("app"));
    // A malformed id is reported but still returned, so the caller can go on comparing other
    // members with it. The result is empty only when the context yields no text.
    if (id && !isAppID(*id))
        context.error(QStringLiteral("app"), QStringLiteral("invalid_id"),
                      QStringLiteral("App id '") + *id
                          + QStringLiteral("' must be kebab-case (lowercase letters, digits and "
                                           "'-'), 3–40 characters, e.g. \"laravel-cloud\""));
    return id;
}

void checkAppName(CheckContext& context, const JSONValue& value)
{
    const std::optional<QString> name = context.text(value, QStringLiteral("name"), maxAppNameLength);
    // A name of nothing but spaces has a length above zero, so emptiness is tested after trimming.
    if (name && Unicode::trimmed(*name).isEmpty())
        context.error(QStringLiteral("name"), QStringLiteral("invalid_value"), QStringLiteral("'name' can't be empty"));
}

// Expects the id that checkAppID returned. That id is empty when "app" is missing or isn't text,
// and then the comparison with the app itself is skipped.
void checkCopyOf(CheckContext& context, const JSONValue& value, const std::optional<QString>& appID)
{
    const std::optional<QString> original = context.text(value, QStringLiteral("copy_of"));
    if (!original)
        return;
    // The form is tested first and the self-reference only for a well-formed id, so one "copy_of"
    // gets at most one of these two errors.
    if (!isAppID(*original))
        context.error(QStringLiteral("copy_of"), QStringLiteral("invalid_id"),
                      QStringLiteral("'copy_of' is the id of the app this one was copied from, "
                                     "like \"uptime\""));
    else if (appID && *appID == *original)
        context.error(QStringLiteral("copy_of"), QStringLiteral("invalid_value"),
                      QStringLiteral("'copy_of' names another app: a copy can't be a copy of "
                                     "itself"));
}

} // namespace

// Keeps a reference to the context, which must therefore outlive the checker.
DocumentChecker::DocumentChecker(CheckContext& context) : m_context(context) {}

// Checks each member only when it is present, because checkMissingKeys has already reported the
// required ones that aren't. It also sets m_appID and m_syncNever, which keep their initial values
// (no id, false) when their keys are absent.
void DocumentChecker::checkTopLevelMembers(const JSONObject& document)
{
    if (const JSONValue* schema = document.find(QStringLiteral("schema")))
        checkSchema(m_context, *schema);
    // Sends to the app's own id are judged against it even when it is malformed.
    if (const JSONValue* app = document.find(QStringLiteral("app")))
        m_appID = checkAppID(m_context, *app);
    if (const JSONValue* name = document.find(QStringLiteral("name")))
        checkAppName(m_context, *name);
    // Description and icon are only held to being text within their limit; the text returned isn't
    // needed.
    if (const JSONValue* description = document.find(QStringLiteral("description")))
        m_context.text(*description, QStringLiteral("description"), maxDescriptionLength);
    if (const JSONValue* icon = document.find(QStringLiteral("icon")))
        m_context.text(*icon, QStringLiteral("icon"), maxIconLength);
    // The lower bound is 0 and there is no upper one.
    if (const JSONValue* version = document.find(QStringLiteral("version")))
        m_context.number(*version, QStringLiteral("version"), 0, std::nullopt, true);
    if (const JSONValue* sync = document.find(QStringLiteral("sync"))) {
        m_context.oneOf(*sync, Catalogue::syncModes(), QStringLiteral("sync"));
        // Compared separately from the oneOf check, so a value that isn't text or isn't a known
        // mode simply leaves this false. It is read later by the alarm and cross-reference checks.
        m_syncNever = sync->stringValue() == QStringLiteral("never");
    }
    // Must follow the "app" check above: before it m_appID is still empty, and a copy naming
    // itself would go unnoticed.
    if (const JSONValue* copyOf = document.find(QStringLiteral("copy_of")))
        checkCopyOf(m_context, *copyOf, m_appID);
}

// Meant to run once per context: findings and declarations are added to what the context already
// holds, and nothing is cleared first.
void DocumentChecker::check()
{
    const JSONValue& document = m_context.document;
    const JSONObject* members = document.objectValue();
    // If the document is an array, a string or anything else but an object, there are no members
    // to look at. This one finding, with an empty path for the document itself, is then the whole
    // result.
    if (!members) {
        m_context.wrongType(QString(), QStringLiteral("an app object"), document);
        return;
    }

    // Unknown and missing keys are independent tests: a misspelled required key yields both
    // findings, one for the name that is there and one for the name that isn't.
    m_context.unknownKeys(*members, Catalogue::topLevelKeys(), QString(), QStringLiteral("the app"));
    checkMissingKeys(m_context, *members);
    checkTopLevelMembers(*members);

    // Declarations first, so that no later check depends on the order of the keys.
    declareState(*members);
    declareSettings(*members);
    // The same object declares the sign-ins here and checks them further down, so it has to live
    // across the section checks in between.
    SignInChecker signIns(m_context);
    signIns.declareSignIns(*members);
    declareSources(*members);
    declareActions(*members);
    declareScripts(*members);
    declareCards(*members);

    // Section checks, each only when its key is present.
    if (const JSONValue* tools = members->find(QStringLiteral("requires")))
        CommandChecker(m_context).checkRequires(*tools);
    if (const JSONValue* permissions = members->find(QStringLiteral("permissions")))
        PermissionsChecker(m_context).checkPermissions(*permissions);
    if (const JSONValue* settings = members->find(QStringLiteral("settings")))
        SettingsChecker(m_context).checkSettings(*settings);
    if (const JSONValue* state = members->find(QStringLiteral("state")))
        StateChecker(m_context).checkState(*state);
    if (const JSONValue* sources = members->find(QStringLiteral("sources")))
        SourceChecker(m_context).checkSources(*sources);
    if (const JSONValue* cards = members->find(QStringLiteral("cards")))
        CardChecker(m_context).checkCards(*cards);

    // The canvases are all known once the cards are checked.
    CanvasChecker(m_context).checkBindConflicts();
    // One checker serves both calls. checkSync stands outside the condition because the sync mode
    // is checked even for an app that has no alarms.
    AlarmChecker alarms(m_context);
    if (const JSONValue* alarmList = members->find(QStringLiteral("alarms")))
        alarms.checkAlarms(*alarmList);
    alarms.checkSync(*members, m_syncNever);

    if (const JSONValue* actions = members->find(QStringLiteral("actions")))
        ActionChecker(m_context).checkActions(*actions);
    if (const JSONValue* views = members->find(QStringLiteral("views")))
        ViewChecker(m_context).checkViews(*views);
    if (const JSONValue* shortcuts = members->find(QStringLiteral("shortcuts")))
        ShortcutChecker(m_context).checkShortcuts(*shortcuts);
    if (const JSONValue* style = members->find(QStringLiteral("style")))
        ViewChecker(m_context).checkStyle(*style);
    // Kept beyond its own check because the inline scripts are needed again for the comparison
    // with the carried files.
    const JSONValue* scripts = members->find(QStringLiteral("scripts"));
    if (scripts)
        ScriptChecker(m_context).checkScripts(*scripts);
    // Every use of a sign-in is known once the actions are checked.
    if (const JSONValue* oauth = members->find(QStringLiteral("oauth")))
        signIns.checkSignIns(*oauth);
    // Stands in when "scripts" is absent or isn't an object, so checkScriptFiles runs in any case:
    // an app may carry script files without having that key. It is a named local because the
    // reference below may bind to it and must stay valid through the call.
    const JSONObject noScripts;
    const JSONObject& inlineScripts = scripts && scripts->objectValue() ? *scripts->objectValue() : noScripts;
    ScriptChecker(m_context).checkScriptFiles(inlineScripts);

    CrossChecker(m_context, m_syncNever).checkAll(*members);
    // What runs where is only worth telling about a document without errors.
    if (m_context.errors.empty())
        PlatformChecker(m_context).checkPlatforms(*members);

    // Runs even after errors, unlike the platform check. Coming after that check, its own
    // permission errors can't hold the platform findings back.
    checkNeeds();
}

// MARK: - Declaration passes

void DocumentChecker::declareState(const JSONObject& document)
{
    // The type recorded when a state key gives none as text, and for keys that exist only because
    // a source fills them.
    const QString anyType = QStringLiteral("any");
    if (const JSONObject* state = objectMember(document, QStringLiteral("state"))) {
        m_context.declared.stateTypes.reserve(state->size());
        for (const JSONObject::Member& member : *state) {
            const std::optional<QString> type = member.value[QStringLiteral("type")].stringValue();
            m_context.declared.stateTypes.insert(member.key, type.value_or(anyType));
        }
    }
    // A source fills the state key of its own name.
    if (const JSONObject* sources = objectMember(document, QStringLiteral("sources"))) {
        for (const JSONObject::Member& member : *sources) {
            // An explicit state declaration wins. With state x of type "number" and sources x and
            // y, x stays "number" and y becomes "any"; without this test x would lose its declared
            // type.
            if (!m_context.declared.stateTypes.contains(member.key))
                m_context.declared.stateTypes.insert(member.key, anyType);
        }
    }
}

void DocumentChecker::declareSettings(const JSONObject& document)
{
    const JSONObject* settings = objectMember(document, QStringLiteral("settings"));
    if (!settings)
        return;
    for (const JSONObject::Member& member : *settings) {
        const std::optional<QString> type = member.value[QStringLiteral("type")].stringValue();
        // A setting whose type is missing or isn't text counts as "text". It is recorded before
        // the object test below, so even a malformed setting is known by name and references to it
        // still resolve.
        m_context.declared.settingTypes.insert(member.key, type.value_or(QStringLiteral("text")));
        const JSONObject* declaration = member.value.objectValue();
        if (!declaration)
            continue;
        // Presence is enough for both sets: a default of null or of the wrong type still counts as
        // having a default.
        if (declaration->contains(QStringLiteral("default")))
            m_context.declared.settingDefaults.insert(member.key);
        if (declaration->contains(QStringLiteral("kind")))
            m_context.declared.settingKinds.insert(member.key);
    }
}

// Takes the names alone, whatever each source's value is. declareState has separately given these
// names their state types.
void DocumentChecker::declareSources(const JSONObject& document)
{
    if (const JSONObject* sources = objectMember(document, QStringLiteral("sources"))) {
        for (const JSONObject::Member& member : *sources)
            m_context.declared.sourceNames.insert(member.key);
    }
}

void DocumentChecker::declareActions(const JSONObject& document)
{
    const JSONObject* actions = objectMember(document, QStringLiteral("actions"));
    if (!actions)
        return;
    // The names go in before any action's value is looked at, so an action that isn't an object is
    // still declared, though without args or a confirmation.
    Declarations& declared = m_context.declared;
    const std::vector<const JSONObject::Member*> sorted = actions->byCodePoints();
    declared.actionNames.reserve(qsizetype(sorted.size()));
    for (const JSONObject::Member* action : sorted)
        declared.actionNames.append(action->key);
    // The actions are wrapped in a small document with the single key "actions", the form that
    // JobDeclarations::names is given here. The job names are read again at the end, where having
    // any excuses a notify permission that nothing else uses.
    declared.jobNames = JobDeclarations::names(JSONValue{{QStringLiteral("actions"), JSONValue(*actions)}});
    // Walked in their sorted order, each name is nearly always placed at the end of the maps:
    // the hint spares a search per name (a wrong hint only costs the search).
    for (const JSONObject::Member* action : sorted) {
        const JSONObject* declaration = action->value.objectValue();
        if (!declaration)
            continue;
        static constexpr QStringView keys[] = {u"args", u"confirm"};
        // Looks both keys up in one call; the results come back in the order of the array above,
        // so the two must be changed together.
        const auto [listed, confirm] = CheckWords::findEach(*declaration, keys);
        // Only the actions that declare args are kept: the others read as having none.
        if (const JSONObject* args = listed ? listed->objectValue() : nullptr; args && !args->isEmpty()) {
            QMap<QString, QString> types;
            // An argument whose declared type isn't text is kept as "text", so its name stays
            // known.
            for (const JSONObject::Member& arg : *args)
                types.insert(arg.key, arg.value.stringValue().value_or(QStringLiteral("text")));
            declared.actionArgs.insert(declared.actionArgs.cend(), action->key, std::move(types));
        }
        // Only the key's presence is tested, so an action with "confirm" set to false is recorded
        // as well.
        if (confirm)
            declared.confirmedActions.insert(declared.confirmedActions.cend(), action->key);
    }
}

void DocumentChecker::declareScripts(const JSONObject& document)
{
    QStringList names;
    // Inline scripts are listed first, and the carried files then add only the names not yet
    // there.
    if (const JSONObject* scripts = objectMember(document, QStringLiteral("scripts")))
        names = scripts->keys();
    // Scripts may also arrive only as carried files.
    for (auto file = m_context.files.cbegin(); file != m_context.files.cend(); ++file) {
        if (file.key().startsWith(scriptsFolder)) {
            // The name is the file's path below the folder: "scripts/a.js" becomes "a.js", and
            // "scripts/lib/a.js" becomes "lib/a.js". A script that is both inline and carried ends
            // up with one entry.
            const QString name = file.key().mid(scriptsFolder.size());
            if (!names.contains(name))
                names.append(name);
        }
    }
    // Sorted at the end, since the names of carried files were appended after the inline ones.
    sortByCodePoints(names);
    m_context.declared.scriptNames = names;
}

void DocumentChecker::declareCards(const JSONObject& document)
{
    const JSONValue* cards = document.find(QStringLiteral("cards"));
    const JSONArray* elements = cards ? cards->arrayValue() : nullptr;
    if (!elements)
        return;
    // Reserved for every element, although those without a text id add nothing.
    m_context.declared.cardIDs.reserve(qsizetype(elements->size()));
    for (const JSONValue& card : *elements) {
        const JSONObject* members = card.objectValue();
        if (!members)
            continue;
        static constexpr QStringView keys[] = {u"id", u"params"};
        const auto [idMember, paramsMember] = CheckWords::findEach(*members, keys);
        const std::optional<QString> id = idMember ? idMember->stringValue() : std::nullopt;
        // A card without a text id can't be referred to, so its params are passed over too.
        if (!id)
            continue;
        // Ids stay in document order and aren't tested for repeats: an id used by two cards is
        // appended twice.
        m_context.declared.cardIDs.append(*id);
        const JSONObject* params = paramsMember ? paramsMember->objectValue() : nullptr;
        if (!params)
            continue;
        QMap<QString, QString> types;
        for (const JSONObject::Member& param : *params) {
            // A param whose type isn't text is left out altogether, unlike an action's argument,
            // which falls back to "text".
            if (const std::optional<QString> type = param.value.stringValue())
                types.insert(param.key, *type);
        }
        m_context.declared.cardParams.insert(*id, types);
    }
}

// MARK: - Needed permissions

namespace {

using Need = CheckContext::Need;
using ImageHost = CheckContext::ImageHost;

// A command-line invocation as messages show it, an argument known only at run time as
// "<binding>".
QString invocationText(const PermissionNeed& need)
{
    // For the binary "git" with the arguments "push" and one known only at run time, this gives
    // "git push <binding>".
    QString text = need.binary;
    for (const std::optional<QString>& arg : need.args)
        text += u' ' + arg.value_or(QStringLiteral("<binding>"));
    return text;
}

// Each need no declared permission covers.
void checkMissingPermissions(CheckContext& context, const std::vector<Permission>& declared,
                             std::set<QString>& reported)
{
    for (const Need& entry : context.needs) {
        const PermissionNeed& need = entry.need;
        // One covering permission is enough, and the whole declared list is considered together.
        if (Permissions::covers(declared, need))
            continue;
        const QString suggestion = Permissions::suggestion(need);
        // Two needs at the same path with the same suggestion produce one error; the same
        // suggestion at another path is reported again. The line break keeps path and suggestion
        // apart in the key.
        if (!reported.insert(entry.path + u'\n' + suggestion).second)
            continue;
        QString message;
        // A command is shown in full because its suggestion may be broader than the call itself.
        // For other needs the path already leads to the source or step.
        if (need.kind == PermissionNeed::Kind::Cli)
            message = QStringLiteral("Running `") + invocationText(need) + u'`';
        else if (entry.path.startsWith(QStringLiteral("sources.")))
            message = QStringLiteral("This source");
        else
            message = QStringLiteral("This step");
        message +=
            QStringLiteral(" needs the permission '") + suggestion + QStringLiteral("'. Add it to \"permissions\"");
        // An argument without a value is a binding. The emptiness test has to come first, since
        // front() on an empty list is undefined.
        if (need.kind == PermissionNeed::Kind::Cli && !need.args.empty() && !need.args.front())
            message += QStringLiteral(" (the first argument is a binding, so only the whole "
                                      "binary can be declared)");
        context.error(entry.path, QStringLiteral("missing_permission"), message, QStringList{suggestion});
    }
}

// How many of the invocation's arguments a permission naming the flag must list: those up to
// the flag's first literal mention, or the first when none mentions it.
size_t argumentsThroughFlag(const PermissionNeed& need, const QString& flag)
{
    // For the arguments "run", "--x", "a" and the flag "--x", the match at index 1 gives 2.
    // Without a match the result is 1, and for an empty list the final minimum brings it down to
    // 0, so callers can index up to the result.
    size_t place = 1;
    for (size_t i = 0; i < need.args.size(); ++i) {
        // Bound arguments are skipped: their text isn't known, so they can't be said to mention
        // the flag.
        if (need.args[i] && Catalogue::mentions(*need.args[i], flag, need.binary)) {
            place = i + 1;
            break;
        }
    }
    return std::min(place, need.args.size());
}

// The finding for a flag that makes the program run others: the permission to declare when
// every argument up to the flag is literal, otherwise how to make it declarable.
void reportExecFlag(CheckContext& context, const QString& path, const PermissionNeed& need, const QString& flag)
{
    // Arguments after the flag play no part: a binding there doesn't stop the permission from
    // being declared.
    const size_t place = argumentsThroughFlag(need, flag);
    QStringList prefix;
    bool literal = true;
    for (size_t i = 0; i < place; ++i) {
        // Once one argument is a binding, this stays false. The empty text appended in its place
        // is never shown, as the prefix is used only when all are literal.
        literal = literal && need.args[i].has_value();
        prefix.append(need.args[i].value_or(QString()));
    }
    if (literal) {
        // For the binary "tool", the arguments "run", "--x", "a" and the flag "--x", the
        // suggestion is "cli:tool run --x".
        QStringList words{need.binary};
        words += prefix;
        const QString suggestion = QStringLiteral("cli:") + words.join(u' ');
        context.error(path, QStringLiteral("exec_flag"),
                      u'\'' + flag + QStringLiteral("' lets ") + need.binary
                          + QStringLiteral(" run other programs, so a plain 'cli:") + need.binary
                          + QStringLiteral("' doesn't cover it. Leave it out if you can. If "
                                           "the app really needs it, declare '")
                          + suggestion + QStringLiteral("': the user then sees it on the approval sheet"),
                      QStringList{suggestion});
    } else {
        // No ready-made suggestion goes with this one: the arguments must be reordered first, so
        // the permission to declare isn't known yet.
        context.error(path, QStringLiteral("exec_flag"),
                      u'\'' + flag + QStringLiteral("' lets ") + need.binary
                          + QStringLiteral(" run other programs. A permission can only name "
                                           "it when every argument before it is literal: "
                                           "move '")
                          + flag + QStringLiteral("' before the bound arguments and declare 'cli:") + need.binary
                          + QStringLiteral(" … ") + flag + QStringLiteral("', or leave it out"));
    }
}

// A flag that makes a program run other programs must be declared with the flag itself.
void checkExecFlags(CheckContext& context, const std::vector<Permission>& declared, std::set<QString>& reported)
{
    // This is separate from plain coverage: a permission for the whole binary satisfies
    // checkMissingPermissions, yet its argument list is empty and mentions no flag, so the call is
    // still reported here.
    for (const Need& entry : context.needs) {
        const PermissionNeed& need = entry.need;
        if (need.kind != PermissionNeed::Kind::Cli)
            continue;
        const std::optional<QString> flag = Catalogue::execFlag(need.binary, need.args);
        if (!flag)
            continue;
        // One and the same permission must both cover the call and mention the flag. A broad
        // permission for the binary plus another that lists the flag with different arguments
        // don't add up to coverage.
        const bool covered = std::any_of(declared.begin(), declared.end(), [&](const Permission& p) {
            return Permissions::covers(p, need) && std::any_of(p.args.begin(), p.args.end(), [&](const QString& arg) {
                       return Catalogue::mentions(arg, *flag, need.binary);
                   });
        });
        // The set is shared with the missing-permission pass. The "exec:" part gives flags their
        // own keys, so a call can be reported for a missing permission and for its flag as well.
        if (covered || !reported.insert(entry.path + QStringLiteral("\nexec:") + *flag).second)
            continue;
        reportExecFlag(context, entry.path, need, *flag);
    }
}

// Each image from a host no "net:" permission names.
void checkImageHosts(CheckContext& context, const std::vector<Permission>& declared)
{
    // Hosts are compared as exact text: declaring a domain doesn't cover an image from one of its
    // subdomains.
    const auto declaresHost = [&](const QString& host) {
        return std::any_of(declared.begin(), declared.end(),
                           [&](const Permission& p) { return p.kind == Permission::Kind::Net && p.value == host; });
    };
    // Repeats aren't merged here: two recorded images from one undeclared host give two warnings,
    // each at its own path.
    for (const ImageHost& image : context.imageHosts) {
        if (declaresHost(image.host))
            continue;
        const QString permission = QStringLiteral("net:") + image.host;
        context.warning(image.path, QStringLiteral("undeclared_image_host"),
                        QStringLiteral("This image won't load: add '") + permission
                            + QStringLiteral("' to \"permissions\""),
                        QStringList{permission});
    }
}

// What the app does beyond its recorded needs, which may excuse a declaration none of them
// covers.
struct UnseenUses {
    // Set when a recorded need is a command-line call or asks for a script permission.
    bool runsCommands = false; // a cli step or a script
    // Set when a need names the screen recording permission exactly; it excuses only the remote
    // variant of that permission.
    bool recordsScreen = false;
};

// Declarations that only a script or a command-line tool could be using are given the
// benefit of the doubt when the app runs any.
bool excusedWhenUnused(const CheckContext& context, const Permission& permission, const UnseenUses& uses)
{
    switch (permission.kind) {
    case Permission::Kind::Net:
        // Image hosts are recorded apart from the needs, so without the last test a permission
        // that only serves an image would be called unused. An image whose address is bound could
        // come from any host, so it excuses every net permission.
        return context.hasBoundImage || uses.runsCommands
               || std::any_of(context.imageHosts.begin(), context.imageHosts.end(),
                              [&](const ImageHost& image) { return image.host == permission.value; });
    case Permission::Kind::FilesWrite:
    case Permission::Kind::FilesRead: {
        // The permission's value is looked up as the name of a setting. If no such setting is
        // declared the type is empty, matches neither test below, and the permission isn't
        // excused.
        const QString type = context.declared.settingTypes.value(permission.value);
        // Reading is excused for a "file" setting, writing for a "file" or a "folder" one. A read
        // permission on a folder setting thus gets a warning unless a recorded need covers it.
        return uses.runsCommands
               && (type == QStringLiteral("file")
                   || (permission.kind == Permission::Kind::FilesWrite && type == QStringLiteral("folder")));
    }
    case Permission::Kind::Uses:
        return uses.runsCommands;
    case Permission::Kind::OpenURL:
        return context.hasMessage;
    case Permission::Kind::ScreenRecordRemote:
        return uses.recordsScreen;
    case Permission::Kind::Notify:
        // Relies on declareActions having filled the job names.
        return !context.declared.jobNames.isEmpty();
    default:
        return false;
    }
}

// Each declared permission that no need covers and nothing excuses.
void checkUnusedPermissions(CheckContext& context)
{
    // Works in the opposite direction to the passes above: it starts from each declaration and
    // looks for a need. Its findings are warnings, because a permission too many doesn't stop the
    // app from working.
    const std::vector<Need>& needs = context.needs;
    UnseenUses uses;
    // The order of the two tests matters: a command-line need is recognised by its kind alone, and
    // only for the other kinds is the permission it points to read. Those needs must therefore
    // carry one.
    uses.runsCommands = std::any_of(needs.begin(), needs.end(), [](const Need& entry) {
        return entry.need.kind == PermissionNeed::Kind::Cli || entry.need.permission->kind == Permission::Kind::Script;
    });
    uses.recordsScreen = std::any_of(needs.begin(), needs.end(), [](const Need& entry) {
        return entry.need.kind == PermissionNeed::Kind::Exact
               && entry.need.permission->kind == Permission::Kind::ScreenRecord;
    });
    for (const CheckContext::DeclaredPermission& entry : context.permissions) {
        const Permission& permission = entry.permission;
        // Each declaration is tested by itself, so two that cover the same need both count as
        // used.
        const bool used = std::any_of(needs.begin(), needs.end(),
                                      [&](const Need& need) { return Permissions::covers(permission, need.need); });
        if (used || excusedWhenUnused(context, permission, uses))
            continue;
        const QString text = u'\'' + permission.string() + u'\'';
        context.warning(entry.path, QStringLiteral("unused_permission"),
                        permission.kind == Permission::Kind::Uses
                            ? text
                                  + QStringLiteral(" only lets the app's scripts and cli steps "
                                                   "use that sign-in, and it has none")
                            : text + QStringLiteral(" is never used"));
    }
}

} // namespace

void DocumentChecker::checkNeeds()
{
    // The context keeps each permission together with its path in the document. Coverage looks at
    // the permissions alone, so they are copied out into a plain list.
    std::vector<Permission> declared;
    for (const CheckContext::DeclaredPermission& entry : m_context.permissions)
        declared.push_back(entry.permission);
    // One finding per place and permission (or place and flag), however often it was recorded.
    std::set<QString> reported;

    checkMissingPermissions(m_context, declared, reported);
    checkExecFlags(m_context, declared, reported);
    checkImageHosts(m_context, declared);
    checkUnusedPermissions(m_context);
}
} // namespace merrowby
