#pragma once

// The tiles of the Apps window's gallery: `GalleryIcon` for an installed app, `DesktopAppIcon`
// for an application of this desktop, the hover and chosen look they share with the listing
// tiles (`GalleryTileStyle`), the app icon with its state badges (`BadgedIcon`, which the Dock
// panel draws too), and the two rules that put an app's state in words and in a colour.
//
// Names from documents and desktop entries are drawn as one safe line each: control and bidi
// characters show instead of reordering what is drawn around them.

#include "core/network/RemotePicture.h"
#include "core/shell/AppCardView.h"
#include "core/shell/AppLook.h"
#include "core/store/DesktopApps.h"
#include "core/view/Color.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

// The line under an app's icon and whether it warns (drawn orange).
struct GalleryStatus {
    QString text;
    bool warning = false;
    friend bool operator==(const GalleryStatus&, const GalleryStatus&) = default;
};

// The first that holds: turned off, needs an update, changes to review, needs setting up or a
// sign-in, a scratch app, its live status; else one space, which keeps the line's height.
GalleryStatus iconStatusText(const AppFace& app, bool isOn);
// A valid, ready app with nothing to review: the colour of its live status's tone (none without
// one); orange for every other app.
std::optional<view::Color> statusDotColour(const AppFace& app);

struct GalleryTileStyle {
    static constexpr double radius = 10;
    static constexpr double bottom = 8;
    static constexpr double side = 4;
    static constexpr double chosenLine = 1.5;

    bool hovering = false;
    bool chosen = false;
    double top = 10;

    // The content at full width on a rounded hit area, faintly filled while hovered or chosen
    // and outlined in the accent while chosen; nothing moves or grows.
    view::View apply(const view::View& content) const;
};

struct BadgedIcon {
    // The gallery's icons.
    static constexpr double gallerySize = 52;

    AppFace app;
    double size = gallerySize;
    bool on = true;
    bool inMenuBar = false;

    // The status dot's diameter: 0.22 of the side, rounded, at least 8.
    static double dotDiameter(double size);

    view::View body() const;
};

// What a tile does when pressed.
struct GalleryIconActions {
    std::function<void()> select;     // makes the tile the grid's choice
    std::function<void()> togglePick; // while selecting for removal
    std::function<void()> open;
    std::function<void()> peek;
};

struct GalleryIcon {
    static constexpr double nameWidth = 80;

    AppFace app;
    bool on = true;
    bool chosen = false;
    bool inMenuBar = false;
    bool selecting = false;
    bool picked = false;
    GalleryIconActions actions;
    std::vector<AppMenuItem> menu; // its context menu; none while selecting

    // A press: the tile becomes the choice, then picks (an app with a store, while selecting)
    // or opens.
    void press() const;
    // What a screen reader hears besides the name.
    QString accessibilityValue() const;
    QString accessibilityHint() const;

    view::View body() const;

private:
    // The value for a status already worked out: reading an app's live status isn't free, and
    // the tile draws it too.
    QString valueFor(const GalleryStatus& status) const;
};

struct DesktopAppIcon {
    static constexpr double iconSize = 56;

    DesktopApps::App app;
    bool chosen = false;
    bool running = false;
    std::shared_ptr<const RemoteImages::Picture> icon; // none: the generic "app.dashed"
    std::function<void()> open;
    std::vector<AppMenuItem> menu;

    view::View body() const;
};

} // namespace merrowby
