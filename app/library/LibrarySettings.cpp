/*
 * Keeps string lists in an ini file through one QSettings object, syncing before a read and after
 * a write. The constructor settles the takeover before either method can run, so both deal with
 * the present file alone.
 */
#include "app/library/LibrarySettings.h"

#include <QFileInfo>
#include <QSettings>

namespace merrowby {

namespace {

const QString migratedKey = QStringLiteral("migratedFromPellinor");

} // namespace

const QString LibrarySettings::turnedOffKey = QStringLiteral("turnedOffApps");
const QString LibrarySettings::menuBarStatusesKey = QStringLiteral("menuBarStatuses");

LibrarySettings::LibrarySettings(const QString& settingsPath, const QString& formerSettingsPath)
    : m_settings(std::make_unique<QSettings>(settingsPath, QSettings::IniFormat))
{
    m_settings->sync();
    if (m_settings->value(migratedKey).toBool())
        return;
    if (QFileInfo(formerSettingsPath).isFile()) {
        const QSettings former(formerSettingsPath, QSettings::IniFormat);
        // A list already in the present file wins, so a takeover cut short before its marker was
        // saved can run again without overwriting it.
        for (const QString& key : {turnedOffKey, menuBarStatusesKey})
            if (!m_settings->contains(key) && former.contains(key))
                m_settings->setValue(key, former.value(key));
    }
    // Also when there was nothing to read: the former choices are looked at once.
    m_settings->setValue(migratedKey, true);
    m_settings->sync();
}

LibrarySettings::~LibrarySettings() = default;

std::optional<QStringList> LibrarySettings::readList(const QString& key) const
{
    m_settings->sync();
    // Tells a missing key from a saved empty list; toStringList alone would give an empty list for
    // both.
    if (!m_settings->contains(key))
        return std::nullopt;
    return m_settings->value(key).toStringList();
}

void LibrarySettings::writeList(const QString& key, const QStringList& list)
{
    m_settings->setValue(key, list);
    m_settings->sync();
}

} // namespace merrowby
