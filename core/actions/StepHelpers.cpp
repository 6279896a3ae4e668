// Small readers of step values that several step kinds share.

#include "core/actions/ActionRunner.h"
#include "core/text/Unicode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace merrowby {

namespace ActionRunner {

// Reads optional texts from step values, names devices and deletes files; textOption and
// trimmedText return nothing for missing, null or blank input alike, so callers needn't tell these
// apart.
std::optional<QString> textOption(const QString& key, const JSONValue& step)
{
    const JSONObject* object = step.objectValue();
    if (!object || object->isEmpty())
        return std::nullopt;
    const JSONValue* member = object->find(key);
    if (!member || member->isNull())
        return std::nullopt;
    QString text = member->plainText().trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> trimmedText(const JSONValue* value)
{
    if (!value || value->isNull())
        return std::nullopt;
    QString text = Unicode::trimmed(value->plainText());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// With no id given, a device that has no id matches too; when none matches, the id itself stands
// in for the name.
QString deviceName(const std::optional<QString>& id, const std::optional<std::vector<Relay::Device>>& devices)
{
    if (devices)
        for (const Relay::Device& device : *devices)
            if (device.id == id)
                return device.name;
    return id.value_or(QStringLiteral("?"));
}

void removeFile(const QString& path)
{
    QFileInfo info(path);
    // isDir follows links, so without the isSymLink test a link to a folder would have the
    // target's contents deleted instead of the link.
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        throw ActionFailure(QStringLiteral("Couldn't remove '") + info.fileName() + QStringLiteral("'"));
}

} // namespace ActionRunner
} // namespace merrowby
