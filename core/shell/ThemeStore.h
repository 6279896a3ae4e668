#pragma once

// The program's one record of the person's colour theme: the chosen id, the themes they wrote
// themselves (JSON files in the `themes` folder of the store), the problems met reading those
// files, when the border beam shows, and the theme that applies now. The choice and the beam mode
// are kept in the user settings ("theme", "borderBeamMode"; the older "borderBeam" is still
// read). `Themed` hands the current theme to a window's content.

#include "core/base/Observers.h"
#include "core/cards/BorderBeam.h"
#include "core/cards/Themes.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace merrowby {

namespace view {
class View;
}

// The program's user settings file: "Merrowby/Merrowby.conf" under XDG_CONFIG_HOME, where
// QSettings("Merrowby", "Merrowby") keeps them.
QString userSettingsPath();

class ThemeStore {
public:
    // What the desktop does with the store's choices; absent hooks do nothing.
    struct Hooks {
        // Sets the program's light or dark look; none: follow the desktop.
        std::function<void(std::optional<Theme::Appearance>)> applyAppearance;
        // Shows a file, selected, in the file manager.
        std::function<void(const QString& path)> reveal;
    };

    // The example theme file's text (written, never read).
    static const QString& exampleText();
    static inline const QString exampleName = QStringLiteral("example.json.txt");

    // Reads the settings and the folder at once.
    ThemeStore(QString themesFolder, QString settingsPath, Hooks hooks = {});
    ~ThemeStore();
    ThemeStore(const ThemeStore&) = delete;
    ThemeStore& operator=(const ThemeStore&) = delete;

    // The one store of the program: `themes` in the store's folder, the user settings file.
    static ThemeStore& shared();

    const QString& themesFolder() const { return m_folder; }
    const QString& selectedID() const { return m_selectedID; }
    // Selects a theme by id ("system": none), saves it and applies it; all of that happens even
    // when the id is already selected.
    void setSelectedID(const QString& id);
    BorderBeam::Mode beamMode() const { return m_beamMode; }
    void setBeamMode(BorderBeam::Mode mode);
    const std::vector<Theme>& custom() const { return m_custom; }
    const QStringList& problems() const { return m_problems; }
    const std::optional<Theme>& current() const { return m_current; }

    void setHooks(Hooks hooks);
    // Calls `changed` whenever a value above really changes, while the subscription lives.
    Subscription subscribe(std::function<void()> changed);

    // Reads the themes folder again and resolves the current theme.
    void reload();
    // Hands the current theme's appearance (none without a theme) to the desktop.
    void applyAppearance();
    // Makes the folder and the example file when missing, then shows the example file.
    void openThemesFolder();

private:
    void setCurrent(std::optional<Theme> theme);
    void changed();

    QString m_folder;
    std::unique_ptr<QSettings> m_settings;
    Hooks m_hooks;
    QString m_selectedID;
    BorderBeam::Mode m_beamMode = BorderBeam::Mode::Off;
    std::vector<Theme> m_custom;
    QStringList m_problems;
    std::optional<Theme> m_current;
    Observers<> m_subscribers;
};

// Applied to a window's content: the theme's text colour, accent tint, window background (with
// `fill`), colour scheme and the environment values `shellTheme` and `borderBeamMode`, which
// the card and window surfaces read. Without a theme, the content keeps the desktop's look.
struct Themed {
    bool fill = false;

    static inline const QString shellTheme = QStringLiteral("shellTheme");         // Theme
    static inline const QString borderBeamMode = QStringLiteral("borderBeamMode"); // BorderBeam::Mode

    view::View body(const view::View& content, const std::optional<Theme>& theme, BorderBeam::Mode beamMode) const;
    // With the shared store's current theme and beam mode.
    view::View body(const view::View& content) const;
};
} // namespace merrowby
