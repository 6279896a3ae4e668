/*
 * Turns the "permissions" list into parsed permissions in the shared context and reports entries
 * that don't parse, repeat an earlier one or point at something that doesn't fit. checkPermissions
 * walks the list once and hands each parsed entry to checkReference, which compares it with the
 * declared scripts and settings, so those declarations have to be in the context before this runs.
 * A finding doesn't end the walk: an entry with a bad reference is still stored.
 */
#include "core/text/Unicode.h"
#include "core/validate/CheckPermissions_p.h"
#include "core/validate/CheckWords_p.h"

#include <set>

namespace merrowby {

using CheckWords::didYouMean;

namespace {

// The settings of one of the types, in code-point order.
QStringList settingsOfType(const Declarations& declared, const QStringList& types)
{
    QStringList names;
    // With "site" and "api" of type url and "out" of type folder, asking for url gives api, site.
    // No match gives an empty list, and the finding then has no alternatives to offer.
    for (auto setting = declared.settingTypes.cbegin(); setting != declared.settingTypes.cend(); ++setting) {
        if (types.contains(setting.value()))
            names.append(setting.key());
    }
    return Unicode::sortedByCodePoints(std::move(names));
}

} // namespace

// The context is held by reference, so it must outlive the checker.
PermissionsChecker::PermissionsChecker(CheckContext& context) : m_context(context) {}

void PermissionsChecker::checkPermissions(const JSONValue& list)
{
    const QString listPath = QStringLiteral("permissions");
    const JSONArray* elements =
        m_context.array(list, listPath, QStringLiteral("an array of permission strings (may be empty)"));
    if (!elements)
        return;
    // Filled from the parsed permission rather than the text as written, so two spellings that
    // parse to the same permission count as a repeat.
    std::set<QString> seen; // text forms
    for (size_t i = 0; i < elements->size(); ++i) {
        const QString path = listPath + QStringLiteral("[%1]").arg(i);
        const std::optional<QString> text = m_context.text((*elements)[i], path);
        // A skipped entry doesn't shift the others: the third entry is permissions[2] whatever
        // came before it.
        if (!text)
            continue;
        std::optional<Permission> permission = Permission::parse(*text);
        if (!permission) {
            const QStringList& patterns = Permission::patterns();
            m_context.error(path, QStringLiteral("unknown_permission"),
                            u'\'' + *text + QStringLiteral("' is not a permission.") + didYouMean(*text, patterns),
                            patterns);
            continue;
        }
        // A repeat is only a warning and is stored again below, so code that reads the context's
        // permissions can meet the same one twice.
        if (!seen.insert(permission->string()).second)
            m_context.warning(path, QStringLiteral("duplicate_permission"),
                              u'\'' + *text + QStringLiteral("' is declared twice"));
        // Must come before the next line, which moves the permission away.
        checkReference(*permission, *text, path);
        m_context.permissions.push_back({std::move(*permission), path});
    }
}

void PermissionsChecker::checkReference(const Permission& permission, const QString& text, const QString& path)
{
    const Declarations& declared = m_context.declared;
    // Empty when no setting has that name, which is why the cases below also ask whether the
    // setting exists.
    const QString type = declared.settingTypes.value(permission.value);
    switch (permission.kind) {
    case Permission::Kind::Script:
        if (!declared.scriptNames.contains(permission.value))
            m_context.error(path, QStringLiteral("unknown_script"),
                            u'\'' + text + QStringLiteral("' names a script that isn't in \"scripts\".")
                                + didYouMean(permission.value, declared.scriptNames),
                            declared.scriptNames);
        break;
    case Permission::Kind::NetSetting:
        // Even a fitting url setting can be reported, and then at the setting's own path, such as
        // settings.site.default, not at the permission's.
        if (declared.settingTypes.contains(permission.value) && type == u"url") {
            // The address must come from the person, never from the app's author.
            if (declared.settingDefaults.count(permission.value))
                m_context.error(QStringLiteral("settings.") + permission.value + QStringLiteral(".default"),
                                QStringLiteral("not_allowed"),
                                QStringLiteral("Setting '") + permission.value + QStringLiteral("' is the address '")
                                    + text + QStringLiteral("' sends to, so the person types it: remove its default"));
        } else {
            m_context.error(path, QStringLiteral("unknown_setting"),
                            u'\'' + text + QStringLiteral("' must name a url setting. Add \"settings\": { \"")
                                + permission.value
                                + QStringLiteral("\": { \"type\": \"url\", \"label\": \"Website\", \"required\": "
                                                 "true } }"),
                            settingsOfType(declared, {QStringLiteral("url")}));
        }
        break;
    case Permission::Kind::FilesWrite:
    case Permission::Kind::FilesRead: {
        // Writing may also go to storage; reading only from a folder or a file.
        const QStringList accepted = permission.kind == Permission::Kind::FilesWrite
                                         ? QStringList{"storage", "folder", "file"}
                                         : QStringList{"folder", "file"};
        // A storage setting passes here for writing, but for reading it falls through to the
        // error.
        if (declared.settingTypes.contains(permission.value) && accepted.contains(type))
            break;
        m_context.error(path, QStringLiteral("unknown_setting"),
                        u'\'' + text
                            + QStringLiteral("' must name a folder setting (or a file setting, for one file its "
                                             "scripts change). Add \"settings\": { \"")
                            + permission.value + QStringLiteral("\": { \"type\": \"folder\", \"label\": \"…\" } }"),
                        settingsOfType(declared, {QStringLiteral("folder")}));
        break;
    }
    default:
        break;
    }
}
} // namespace merrowby
