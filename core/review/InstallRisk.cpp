// Install risk: the level of a document, its developer line and its version hash.

#include "core/review/InstallRisk.h"

#include "core/json/JSONValue.h"
#include "core/permissions/Permission.h"
#include "core/review/SHA256Digest.h"

#include <algorithm>

namespace merrowby {

namespace InstallRisk {

namespace {

// An absent "permissions" member, or one that is no array, gives an empty list, and elements that
// aren't text are skipped, so a malformed document is judged by what can be read from it.
QStringList declaredPermissions(const JSONValue& document)
{
    QStringList out;
    if (const JSONArray* permissions = document[QStringLiteral("permissions")].arrayValue()) {
        for (const JSONValue& element : *permissions) {
            if (const std::optional<QString> text = element.stringValue())
                out.append(*text);
        }
    }
    return out;
}

// Text that doesn't parse as a permission matches no kind and so can't raise the level.
bool isKind(const QString& text, std::initializer_list<Permission::Kind> kinds)
{
    const std::optional<Permission> permission = Permission::parse(text);
    return permission && std::find(kinds.begin(), kinds.end(), permission->kind) != kinds.end();
}

bool runsCode(const QString& text)
{
    return isKind(text, {Permission::Kind::Cli, Permission::Kind::Script});
}

bool hasScripts(const JSONValue& document)
{
    const JSONObject* scripts = document[QStringLiteral("scripts")].objectValue();
    return scripts && !scripts->isEmpty();
}

} // namespace

Level level(const JSONValue& document, const std::optional<QStringList>& newOnly, bool verified)
{
    const QStringList declared = declaredPermissions(document);
    // An empty `newOnly` still counts as an update: with nothing new to judge, even an app full of
    // scripts ends at None.
    const QStringList& candidates = newOnly ? *newOnly : declared;
    // Verification only softens the answer from Acknowledge to Warn; it never turns a risky app
    // into None.
    const Level risky = verified ? Level::Warn : Level::Acknowledge;
    if (std::any_of(candidates.begin(), candidates.end(), runsCode))
        return risky;
    if (!newOnly)
        return hasScripts(document) ? risky : Level::None;
    // New network reach matters only next to code that can use it: a Net permission added to an
    // app with scripts is risky, the same one added to an app without code is None.
    const bool appRunsCode = std::any_of(declared.begin(), declared.end(), runsCode) || hasScripts(document);
    for (const QString& candidate : candidates) {
        // A net:$settings. address reads as its own kind, so only fixed hosts count here.
        if (isKind(candidate, {Permission::Kind::Uses}) || (appRunsCode && isKind(candidate, {Permission::Kind::Net})))
            return risky;
    }
    return Level::None;
}

QString developer(const std::optional<QString>& verifiedSource)
{
    return verifiedSource ? QStringLiteral("Verified Directory app, ") + *verifiedSource : unknownDeveloper;
}

QString versionHash(const JSONValue& document)
{
    return SHA256Digest::hexPairs(document.encoded(false));
}

} // namespace InstallRisk
} // namespace merrowby
