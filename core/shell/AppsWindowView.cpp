/*
 * Draws the Apps window in layers and translates its keys. body() stacks the search field, the
 * grid and the bottom bar, then lays the dimming, the peek and the remove question over them as
 * the gallery's model demands, and bottomBar() chooses its bar by the same model. escape() writes
 * to that model, taking back one state a press, so the next drawing shows the result. Closing the
 * window and installing are only named in return values, and the caller carries them out.
 */
#include "core/shell/AppsWindowView.h"

#include "core/cards/Design.h"
#include "core/cards/Shortcuts.h"
#include "core/shell/AppHeader.h"
#include "core/shell/Surfaces.h"

namespace merrowby {

using namespace view;

namespace {

constexpr double fieldPadding = 16;
constexpr double barSpacing = 12;
constexpr double hintSpacing = 4;
constexpr double barOpacity = 0.03;

View hint(const QString& label, const QString& keys)
{
    return hstack(VAlign::Center, hintSpacing, {text(label), KeyCombo{keys}.body()}).fixedSize(true, false);
}

} // namespace

// One press undoes one thing, from the topmost layer down. With the question open over a peek and
// a search typed, three presses return ClosedQuestion, ClosedPeek and ClearedSearch; the fourth
// returns CloseWindow, or LeftSelection in selection mode.
AppsWindowKeys::Escape AppsWindowKeys::escape(GalleryModel& model, bool modified, bool composing)
{
    // While text is being composed Esc belongs to the input method; acting on it here would close
    // or clear something as well.
    if (modified || composing)
        return Escape::PassedOn;
    if (model.confirmingRemove()) {
        model.setConfirmingRemove(std::nullopt);
        return Escape::ClosedQuestion;
    }
    if (model.peeking()) {
        model.setPeeking(std::nullopt);
        return Escape::ClosedPeek;
    }
    if (!model.query().isEmpty()) {
        // As any change of the search does, it drops the choice.
        GallerySearch::edit(model, QString());
        return Escape::ClearedSearch;
    }
    // The model stays as it is here; the caller has to close the window.
    if (!model.selecting())
        return Escape::CloseWindow;
    // The picks go together with the mode, so none is left in the model for the next selection.
    model.setSelecting(false);
    model.setPicked({});
    model.setConfirmingRemove(std::nullopt);
    model.setPeeking(std::nullopt);
    return Escape::LeftSelection;
}

// Keys are compared exactly: with controlOnly true, "o" gives InstallFromFolder and "O" gives
// None, so the caller has to pass letters in lower case.
AppsWindowKeys::Command AppsWindowKeys::command(const QString& key, bool controlOnly)
{
    if (!controlOnly)
        return Command::None;
    if (key == u"w")
        return Command::Close;
    if (key == u"o")
        return Command::InstallFromFolder;
    return Command::None;
}

View AppsWindowView::commandBar() const
{
    // A copy, so the button's action does not depend on this view value still existing when it is
    // clicked.
    const auto install = installFromFolder;
    const View installLabel =
        hstack(VAlign::Center, hintSpacing,
               {symbol(QStringLiteral("folder.badge.plus")), text(QStringLiteral("Install from Folder…")).lineLimit(1),
                KeyCombo{QStringLiteral("mod+o")}.body()});
    const View installButton = button(installLabel,
                                      [install] {
                                          if (install)
                                              install();
                                      })
                                   .buttonStyle(ButtonStyle::plain())
                                   .foreground(Color::primary())
                                   .help(QStringLiteral("Install an app folder or a .quillet file"));
    // The items keep their own widths, and where the window is too narrow for them all the
    // install label gives way on one line (squeezed, the labels wrapped into columns of letters).
    std::vector<View> items{installButton.layoutPriority(1), sourcesMenu().fixedSize(true, false)};
    // An empty callback fails this test and the button is left out, which is why the action can
    // call its copy unchecked. Select below works the same way.
    if (const auto others = fromOtherDevices)
        items.push_back(button(hstack(VAlign::Center, hintSpacing,
                                      {symbol(QStringLiteral("laptopcomputer.and.iphone")),
                                       text(QStringLiteral("From Other Devices"))}),
                               [others] { others(); })
                            .buttonStyle(ButtonStyle::plain())
                            .foreground(Color::primary())
                            .help(QStringLiteral("Install a card that's on your iPhone or another of your devices"))
                            .id(QStringLiteral("apps.fromOtherDevices"))
                            .fixedSize(true, false));
    // Takes up the free width, which pushes Select and the key hints to the right end.
    items.push_back(spacer());
    if (const auto select = startSelecting)
        items.push_back(button(QStringLiteral("Select"), [select] { select(); })
                            .buttonStyle(ButtonStyle::plain())
                            .foreground(Color::primary())
                            .help(QStringLiteral("Select cards to remove several at once"))
                            .id(QStringLiteral("apps.select"))
                            .fixedSize(true, false));
    items.push_back(hint(QStringLiteral("Open"), QStringLiteral("return")));
    items.push_back(hint(QStringLiteral("Peek"), QStringLiteral("space")));
    return hstack(VAlign::Center, barSpacing, std::move(items));
}

View AppsWindowView::bottomBar() const
{
    // Without a model the command bar is shown. Both bars go through the same fixed height, so
    // entering selection mode does not resize the grid above.
    const bool selecting = grid.model && grid.model->selecting();
    return (selecting ? selectionBar.body() : commandBar())
        .font(Design::font(Design::TextStyle::Caption))
        .foreground(Color::secondary())
        .padding(EdgesHorizontal, fieldPadding)
        .frame({.height = barHeight})
        .background(Color::primary().opacity(barOpacity))
        .overlay(divider(), Alignment::top);
}

View AppsWindowView::sourcesMenu() const
{
    std::vector<AppMenuItem> items;
    // Adds nothing when the callback is empty. It holds `items` by reference and must not outlive
    // this function.
    const auto entry = [&items](const QString& title, const QString& symbol, const std::function<void()>& action) {
        if (!action)
            return;
        AppMenuItem item;
        item.title = title;
        item.symbol = symbol;
        item.action = action;
        items.push_back(std::move(item));
    };
    entry(QStringLiteral("Add Folder…"), QStringLiteral("folder"), addFolderSource);
    entry(QStringLiteral("Add GitHub Repo…"), QStringLiteral("link"), addGitHubSource);
    // The divider needs an entry on both sides: with only manageSources set the menu is one entry
    // without a divider, with all three callbacks it is two entries, the divider and the last one.
    if (!items.empty() && manageSources)
        items.push_back(AppMenuItem::divider());
    entry(QStringLiteral("Manage Sources…"), QStringLiteral("gearshape"), manageSources);
    if (items.empty())
        return empty();
    // The builder owns the converted items, because the local vector is gone once this function
    // returns.
    return build([items = AppMenu::menuItems(items)](BuildScope& scope) {
        const State<bool> open = scope.state<bool>(QStringLiteral("open"), false);
        return button(hstack(VAlign::Center, hintSpacing,
                             {symbol(QStringLiteral("tray.2")), text(QStringLiteral("Sources"))}),
                      [open] { open.set(!open.get()); })
            .buttonStyle(ButtonStyle::plain())
            .foreground(Color::primary())
            .help(QStringLiteral("Folders and GitHub repos whose cards are listed here with Install"))
            .menu(open.binding(), items, Edge::Bottom)
            .id(QStringLiteral("sources"));
    });
}

View AppsWindowView::gridArea() const
{
    Scroll area;
    area.content = grid.body().padding(gridPadding);
    // The keyboard's choice stays in view: its tile carries the id "gallery." and its id or path.
    if (grid.model && grid.model->selected())
        area.revealed = QStringLiteral("gallery.") + *grid.model->selected();
    return View(std::make_shared<const Node>(Node{std::move(area)}));
}

View AppsWindowView::body() const
{
    // The grid area has no upper limit in either direction, so it takes the height that the search
    // field, the divider and the bar leave over.
    const View content = vstack(HAlign::Center, 0,
                                {search.body().padding(EdgesHorizontal, fieldPadding), divider(),
                                 gridArea().frame({.maxWidth = infinity, .maxHeight = infinity}), bottomBar()});
    // Later layers lie over earlier ones, so the order of the push_back calls below is the
    // stacking order: window, dimming, peek, question.
    std::vector<View> layers{WindowSurface{}.body(content)};
    // The peek needs both its card and a model that is peeking. The question is read through its
    // own model pointer, which has to lead to the model that escape() is given if Esc is to close
    // what is shown here.
    const bool peeking = peek && grid.model && grid.model->peeking();
    const bool asking = question.model && question.model->confirmingRemove();
    // One dimming layer serves both, so the window does not get darker when the question opens
    // over a peek. It is a button to catch clicks beside the card, is clipped to the window's
    // rounded corners, and is hidden from screen readers because it has no name to read out.
    if (peeking || asking) {
        const auto dismissed = dismiss;
        layers.push_back(button(rectangle().fill(Color::black().opacity(dimming)),
                                [dismissed] {
                                    if (dismissed)
                                        dismissed();
                                })
                             .buttonStyle(ButtonStyle::plain())
                             .clipShape(ShapeGeometry::rounded(cornerRadius))
                             .accessibilityHidden());
    }
    if (peeking)
        layers.push_back(peek->body().frame({.width = GalleryPeek::windowWidth}));
    if (asking)
        layers.push_back(question.body());
    return zstack(Alignment::center, std::move(layers))
        .frame({.width = width, .height = height})
        .font(Design::scaled(TextStyle::Body));
}

} // namespace merrowby
