#pragma once

// Removing installed apps from the Apps window: one from its tile's menu, or several in
// selection mode, where clicks pick tiles and a bar at the bottom counts them. Both ask the same
// question over the dimmed window (`RemoveQuestion`); confirming it archives each app, so the
// Settings window can bring it back. What the steps do to the gallery's model, the selection
// bar and the question are here; the window does the archiving and tells what failed.

#include "core/shell/GalleryModel.h"
#include "core/view/View.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace merrowby {

// Names for a sentence: "A", "A and B", "A, B and C", up to six names; from seven on the first
// five and "and 2 more".
QString joinedNames(const QStringList& names);

namespace RemoveCards {

// "Select": the peek closes and selection mode begins.
void startSelecting(GalleryModel& model);
// The bar's "Cancel": selection mode ends with its picks, question and peek.
void cancelSelecting(GalleryModel& model);
// The bar's "Remove N…": the question opens for the picked apps.
void askForPicked(GalleryModel& model);
// After the question's "Remove": as leaving selection mode, and the keyboard's choice cleared.
void finish(GalleryModel& model);

} // namespace RemoveCards

// The bar that takes the command bar's place in selection mode: pick all, the count, Cancel and
// Remove.
struct SelectionBar {
    const GalleryModel* model = nullptr;
    const GalleryLibrary* library = nullptr;
    std::function<void()> togglePickAll;
    std::function<void()> cancel;
    std::function<void()> remove;

    // "Deselect All" when everything removable that shows is picked, else "Select All".
    QString pickAllTitle() const;
    view::View body() const;
};

// The question over the Apps window while the model names apps to remove.
struct RemoveQuestion {
    static constexpr double width = 340;
    static constexpr double inset = 12;

    const GalleryModel* model = nullptr;
    const GalleryLibrary* library = nullptr;
    std::function<void()> cancel;
    // The question's apps' ids, in its order.
    std::function<void(const QStringList& ids)> remove;

    // The apps the model's question names that are still installed with a store, sorted by
    // display name as a file manager sorts names; ids that name none are skipped.
    static std::vector<const AppFace*> apps(const GalleryModel& model, const GalleryLibrary& library);
    // "Remove Tea?" for one app, else "Remove 3 cards?".
    static QString title(const std::vector<const AppFace*>& apps);

    // Nothing while no question is open.
    view::View body() const;
};

} // namespace merrowby
