#pragma once

// The program's user settings file (QSettings, ini) where the library keeps the person's lists:
// the apps turned off ("turnedOffApps") and the tray statuses picked ("menuBarStatuses"). Made
// over the file, it takes over the former name's lists once: a key the present file lacks is
// copied from the former one, and the takeover is marked ("migratedFromPellinor") also when
// there was nothing to copy. Main thread only.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

namespace merrowby {

class LibrarySettings {
public:
    static const QString turnedOffKey;
    static const QString menuBarStatusesKey;

    LibrarySettings(const QString& settingsPath, const QString& formerSettingsPath);
    ~LibrarySettings();
    LibrarySettings(const LibrarySettings&) = delete;
    LibrarySettings& operator=(const LibrarySettings&) = delete;

    // A list of texts as the file holds it now; none when the key is absent.
    std::optional<QStringList> readList(const QString& key) const;
    // Writes the list at once.
    void writeList(const QString& key, const QStringList& list);

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace merrowby
