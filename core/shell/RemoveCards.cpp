/*
 * Handles picking gallery cards for removal and asking before they go. The state is in
 * GalleryModel: startSelecting turns the mode on, askForPicked copies the picks into
 * confirmingRemove, and RemoveQuestion draws itself while that is set. The question resolves those
 * ids against the library and passes the ones that remain to its remove callback; the removal
 * itself happens behind that callback. cancelSelecting and finish both clear the mode, the picks
 * and the question together, so a later round starts empty.
 */
#include "core/shell/RemoveCards.h"

#include "core/cards/Design.h"
#include "core/shell/Surfaces.h"
#include "core/text/DrawableText.h"

#include <algorithm>

namespace merrowby {

using view::Color;
using view::View;

namespace {

// Beyond six names the sentence names five and counts the rest.
constexpr qsizetype mostNamed = 6;
// Has to stay below mostNamed: seven names is the first case that is cut, giving five names "and 2
// more", so the count never reads "1 more".
constexpr qsizetype namedBeforeCount = 5;

// Wraps a callback for a button. The copy keeps it usable after the view struct is gone, and an
// unset callback makes the click do nothing, where calling an empty std::function would throw.
std::function<void()> guarded(const std::function<void()>& call)
{
    return [call] {
        if (call)
            call();
    };
}

QSet<QString> removableIDs(const GalleryModel& model, const GalleryLibrary& library)
{
    QSet<QString> ids;
    for (const AppFace* app : model.removableApps(library))
        ids.insert(app->id);
    return ids;
}

} // namespace

QString joinedNames(const QStringList& names)
{
    // Handled apart because the next case needs a name on each side of the "and".
    if (names.size() <= 1)
        return names.isEmpty() ? QString() : names.front();
    // A, B and C become "A, B and C"; with two names the joined part is just the first, so no
    // comma appears.
    if (names.size() <= mostNamed)
        return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.back();
    return names.mid(0, namedBeforeCount).join(QStringLiteral(", ")) + QStringLiteral(" and ")
           + QString::number(names.size() - namedBeforeCount) + QStringLiteral(" more");
}

void RemoveCards::startSelecting(GalleryModel& model)
{
    // Only the peek is cleared on the way in. The picks aren't touched, so starting empty relies
    // on cancelSelecting having run at the end of the last round.
    model.setPeeking(std::nullopt);
    model.setSelecting(true);
}

void RemoveCards::cancelSelecting(GalleryModel& model)
{
    model.setSelecting(false);
    model.setPicked({});
    model.setConfirmingRemove(std::nullopt);
    model.setPeeking(std::nullopt);
}

void RemoveCards::askForPicked(GalleryModel& model)
{
    // Without a pick confirmingRemove stays as it is, so no question opens about nothing.
    if (model.picked().isEmpty())
        return;
    // The list is a snapshot: picks changed afterwards don't alter the open question. It comes
    // from a set and so has no useful order, which RemoveQuestion::apps supplies.
    model.setConfirmingRemove(QStringList(model.picked().begin(), model.picked().end()));
}

void RemoveCards::finish(GalleryModel& model)
{
    // Ends the mode as cancelling does, then also drops the selected card, which cancelling leaves
    // alone.
    cancelSelecting(model);
    model.setSelected(std::nullopt);
}

QString SelectionBar::pickAllTitle() const
{
    if (!model || !library)
        return QStringLiteral("Select All");
    const QSet<QString> removable = removableIDs(*model, *library);
    // Any set contains the empty set, so without the first test a gallery with nothing removable
    // would offer "Deselect All". With a and b removable, picking only a still reads "Select All";
    // picking both changes it.
    return !removable.isEmpty() && model->picked().contains(removable) ? QStringLiteral("Deselect All")
                                                                       : QStringLiteral("Select All");
}

View SelectionBar::body() const
{
    // The bar can be drawn without a model or library: the count is then zero, and both the
    // pick-all and remove buttons are disabled.
    const bool nothingRemovable = !model || !library || model->removableApps(*library).empty();
    const qsizetype count = model ? model->picked().size() : 0;
    const View pickAll = view::button(pickAllTitle(), guarded(togglePickAll))
                             .buttonStyle(view::ButtonStyle::plain())
                             .foreground(Color::primary())
                             .disabled(nothingRemovable)
                             .id(QStringLiteral("selection.pickAll"));
    const View counted = view::text(count > 0 ? QString::number(count) + QStringLiteral(" selected")
                                              : QStringLiteral("Click cards to select them"))
                             .monospacedDigit()
                             .id(QStringLiteral("selection.count"));
    const View cancelButton = view::button(QStringLiteral("Cancel"), guarded(cancel))
                                  .buttonStyle(view::ButtonStyle::plain())
                                  .foreground(Color::primary());
    // The ellipsis comes with the count, as in "Remove 3…", when the button can be pressed; with
    // no picks the label is the bare word.
    const View removeLabel =
        view::hstack(view::VAlign::Center, 4,
                     {view::symbol(QStringLiteral("trash")),
                      view::text(count > 0 ? QStringLiteral("Remove ") + QString::number(count) + QStringLiteral("…")
                                           : QStringLiteral("Remove"))});
    const View removeButton = view::button(removeLabel, guarded(remove))
                                  .buttonStyle(view::ButtonStyle::plain())
                                  .foreground(count > 0 ? Color::hue(view::Hue::Red) : Color::tertiary())
                                  .disabled(count == 0)
                                  .id(QStringLiteral("selection.remove"));
    return view::hstack(view::VAlign::Center, 12, {pickAll, counted, view::spacer(), cancelButton, removeButton})
        .id(QStringLiteral("selection.bar"));
}

// The pointers returned are the library's own, so use them only while the library keeps those
// apps.
std::vector<const AppFace*> RemoveQuestion::apps(const GalleryModel& model, const GalleryLibrary& library)
{
    std::vector<const AppFace*> result;
    if (!model.confirmingRemove())
        return result;
    for (const QString& id : *model.confirmingRemove()) {
        const AppFace* app = library.app(id);
        // Skips ids the library no longer has, apps without a store and repeated ids. The question
        // can therefore cover fewer cards than were picked.
        if (app && app->hasStore && std::find(result.begin(), result.end(), app) == result.end())
            result.push_back(app);
    }
    std::stable_sort(result.begin(), result.end(), [](const AppFace* a, const AppFace* b) {
        // Compares the display names and not the ids, so the order matches what is read. Names
        // that compare equal keep the order they had in the list.
        return Gallery::compareNames(GalleryLibrary::displayName(*a), GalleryLibrary::displayName(*b)) < 0;
    });
    return result;
}

QString RemoveQuestion::title(const std::vector<const AppFace*>& apps)
{
    // front() is read only when there is exactly one app. An empty list falls through to "Remove 0
    // cards?", where body disables the remove button.
    if (apps.size() == 1)
        return QStringLiteral("Remove ") + Unicode::drawable(GalleryLibrary::displayName(*apps.front()), false) + u'?';
    return QStringLiteral("Remove ") + QString::number(apps.size()) + QStringLiteral(" cards?");
}

View RemoveQuestion::body() const
{
    if (!model || !library || !model->confirmingRemove())
        return View();
    // Title, names, button count and ids all come from this one filtered list, so what is
    // confirmed is what was described.
    const std::vector<const AppFace*> shown = apps(*model, *library);
    QStringList names;
    QStringList ids;
    for (const AppFace* app : shown) {
        // Drawn as elsewhere in the gallery: a name's direction marks can't turn what is removed.
        names << Unicode::drawable(GalleryLibrary::displayName(*app), false);
        ids << app->id;
    }
    // The button's function holds the callback and the ids as copies and no AppFace pointers, so a
    // library change while the question is open can't leave it with a dangling one. The ids stay
    // those found when this view was built.
    const auto removing = remove;
    const View removeButton =
        view::button(
            shown.size() == 1 ? QStringLiteral("Remove") : QStringLiteral("Remove ") + QString::number(shown.size()),
            [removing, ids] {
                if (removing)
                    removing(ids);
            },
            view::ButtonRole::Destructive)
            .tint(Color::hue(view::Hue::Red))
            .disabled(shown.empty())
            .id(QStringLiteral("removeQuestion.remove"));
    const View buttons = view::hstack(view::VAlign::Center, 8,
                                      {view::spacer(),
                                       view::button(QStringLiteral("Cancel"), guarded(cancel), view::ButtonRole::Cancel)
                                           .id(QStringLiteral("removeQuestion.cancel")),
                                       removeButton})
                             .controlSize(view::ControlSize::Regular);
    // For seven cards the title gives the full number, "Remove 7 cards?", and the line below names
    // five "and 2 more". Long names can still overrun, so that line is held to three lines.
    const View column = view::vstack(
        view::HAlign::Leading, 12,
        {view::text(title(shown)).font(Design::font(Design::TextStyle::Heading)),
         // The names as written, never looked up as a translation.
         view::text(joinedNames(names)).font(Design::scaled(view::TextStyle::Caption)).lineLimit(3),
         view::text(QStringLiteral("They leave Merrowby with their data, settings and permissions, so installing one "
                                   "again starts fresh. Each one's folder moves to the archive, where Settings › Apps "
                                   "can restore it."))
             .font(Design::scaled(view::TextStyle::Caption))
             .foreground(Color::secondary()),
         buttons});
    return CardSurface{true, std::nullopt, std::nullopt}
        .body(column.padding(inset).frame({.width = width}))
        .shadow(Color::black().opacity(0.25), 18, 0, 8)
        .takesPointer()
        .id(QStringLiteral("removeQuestion"));
}

} // namespace merrowby
