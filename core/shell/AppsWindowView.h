#pragma once

// The Apps window's content and keys as plain values: the search field, the gallery grid in its
// scroll area and the command bar below, and what Esc, Ctrl+W and Ctrl+O do to the gallery's
// model. The window itself (app/windows' AppsWindow) owns the model and hands the callbacks in.

#include "core/shell/GalleryGrid.h"
#include "core/shell/GalleryModel.h"
#include "core/shell/GalleryPeek.h"
#include "core/shell/RemoveCards.h"
#include "core/view/View.h"

#include <QString>

#include <functional>

namespace merrowby {

namespace AppsWindowKeys {

// What one Esc did, in the order it tries: a key with a modifier held (Caps Lock counts) or
// while an input method composes is passed on untouched; else the remove question closes, else
// the peek, else the search is cleared, else the window closes outside selection mode, else
// selection mode ends.
enum class Escape { PassedOn, ClosedQuestion, ClosedPeek, ClearedSearch, CloseWindow, LeftSelection };
Escape escape(GalleryModel& model, bool modified, bool composing);

// Ctrl with no other modifier (Caps Lock counts as one): "w" closes the window, "o" installs
// from a folder; anything else is no command of the window.
enum class Command { None, Close, InstallFromFolder };
Command command(const QString& key, bool controlOnly);

} // namespace AppsWindowKeys

struct AppsWindowView {
    static constexpr double width = 600;
    static constexpr double height = 480;
    static constexpr double barHeight = 36;
    // Around the grid, inside its scroll view.
    static constexpr double gridPadding = 8;

    static constexpr double cornerRadius = 18;
    static constexpr double dimming = 0.15;

    GallerySearchField search;
    GalleryGrid grid;
    std::function<void()> installFromFolder;
    // The Sources menu: "Add Folder…" and "Add GitHub Repo…", which add a card source, then
    // "Manage Sources…", the Settings window on its Apps tab. An entry without its callback is
    // left out, and the menu with all three.
    std::function<void()> addFolderSource;
    std::function<void()> addGitHubSource;
    std::function<void()> manageSources;
    // The peeked app's card over the gallery, behind a dimming layer whose click calls `dismiss`;
    // shown while the grid's model peeks an installed app.
    std::optional<GalleryPeek> peek;
    std::function<void()> dismiss;
    // "Select": selection mode for removing several apps; none leaves the button out.
    std::function<void()> startSelecting;
    // "From Other Devices": the cards on the user's other devices; none (not signed in to the
    // site) leaves the button out.
    std::function<void()> fromOtherDevices;
    // Takes the command bar's place while the model selects for removal.
    SelectionBar selectionBar;
    // Over everything, while the model names apps to remove.
    RemoveQuestion question;

    view::View body() const;
    // The grid in its scroll area, which keeps the chosen tile in view.
    view::View gridArea() const;
    // The bar under the grid: Install from Folder…, the Sources menu, From Other Devices, Select,
    // then the hints of the search field's keys.
    view::View commandBar() const;
    view::View sourcesMenu() const;
    // The command bar, or the selection bar in selection mode, in the frame both share.
    view::View bottomBar() const;
};

} // namespace merrowby
