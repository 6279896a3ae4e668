#pragma once

// The Apps window's search field and the gallery below it: what the keys do while the field
// keeps the keyboard (`GallerySearch`), what the grid shows for the model, the library and the
// listings on offer (`GalleryGrid::shown`), the titled sections of tiles or the empty state it
// draws, and the tile of a card that can be installed (`GalleryListingIcon`).
//
// The listings come in as values: the cards of each card source and the Directory's listings.
// Neither install path installs anything itself; both hand over to the install flow, which
// shows what the app may do first.

#include "core/network/RemotePicture.h"
#include "core/shell/Gallery.h"
#include "core/shell/GalleryModel.h"
#include "core/shell/GalleryTiles.h"
#include "core/view/View.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

// What opening does, given by the window.
struct GalleryOpeners {
    std::function<void(const AppFace& app)> open;
    std::function<void(const DesktopApps::App& app)> openDesktop;
};

namespace GallerySearch {

// The field's placeholder: every installed app counts, on or off.
QString placeholder(int appCount);
// A new query; the selection is cleared whenever the query changes.
void edit(GalleryModel& model, const QString& query);
// Return: the peeked app, else the chosen desktop application (no peek open), else the chosen
// app; nothing while selecting for removal or asking about it.
void submit(GalleryModel& model, const GalleryLibrary& library, const GalleryOpeners& openers);
// An arrow key; false leaves it to the text field (left and right move the cursor in a query).
bool arrow(GalleryModel& model, const GalleryLibrary& library, Gallery::Key key);
// Space; false leaves it to the text field, which types it.
bool space(GalleryModel& model, const GalleryLibrary& library);

} // namespace GallerySearch

struct GallerySearchField {
    static constexpr double height = 52;

    const GalleryModel* model = nullptr;
    int appCount = 0;
    std::function<void(const QString&)> edit;
    std::function<void()> submit;
    std::function<bool(Gallery::Key)> arrow;
    std::function<bool()> space;

    view::View body() const;
};

// The cards one card source offers.
struct GallerySourceGroup {
    QString title; // its short title, after "From "
    QString text;  // the folder path or the repository address
    std::vector<Gallery::Listing> cards;
};

struct GalleryListingIcon {
    static constexpr double iconSide = 52;

    Gallery::Listing listing;
    QString action; // "Install" or "Add"
    QString hint;
    std::function<void()> add;
    view::Color accent;

    // The listing's symbol when the symbol images know it, else "square.stack".
    QString symbol() const;

    view::View body() const;
};

struct GalleryGrid {
    static constexpr double minimumTile = 84;
    static constexpr double gap = 4;

    // What the grid shows, worked out afresh on each change.
    struct Shown {
        GallerySections installed;
        std::vector<DesktopApps::App> desktop;
        std::vector<GallerySourceGroup> groups;
        std::vector<Gallery::Listing> directory;
        std::optional<QString> chosenID;
        bool hasListings() const { return !directory.empty() || !groups.empty(); }
    };
    // The columns for the grid's width, which the window writes into the model.
    static int columnsFor(double width) { return Gallery::columns(width, minimumTile, gap); }
    static Shown shown(const GalleryModel& model, const GalleryLibrary& library,
                       const std::vector<GallerySourceGroup>& groups, const std::vector<Gallery::Listing>& catalog,
                       const QSet<QString>& starterAppIDs);

    const GalleryModel* model = nullptr;
    const GalleryLibrary* library = nullptr;
    std::vector<GallerySourceGroup> groups; // card sources, in list order, with the cards to show
    std::vector<Gallery::Listing> catalog;  // the Directory's listings
    QSet<QString> starterAppIDs;            // offered by the program's own starter source
    QSet<QString> inMenuBar;                // ids whose status shows in the menu bar
    std::function<bool(const QString& path)> isRunning;
    std::function<std::shared_ptr<const RemoteImages::Picture>(const QString& path)> desktopIcon;
    // Each tile's context menu; none: tiles without a menu.
    std::function<std::vector<AppMenuItem>(const AppFace& app)> appMenu;
    std::function<std::vector<AppMenuItem>(const DesktopApps::App& app)> desktopMenu;
    GalleryOpeners openers;
    std::function<void(const QString& id)> select;
    std::function<void(const QString& id)> togglePick;
    std::function<void(const QString& id)> peek;
    std::function<void(const Gallery::Listing& card, const GallerySourceGroup& source)> installCard;
    std::function<void(const Gallery::Listing& listing)> installListing;
    view::View body() const;
};

} // namespace merrowby
