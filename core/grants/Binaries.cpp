/*
 * Finds command-line programs by name in an ordered list of folders and pairs each with the
 * numeric owner of its file. Pinning a document goes from used, which gathers the names, through
 * pin, which calls resolve for the path and then owner for the user id. Nothing is cached, so each
 * call asks the file system again and can answer differently once a program has been moved or
 * replaced.
 */
#include "core/grants/Binaries.h"

#include "core/json/JSONValue.h"
#include "core/permissions/Permission.h"
#include "core/text/Unicode.h"

#include <QFile>
#include <QSet>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>

namespace merrowby {

namespace Binaries {

QStringList searchPath(const QString& home)
{
    return {
        QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/usr/local/bin"),
        QStringLiteral("/usr/bin"),
        QStringLiteral("/bin"),
        QStringLiteral("/usr/sbin"),
        QStringLiteral("/sbin"),
        home + QStringLiteral("/.composer/vendor/bin"),
        home + QStringLiteral("/.config/composer/vendor/bin"),
        home + QStringLiteral("/Library/Application Support/Herd/bin"),
        home + QStringLiteral("/.local/bin"),
    };
}

std::optional<QUrl> resolve(const QString& name, const QStringList& folders)
{
    // Checked before the name is joined to a folder, since a slash in it could lead out of that
    // folder.
    if (!Permission::isBinaryName(name))
        return std::nullopt;
    for (const QString& folder : folders) {
        const QString candidate = folder + u'/' + name;
        const QByteArray path = QFile::encodeName(candidate);
        struct stat st {};
        // stat follows links, so a link to an executable counts, while a folder of that name
        // doesn't. A match that fails a test doesn't end the search; the next folder is tried.
        if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), X_OK) == 0)
            return QUrl::fromLocalFile(candidate);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> owner(const QString& path)
{
    char resolved[PATH_MAX];
    // Fails for a missing file or a link that leads nowhere, so both end as no owner.
    if (!::realpath(QFile::encodeName(path).constData(), resolved))
        return std::nullopt;
    struct stat st {};
    if (::stat(resolved, &st) != 0)
        return std::nullopt;
    return std::uint32_t(st.st_uid);
}

std::optional<PinnedBinary> pin(const QString& name, const QStringList& folders)
{
    const std::optional<QUrl> found = resolve(name, folders);
    if (!found)
        return std::nullopt;
    const QString path = found->toLocalFile();
    const std::optional<std::uint32_t> id = owner(path);
    if (!id)
        return std::nullopt;
    // The path stays as found while the owner is that of the link's target, so the two can belong
    // to different files.
    return PinnedBinary{path, *id};
}

QStringList used(const JSONValue& document)
{
    // A program named by several steps counts once; the set has no fixed order, hence the sort at
    // the end.
    QSet<QString> names;
    const auto note = [&](const JSONValue& object) {
        if (const std::optional<QString> cli = object[QStringLiteral("cli")].stringValue())
            names.insert(*cli);
    };
    if (const JSONObject* sources = document[QStringLiteral("sources")].objectValue())
        for (const JSONObject::Member& source : *sources)
            if (source.value.isObject())
                note(source.value);
    // Held in a std::function so that it can call itself for nested step lists. A value that is no
    // array ends the descent, so a step needs none of the three keys.
    const std::function<void(const JSONValue&)> walk = [&](const JSONValue& steps) {
        const JSONArray* list = steps.arrayValue();
        if (!list)
            return;
        for (const JSONValue& step : *list) {
            if (!step.isObject())
                continue;
            note(step);
            for (const char* nested : {"then", "else", "do"})
                walk(step[nested]);
        }
    };
    if (const JSONObject* actions = document[QStringLiteral("actions")].objectValue())
        for (const JSONObject::Member& action : *actions)
            walk(action.value[QStringLiteral("steps")]);
    return Unicode::sortedByCodePoints(QStringList(names.begin(), names.end()));
}

QMap<QString, PinnedBinary> pinAll(const JSONValue& document, const QStringList& folders)
{
    QMap<QString, PinnedBinary> pins;
    for (const QString& name : used(document))
        if (const std::optional<PinnedBinary> pinned = pin(name, folders))
            pins.insert(name, *pinned);
    return pins;
}

} // namespace Binaries
} // namespace merrowby
