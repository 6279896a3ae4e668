#pragma once

// The Settings window's Appearance pane, a view over the program's ThemeStore: the theme grid
// (System, the built-in themes, then the person's own), the border beam's mode (only under a dark
// theme), and the person's theme files with their problems, "Open Themes Folder" and "Reload".
// It keeps nothing of its own: every control writes straight to the store, which saves and
// applies the change; the window redraws when the store changes.
//
//   host.setView(AppearanceSettings{&ThemeStore::shared()}.body());

#include "core/cards/Themes.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

class ThemeStore;

// One choice of the theme grid; `theme` none is the System choice.
struct ThemeSwatch {
    std::optional<Theme> theme;
    bool selected = false;
    std::function<void()> choose;

    static constexpr double previewHeight = 72;
    static constexpr double minWidth = 120;

    view::View body() const;
    QString name() const;
    // The id of a swatch's button: "theme." followed by the theme's id (or "system").
    static QString viewID(const QString& themeID);
};

struct AppearanceSettings {
    ThemeStore* store = nullptr;

    view::View body() const;
    view::View themes() const;
    view::View effects() const;
    view::View files() const;

    // The id the selection follows: the applied theme's, else the System choice's.
    QString currentID() const;
    // Whether the beam picker can be used: a dark theme applies.
    bool beamEnabled() const;

    // The program's own menus and controls are the ones that follow; the desktop's own names for
    // reduced motion and saving power stand where another system's would.
    static inline const QString themeNote = QStringLiteral(
        "Every window follows it, including Merrowby's menu and pop-outs. Menus and controls follow its light or "
        "dark, and its accent.");
    static inline const QString beamNote = QStringLiteral(
        "A light travels slowly around widgets and pop-outs, and for On hover only around the one the pointer is "
        "over. It holds still when the desktop reduces motion, with the power saver on, and when a window is "
        "covered.");
    static inline const QString beamUnavailable = QStringLiteral("Available on dark themes.");
    static inline const QString filesNote = QStringLiteral(
        "Add a theme as a .json file in Merrowby's themes folder: a name, light or dark, and four colours. Copy "
        "example.json.txt to my-theme.json to start, then choose Reload.");
    static inline const QString beamPickerID = QStringLiteral("appearance.beam");
};

} // namespace merrowby
