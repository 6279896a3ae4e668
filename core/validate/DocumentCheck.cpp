// The document check: the fixed order of passes over one app document, the checks of its
// top-level members, and the declaration passes that every later check looks names up in.

#include "core/validate/Checker.h"

#include "core/validate/CheckWords_p.h"
#include "core/expr/JobDeclarations.h"
#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"

#include <algorithm>

namespace merrowby {

namespace {

// Ids of apps ("app", "copy_of") are slugs of this many characters.
constexpr qsizetype minAppIDLength = 3;
constexpr qsizetype maxAppIDLength = 40;
// Longest texts of the top-level members.
constexpr qsizetype maxAppNameLength = 40;
constexpr qsizetype maxDescriptionLength = 200;
constexpr qsizetype maxIconLength = 80;

// Where the app's carried scripts sit among its files.
const QString scriptsFolder = QStringLiteral("scripts/");

bool isAppID(const QString& text)
{
    const qsizetype length = Unicode::graphemeCount(text);
    return length >= minAppIDLength && length <= maxAppIDLength && CheckWords::isSlug(text);
}

void sortByCodePoints(QStringList& words)
{
    words = Unicode::sortedByCodePoints(std::move(words));
}

// The member's value when the document has it as an object.
const JSONObject* objectMember(const JSONObject& document, const QString& key)
{
    const JSONValue* value = document.find(key);
    return value ? value->objectValue() : nullptr;
}

// ---- Top-level members ---------------------------------------------------------------------

void checkMissingKeys(Checker& checker, const JSONObject& document)
{
    for (const QString& key : Catalogue::requiredTopLevelKeys()) {
        if (document.contains(key))
            continue;
        QString message = QStringLiteral("The app needs '") + key + u'\'';
        if (key == QStringLiteral("schema"))
            message += QStringLiteral(" (always \"") + Catalogue::schemaVersion()
                + QStringLiteral("\")");
        checker.error(key, QStringLiteral("missing_key"), message);
    }
}

void checkSchema(Checker& checker, const JSONValue& value)
{
    const std::optional<QString> schema = checker.text(value, QStringLiteral("schema"));
    if (!schema || *schema == Catalogue::schemaVersion()
        || Catalogue::legacySchemaVersions().contains(*schema))
        return;
    checker.error(QStringLiteral("schema"), QStringLiteral("invalid_value"),
                  QStringLiteral("'schema' must be \"") + Catalogue::schemaVersion()
                      + QStringLiteral("\""),
                  QStringList{Catalogue::schemaVersion()});
}

void checkAppID(Checker& checker, const JSONValue& value)
{
    const std::optional<QString> id = checker.text(value, QStringLiteral("app"));
    if (!id)
        return;
    // Sends to the app's own id are judged against it even when it is malformed.
    checker.appID = *id;
    if (!isAppID(*id))
        checker.error(QStringLiteral("app"), QStringLiteral("invalid_id"),
                      QStringLiteral("App id '") + *id
                          + QStringLiteral("' must be kebab-case (lowercase letters, digits and "
                                           "'-'), 3–40 characters, e.g. \"laravel-cloud\""));
}

void checkAppName(Checker& checker, const JSONValue& value)
{
    const std::optional<QString> name =
        checker.text(value, QStringLiteral("name"), maxAppNameLength);
    if (name && Unicode::trimmed(*name).isEmpty())
        checker.error(QStringLiteral("name"), QStringLiteral("invalid_value"),
                      QStringLiteral("'name' can't be empty"));
}

void checkCopyOf(Checker& checker, const JSONValue& value)
{
    const std::optional<QString> original = checker.text(value, QStringLiteral("copy_of"));
    if (!original)
        return;
    if (!isAppID(*original))
        checker.error(QStringLiteral("copy_of"), QStringLiteral("invalid_id"),
                      QStringLiteral("'copy_of' is the id of the app this one was copied from, "
                                     "like \"uptime\""));
    else if (checker.appID && *checker.appID == *original)
        checker.error(QStringLiteral("copy_of"), QStringLiteral("invalid_value"),
                      QStringLiteral("'copy_of' names another app: a copy can't be a copy of "
                                     "itself"));
}

void checkTopLevelMembers(Checker& checker, const JSONObject& document)
{
    if (const JSONValue* schema = document.find(QStringLiteral("schema")))
        checkSchema(checker, *schema);
    if (const JSONValue* app = document.find(QStringLiteral("app")))
        checkAppID(checker, *app);
    if (const JSONValue* name = document.find(QStringLiteral("name")))
        checkAppName(checker, *name);
    if (const JSONValue* description = document.find(QStringLiteral("description")))
        checker.text(*description, QStringLiteral("description"), maxDescriptionLength);
    if (const JSONValue* icon = document.find(QStringLiteral("icon")))
        checker.text(*icon, QStringLiteral("icon"), maxIconLength);
    if (const JSONValue* version = document.find(QStringLiteral("version")))
        checker.number(*version, QStringLiteral("version"), 0, std::nullopt, true);
    if (const JSONValue* sync = document.find(QStringLiteral("sync"))) {
        checker.oneOf(*sync, Catalogue::syncModes(), QStringLiteral("sync"));
        checker.syncNever = sync->stringValue() == QStringLiteral("never");
    }
    if (const JSONValue* copyOf = document.find(QStringLiteral("copy_of")))
        checkCopyOf(checker, *copyOf);
}

// The declared permissions that parse, with their paths, for the comparison with the needs
// at the end. The list's own findings (unknown, repeated, naming missing scripts or
// settings) belong to the permissions check, which is not in place yet.
void recordPermissions(Checker& checker, const JSONValue& value)
{
    const JSONArray* elements = value.arrayValue();
    if (!elements)
        return;
    for (size_t i = 0; i < elements->size(); ++i) {
        const std::optional<QString> text = (*elements)[i].stringValue();
        if (!text)
            continue;
        if (std::optional<Permission> permission = Permission::parse(*text))
            checker.permissions.push_back(
                {std::move(*permission), QStringLiteral("permissions[%1]").arg(i)});
    }
}

} // namespace

void Checker::checkDocument(const JSONValue& document)
{
    const JSONObject* members = document.objectValue();
    if (!members) {
        wrongType(QString(), QStringLiteral("an app object"), document);
        return;
    }

    unknownKeys(*members, Catalogue::topLevelKeys(), QString(), QStringLiteral("the app"));
    checkMissingKeys(*this, *members);
    checkTopLevelMembers(*this, *members);

    // Declarations first, so that no later check depends on the order of the keys.
    declareState(*members);
    declareSettings(*members);
    // The sign-in declarations (required settings, each sign-in's hosts) go here.
    declareSources(*members);
    declareActions(*members);
    declareScripts(*members);
    declareCards(*members);

    // Section checks, each only when its key is present.
    // "requires": the required-tools check goes here.
    if (const JSONValue* permissionList = members->find(QStringLiteral("permissions")))
        recordPermissions(*this, *permissionList);
    // "settings", "state" and "sources": their section checks go here, in this order.
    if (const JSONValue* cards = members->find(QStringLiteral("cards")))
        checkCards(*cards);

    // The bind conflicts of canvases and fields (always) go here, then "alarms", then the
    // sync check (always).

    if (const JSONValue* actions = members->find(QStringLiteral("actions")))
        checkActions(*actions);

    // "views", "shortcuts", "style", "scripts" and "oauth" go here, in this order; then the
    // script files (always); then the cross-checks of inbox-run actions, send loops, the
    // devices source, private sources and curl (always); then the platform check, only while
    // no error has been recorded.

    checkNeeds();
}

// MARK: - Declaration passes

void Checker::declareState(const JSONObject& document)
{
    const QString anyType = QStringLiteral("any");
    if (const JSONObject* state = objectMember(document, QStringLiteral("state"))) {
        for (const JSONObject::Member& member : *state) {
            const std::optional<QString> type = member.value[QStringLiteral("type")].stringValue();
            stateTypes.insert(member.key, type.value_or(anyType));
        }
    }
    // A source fills the state key of its own name.
    if (const JSONObject* sources = objectMember(document, QStringLiteral("sources"))) {
        for (const JSONObject::Member& member : *sources) {
            if (!stateTypes.contains(member.key))
                stateTypes.insert(member.key, anyType);
        }
    }
}

void Checker::declareSettings(const JSONObject& document)
{
    const JSONObject* settings = objectMember(document, QStringLiteral("settings"));
    if (!settings)
        return;
    for (const JSONObject::Member& member : *settings) {
        const std::optional<QString> type = member.value[QStringLiteral("type")].stringValue();
        settingTypes.insert(member.key, type.value_or(QStringLiteral("text")));
        const JSONObject* declaration = member.value.objectValue();
        if (!declaration)
            continue;
        if (declaration->contains(QStringLiteral("default")))
            settingDefaults.insert(member.key);
        if (declaration->contains(QStringLiteral("kind")))
            settingKinds.insert(member.key);
    }
}

void Checker::declareSources(const JSONObject& document)
{
    if (const JSONObject* sources = objectMember(document, QStringLiteral("sources"))) {
        for (const JSONObject::Member& member : *sources)
            sourceNames.insert(member.key);
    }
}

void Checker::declareActions(const JSONObject& document)
{
    const JSONObject* actions = objectMember(document, QStringLiteral("actions"));
    if (!actions)
        return;
    actionNames = actions->keys();
    sortByCodePoints(actionNames);
    jobNames = JobDeclarations::names(JSONValue{{QStringLiteral("actions"), JSONValue(*actions)}});
    for (const JSONObject::Member& member : *actions) {
        QMap<QString, QString>& args = declaredArgs[member.key];
        const JSONObject* declaration = member.value.objectValue();
        if (!declaration)
            continue;
        if (const JSONObject* declared = objectMember(*declaration, QStringLiteral("args"))) {
            for (const JSONObject::Member& arg : *declared)
                args.insert(arg.key, arg.value.stringValue().value_or(QStringLiteral("text")));
        }
        if (declaration->contains(QStringLiteral("confirm")))
            confirmedActions.insert(member.key);
    }
}

void Checker::declareScripts(const JSONObject& document)
{
    QStringList names;
    if (const JSONObject* scripts = objectMember(document, QStringLiteral("scripts")))
        names = scripts->keys();
    // Scripts may also arrive only as carried files.
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        if (file.key().startsWith(scriptsFolder)) {
            const QString name = file.key().mid(scriptsFolder.size());
            if (!names.contains(name))
                names.append(name);
        }
    }
    sortByCodePoints(names);
    scriptNames = names;
}

void Checker::declareCards(const JSONObject& document)
{
    const JSONValue* cards = document.find(QStringLiteral("cards"));
    const JSONArray* elements = cards ? cards->arrayValue() : nullptr;
    if (!elements)
        return;
    for (const JSONValue& card : *elements) {
        const std::optional<QString> id = card[QStringLiteral("id")].stringValue();
        if (!id)
            continue;
        cardIDs.append(*id);
        const JSONObject* params = card[QStringLiteral("params")].objectValue();
        if (!params)
            continue;
        QMap<QString, QString> types;
        for (const JSONObject::Member& param : *params) {
            if (const std::optional<QString> type = param.value.stringValue())
                types.insert(param.key, *type);
        }
        cardParams.insert(*id, types);
    }
}

// MARK: - Needed permissions

namespace {

// A command-line invocation as messages show it, an argument known only at run time as
// "<binding>".
QString invocationText(const PermissionNeed& need)
{
    QString text = need.binary;
    for (const std::optional<QString>& arg : need.args)
        text += u' ' + arg.value_or(QStringLiteral("<binding>"));
    return text;
}

} // namespace

void Checker::checkNeeds()
{
    std::vector<Permission> declared;
    for (const DeclaredPermission& entry : permissions)
        declared.push_back(entry.permission);
    // One finding per place and permission (or place and flag), however often it was recorded.
    std::set<QString> reported;

    for (const Need& entry : needs) {
        const PermissionNeed& need = entry.need;
        if (Permissions::covers(declared, need))
            continue;
        const QString suggestion = Permissions::suggestion(need);
        if (!reported.insert(entry.path + u'\n' + suggestion).second)
            continue;
        QString message;
        if (need.kind == PermissionNeed::Kind::Cli)
            message = QStringLiteral("Running `") + invocationText(need) + u'`';
        else if (entry.path.startsWith(QStringLiteral("sources.")))
            message = QStringLiteral("This source");
        else
            message = QStringLiteral("This step");
        message += QStringLiteral(" needs the permission '") + suggestion
            + QStringLiteral("'. Add it to \"permissions\"");
        if (need.kind == PermissionNeed::Kind::Cli && !need.args.empty() && !need.args.front())
            message += QStringLiteral(" (the first argument is a binding, so only the whole "
                                      "binary can be declared)");
        error(entry.path, QStringLiteral("missing_permission"), message, QStringList{suggestion});
    }

    // A flag that makes a program run other programs must be declared with the flag itself.
    for (const Need& entry : needs) {
        const PermissionNeed& need = entry.need;
        if (need.kind != PermissionNeed::Kind::Cli)
            continue;
        const std::optional<QString> flag = Catalogue::execFlag(need.binary, need.args);
        if (!flag)
            continue;
        const bool covered = std::any_of(declared.begin(), declared.end(), [&](const Permission& p) {
            return Permissions::covers(p, need)
                && std::any_of(p.args.begin(), p.args.end(), [&](const QString& arg) {
                       return Catalogue::mentions(arg, *flag, need.binary);
                   });
        });
        if (covered || !reported.insert(entry.path + QStringLiteral("\nexec:") + *flag).second)
            continue;
        size_t place = 1;
        for (size_t i = 0; i < need.args.size(); ++i) {
            if (need.args[i] && Catalogue::mentions(*need.args[i], *flag, need.binary)) {
                place = i + 1;
                break;
            }
        }
        place = std::min(place, need.args.size());
        QStringList prefix;
        bool literal = true;
        for (size_t i = 0; i < place; ++i) {
            literal = literal && need.args[i].has_value();
            prefix.append(need.args[i].value_or(QString()));
        }
        if (literal) {
            QStringList words{need.binary};
            words += prefix;
            const QString suggestion = QStringLiteral("cli:") + words.join(u' ');
            error(entry.path, QStringLiteral("exec_flag"),
                  u'\'' + *flag + QStringLiteral("' lets ") + need.binary
                      + QStringLiteral(" run other programs, so a plain 'cli:") + need.binary
                      + QStringLiteral("' doesn't cover it. Leave it out if you can. If the app "
                                       "really needs it, declare '")
                      + suggestion + QStringLiteral("': the user then sees it on the approval sheet"),
                  QStringList{suggestion});
        } else {
            error(entry.path, QStringLiteral("exec_flag"),
                  u'\'' + *flag + QStringLiteral("' lets ") + need.binary
                      + QStringLiteral(" run other programs. A permission can only name it when "
                                       "every argument before it is literal: move '")
                      + *flag + QStringLiteral("' before the bound arguments and declare 'cli:")
                      + need.binary + QStringLiteral(" … ") + *flag
                      + QStringLiteral("', or leave it out"));
        }
    }

    const auto declaresHost = [&](const QString& host) {
        return std::any_of(declared.begin(), declared.end(), [&](const Permission& p) {
            return p.kind == Permission::Kind::Net && p.value == host;
        });
    };
    for (const ImageHost& image : imageHosts) {
        if (declaresHost(image.host))
            continue;
        const QString permission = QStringLiteral("net:") + image.host;
        warning(image.path, QStringLiteral("undeclared_image_host"),
                QStringLiteral("This image won't load: add '") + permission
                    + QStringLiteral("' to \"permissions\""),
                QStringList{permission});
    }

    // Declarations that only a script or a command-line tool could be using are given the
    // benefit of the doubt when the app runs any.
    const bool runsCommands = std::any_of(needs.begin(), needs.end(), [](const Need& entry) {
        return entry.need.kind == PermissionNeed::Kind::Cli
            || entry.need.permission->kind == Permission::Kind::Script;
    });
    const bool recordsScreen = std::any_of(needs.begin(), needs.end(), [](const Need& entry) {
        return entry.need.kind == PermissionNeed::Kind::Exact
            && entry.need.permission->kind == Permission::Kind::ScreenRecord;
    });
    for (const DeclaredPermission& entry : permissions) {
        const Permission& permission = entry.permission;
        const bool used = std::any_of(needs.begin(), needs.end(), [&](const Need& need) {
            return Permissions::covers(permission, need.need);
        });
        if (used)
            continue;
        bool excused = false;
        switch (permission.kind) {
        case Permission::Kind::Net:
            excused = hasBoundImage || runsCommands
                || std::any_of(imageHosts.begin(), imageHosts.end(), [&](const ImageHost& image) {
                       return image.host == permission.value;
                   });
            break;
        case Permission::Kind::FilesWrite:
        case Permission::Kind::FilesRead: {
            const QString type = settingTypes.value(permission.value);
            excused = runsCommands
                && (type == QStringLiteral("file")
                    || (permission.kind == Permission::Kind::FilesWrite
                        && type == QStringLiteral("folder")));
            break;
        }
        case Permission::Kind::Uses:
            excused = runsCommands;
            break;
        case Permission::Kind::OpenURL:
            excused = hasMessage;
            break;
        case Permission::Kind::ScreenRecordRemote:
            excused = recordsScreen;
            break;
        case Permission::Kind::Notify:
            excused = !jobNames.isEmpty();
            break;
        default:
            break;
        }
        if (excused)
            continue;
        const QString text = u'\'' + permission.string() + u'\'';
        warning(entry.path, QStringLiteral("unused_permission"),
                permission.kind == Permission::Kind::Uses
                    ? text + QStringLiteral(" only lets the app's scripts and cli steps use that "
                                            "sign-in, and it has none")
                    : text + QStringLiteral(" is never used"));
    }
}
} // namespace merrowby
