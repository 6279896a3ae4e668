// Inbox events accepted by a door and not yet held by their app: one file each under
// "inbox-pending/<app>/", named so that names sort in the order the events were accepted.

#include "core/permissions/Permission.h"
#include "core/store/StoreFiles.h"
#include "core/store/StorePaths_p.h"

#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>

namespace merrowby {

namespace {

QString pendingFolder(const QString& root)
{
    return root + QStringLiteral("/inbox-pending");
}

// The app's folder of entries; none for a text that is no app id (it becomes a path).
std::optional<QString> appFolder(const QString& root, const QString& app)
{
    if (!Permission::isAppID(app))
        return std::nullopt;
    return pendingFolder(root) + u'/' + app;
}

const QString suffix = QStringLiteral(".json");

} // namespace

Result<QString> StoreFiles::savePendingInboxEvent(const QString& app, const QByteArray& bytes) const
{
    const std::optional<QString> folder = appFolder(root, app);
    if (!folder)
        return failed(QStringLiteral("'%1' is no app id").arg(app));
    // The time orders entries across runs of the program, the count within one millisecond. The
    // name is also the event's id in the record of applied events, which outlives the entry: the
    // random part keeps a later run's event from taking an applied one's name when the clock
    // goes back.
    static quint64 count = 0;
    const QString name = QStringLiteral("%1-%2-%3")
                             .arg(QDateTime::currentMSecsSinceEpoch(), 16, 10, QLatin1Char('0'))
                             .arg(++count % 100'000'000, 8, 10, QLatin1Char('0'))
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    if (Result<> written = StorePaths::writeAtomically(root, *folder + u'/' + name + suffix, bytes); !written)
        return failed(written.error());
    return name;
}

QList<StoreFiles::PendingInboxEvent> StoreFiles::pendingInboxEvents(const QString& app) const
{
    QList<PendingInboxEvent> entries;
    const std::optional<QString> folder = appFolder(root, app);
    if (!folder)
        return entries;
    const QStringList names = QDir(*folder).entryList({QStringLiteral("*") + suffix}, QDir::Files, QDir::Name);
    for (const QString& file : names)
        if (std::optional<QByteArray> bytes = StorePaths::read(root, *folder + u'/' + file))
            entries.append({file.chopped(suffix.size()), std::move(*bytes)});
    return entries;
}

QStringList StoreFiles::appsWithPendingInboxEvents() const
{
    QStringList apps;
    for (const QString& app : QDir(pendingFolder(root)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (Permission::isAppID(app) && !QDir(pendingFolder(root) + u'/' + app).isEmpty())
            apps.append(app);
    return apps;
}

void StoreFiles::removePendingInboxEvent(const QString& app, const QString& name) const
{
    if (const std::optional<QString> folder = appFolder(root, app); folder && !name.contains(u'/'))
        StorePaths::remove(*folder + u'/' + name + suffix);
}

void StoreFiles::dropPendingInboxEvents(const QString& app) const
{
    if (const std::optional<QString> folder = appFolder(root, app))
        StorePaths::remove(*folder);
}

} // namespace merrowby
