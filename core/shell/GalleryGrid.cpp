/*
 * Turns the gallery's model, library and listings into a view tree, and turns the search field's
 * keys into changes of the model or calls to an opener. Drawing changes neither model nor library:
 * presses and edits go out through callbacks, and a changed model shows at the next build. `shown`
 * settles first what is visible and which tile is chosen, and the grid's `body` lays out its
 * sections from that one result. The closures left in the tree hold copies, since they run after
 * the structs that made them are gone.
 */
#include "core/shell/GalleryGrid.h"

#include "core/cards/Design.h"
#include "core/shell/ShellKit_p.h"
#include "core/text/DrawableText.h"
#include "core/view/Symbols.h"

namespace merrowby {

using view::Color;
using view::HAlign;
using view::View;

namespace {

constexpr int regular = 400;
constexpr int medium = 500;
constexpr int semibold = 600;

// The open question counts as well as the selecting itself, so Return can't open an app behind it.
// Submit, arrow and space all ask this first or nearly first, and each answers it differently.
bool busyRemoving(const GalleryModel& model)
{
    return model.selecting() || model.confirmingRemove().has_value();
}

// Spaces and tabs off both ends, as the empty state quotes the query.
QString trimmedQuery(const QString& query)
{
    // The range is half open and both loops stop where its ends meet. For three spaces `start`
    // runs to 3, the second loop never starts, and `mid(3, 0)` gives an empty string. The query
    // kept in the model isn't touched.
    qsizetype start = 0, end = query.size();
    while (start < end && (query[start] == u' ' || query[start] == u'\t'))
        ++start;
    while (end > start && (query[end - 1] == u' ' || query[end - 1] == u'\t'))
        --end;
    return query.mid(start, end - start);
}

// `above` is extra space outside the row's own padding, for a section that follows another one;
// the first section passes 0. The title goes through `drawable` here, so callers hand it over raw.
View header(const QString& title, size_t count, double above, const QString& tooltip = {})
{
    View row = view::hstack(view::VAlign::Center, std::nullopt,
                            {view::text(Unicode::drawable(title, false)), view::spacer(),
                             view::text(QString::number(count)).monospacedDigit()})
                   .font(Design::fixed(11, medium))
                   .foreground(Color::tertiary())
                   .padding({4, 8, 4, 8});
    // Only the card sources' sections pass a tooltip, to show the folder or address behind the
    // short title.
    if (!tooltip.isEmpty())
        row = row.help(Unicode::drawable(tooltip, false));
    return above > 0 ? row.padding(view::EdgeTop, above) : row;
}

// Tiles in rows of `columns`, the last row filled out so every column keeps its width.
View tileGrid(std::vector<View> tiles, int columns)
{
    // The step of the loop below: a width of 0 would never advance it, and a negative count would
    // become a huge unsigned number.
    const size_t width = size_t(std::max(columns, 1));
    std::vector<view::GridRow> rows;
    // Seven tiles in three columns start rows at 0, 3 and 6. The last row gets one tile and two
    // clear fillers, which have the same width limits as a tile, so the lone tile doesn't stretch
    // over the whole row. A filler is 1 high and so doesn't set the row's height.
    for (size_t start = 0; start < tiles.size(); start += width) {
        view::GridRow row;
        row.alignment = view::VAlign::Top;
        for (size_t i = start; i < start + width; ++i)
            row.cells.push_back(i < tiles.size()
                                    ? tiles[i].frame({.minWidth = 10, .maxWidth = view::infinity})
                                    : view::rectangle()
                                          .fill(Color::clear())
                                          .frame({.height = 1, .minWidth = 10, .maxWidth = view::infinity}));
        rows.push_back(std::move(row));
    }
    return view::grid(std::move(rows), view::Alignment::top, GalleryGrid::gap, GalleryGrid::gap);
}

// The spacing is 0 because the header's own padding makes the gap to the tiles; a section without
// a head starts directly with its first row.
View section(std::optional<View> head, std::vector<View> tiles, int columns)
{
    std::vector<View> parts;
    if (head)
        parts.push_back(*head);
    parts.push_back(tileGrid(std::move(tiles), columns));
    return view::vstack(HAlign::Leading, 0, std::move(parts));
}

// The order of the cases matters. Selecting with an empty query means there is nothing to remove,
// while selecting with a query falls through to the second case, as there the search is what left
// the grid empty.
View emptyState(const GalleryModel& model, const GalleryLibrary& library, bool hasListings)
{
    std::vector<View> lines{view::symbol(QStringLiteral("square.grid.2x2"))
                                .font(view::Font::system(22, regular))
                                .foreground(Color::tertiary())};
    const auto title = [](const QString& text) {
        return view::text(text).font(Design::font(Design::TextStyle::Heading));
    };
    const auto subtitle = [](const QString& text) {
        return view::text(text).font(Design::scaled(view::TextStyle::Caption)).foreground(Color::secondary());
    };
    if (model.selecting() && model.query().isEmpty()) {
        lines.push_back(title(QStringLiteral("No cards to remove")));
    } else if (!library.apps.empty() || !model.query().isEmpty()) {
        lines.push_back(title(QStringLiteral("Nothing called “") + Unicode::drawable(trimmedQuery(model.query()), false)
                              + QStringLiteral("”"))
                            .lineLimit(2));
        lines.push_back(subtitle(QStringLiteral("Ask your agent to make one.")));
    } else {
        // Reached only with an empty library and an empty query. The text points to "the list
        // below" only when listings are really drawn under it.
        lines.push_back(title(QStringLiteral("No apps yet")));
        lines.push_back(subtitle(
            hasListings ? QStringLiteral("Install one from the list below, ask your agent to make one, or install one "
                                         "from a folder.")
                        : QStringLiteral("Ask your agent to make one, or install one from a folder.")));
    }
    return view::vstack(HAlign::Center, 6, std::move(lines))
        .multilineTextAlignment(view::TextAlignment::Center)
        .frame({.maxWidth = view::infinity})
        .padding(view::EdgesVertical, 40)
        .id(QStringLiteral("gallery.empty"));
}

} // namespace

QString GallerySearch::placeholder(int appCount)
{
    return QStringLiteral("Search ") + QString::number(appCount) + QStringLiteral(" apps");
}

void GallerySearch::edit(GalleryModel& model, const QString& query)
{
    // A field that reports the same text again must not clear a selection made with the arrow keys
    // since. After a real change the cleared selection lets `shown` fall back to the first match.
    if (query == model.query())
        return;
    model.setQuery(query);
    model.setSelected(std::nullopt);
}

void GallerySearch::submit(GalleryModel& model, const GalleryLibrary& library, const GalleryOpeners& openers)
{
    if (busyRemoving(model))
        return;
    // An open peek takes precedence, so desktop applications are looked at only without one. Once
    // one is chosen the function ends here even if no opener is set, so Return doesn't go on to
    // open an installed app instead.
    if (!model.peeking())
        if (const std::optional<DesktopApps::App> desktop = model.chosenDesktopApp(library)) {
            if (openers.openDesktop)
                openers.openDesktop(*desktop);
            return;
        }
    // A peeked id that the library doesn't find gives null, and the chosen app is used instead.
    const AppFace* peeked = model.peeking() ? library.app(*model.peeking()) : nullptr;
    const AppFace* app = peeked ? peeked : model.chosenApp(library);
    if (!app)
        return;
    // A copy: closing the peek may redraw and refill the library the pointer lives in.
    const AppFace chosen = *app;
    // The peek closes before the opener runs, and closes even when there is no opener.
    model.setPeeking(std::nullopt);
    if (openers.open)
        openers.open(chosen);
}

bool GallerySearch::arrow(GalleryModel& model, const GalleryLibrary& library, Gallery::Key key)
{
    // Unlike `space`, this returns false while removing, so the text field still gets the arrow.
    if (busyRemoving(model))
        return false;
    // Up and down have no such test: they move through the grid while a query is being typed, so a
    // match can be picked without leaving the field.
    if ((key == Gallery::Key::Left || key == Gallery::Key::Right) && !model.query().isEmpty())
        return false;
    // The key counts as used even if the selection stays where it is, for example at the edge of
    // the grid; otherwise it would also reach the text field.
    model.move(key, library);
    return true;
}

bool GallerySearch::space(GalleryModel& model, const GalleryLibrary& library)
{
    // Tested before the removal state, so a space can still be typed into a query while cards are
    // being selected.
    if (!model.query().isEmpty())
        return false;
    // Here the key is swallowed: with an empty query, false would type a leading space into the
    // field.
    if (busyRemoving(model))
        return true;
    // Space toggles: it closes whichever peek is open, and otherwise opens one for the chosen app.
    // With no app chosen it does nothing, but still returns true so that no space is typed.
    if (model.peeking()) {
        model.setPeeking(std::nullopt);
    } else if (const AppFace* app = model.chosenApp(library)) {
        model.setPeeking(app->id);
    }
    return true;
}

View GallerySearchField::body() const
{
    // Without a model the field draws as empty. The values are copied into locals so that the
    // closure below captures them and not `this`, because the struct may be gone when the closure
    // runs.
    const QString query = model ? model->query() : QString();
    const int focusRequest = model ? model->focusRequest() : 0;
    const auto edited = edit;
    const auto submitted = submit;
    const auto arrowed = arrow;
    const auto spaced = space;
    const QString hint = GallerySearch::placeholder(appCount);
    return view::build([=](view::BuildScope& scope) {
        // Focus lands after the update that asked for it: each new request asks once.
        const view::State<int> asked = scope.state<int>(QStringLiteral("focusAsked"), -1);
        const bool focus = asked.get() != focusRequest;
        view::TextInput input;
        input.text = query;
        input.placeholder = hint;
        input.onEdit = [edited](const QString& text) {
            if (edited)
                edited(text);
        };
        input.onSubmit = [submitted] {
            if (submitted)
                submitted();
        };
        // Only the sign of the step counts. Without a callback the answer is false, which leaves
        // the key to the text field.
        input.onArrow = [arrowed](int step, bool) {
            return arrowed && arrowed(step < 0 ? Gallery::Key::Up : Gallery::Key::Down);
        };
        // Every name other than "Space" and "Left" is taken as Right, so a further key reported
        // here would move the selection right unless it gets its own test.
        input.onKey = [arrowed, spaced](const QString& key) {
            if (key == QLatin1String("Space"))
                return spaced && spaced();
            return arrowed && arrowed(key == QLatin1String("Left") ? Gallery::Key::Left : Gallery::Key::Right);
        };
        input.focus = focus;
        // Gaining focus serves the request. So does losing it: a request that came while the
        // field was focused changed nothing the field could hear, and a `focus` left on would
        // keep the next request from turning it on.
        input.onFocus = [asked, focusRequest](bool) {
            if (asked.get() != focusRequest)
                asked.set(focusRequest);
        };
        std::vector<View> row{
            view::symbol(QStringLiteral("magnifyingglass"))
                .font(view::Font::system(15, medium))
                .foreground(Color::tertiary()),
            view::textInput(input).font(Design::fixed(17, regular)).id(QStringLiteral("gallery.search")),
        };
        // The clear button sends an empty text through the same callback as typing, so clearing
        // follows the path of any other edit.
        if (!query.isEmpty())
            row.push_back(view::button(view::symbol(QStringLiteral("xmark.circle.fill")).foreground(Color::tertiary()),
                                       [edited] {
                                           if (edited)
                                               edited(QString());
                                       })
                              .buttonStyle(view::ButtonStyle::plain())
                              .help(QStringLiteral("Clear"))
                              .accessibilityLabel(QStringLiteral("Clear search")));
        return view::hstack(view::VAlign::Center, 8, std::move(row)).frame({.height = height});
    });
}

QString GalleryListingIcon::symbol() const
{
    if (listing.symbol && view::Symbols::exists(*listing.symbol))
        return *listing.symbol;
    return QStringLiteral("square.stack");
}

View GalleryListingIcon::body() const
{
    // `GalleryGrid::body` makes these structs as locals of a loop, so the build closure needs its
    // own copy of the listing, texts and callback.
    const GalleryListingIcon self = *this;
    return view::build([self](view::BuildScope& scope) {
        const view::State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
        const QString name = Unicode::drawable(self.listing.name, false);
        const View icon = view::symbol(self.symbol())
                              .font(view::Font::system(26, semibold))
                              .foreground(Color::white())
                              .frame({.width = iconSide, .height = iconSide})
                              .background(view::roundedRectangle(iconSide * 0.28).fill(self.accent));
        const View words =
            view::vstack(HAlign::Center, 2,
                         {view::text(name)
                              .font(Design::fixed(11, medium))
                              .multilineTextAlignment(view::TextAlignment::Center)
                              .lineLimit(2),
                          view::richText({view::symbolRun(self.listing.verified ? QStringLiteral("checkmark.seal")
                                                                                : QStringLiteral("plus")),
                                          view::run(QStringLiteral(" ") + self.action)})
                              .font(Design::font(Design::TextStyle::Caption))
                              .foreground(Color::secondary())
                              .lineLimit(1)});
        // 80 keeps the words inside the narrowest tile, `minimumTile` at 84, where a long name
        // wraps to its two lines.
        const View content = view::vstack(HAlign::Center, 6, {icon, words.frame({.maxWidth = 80})});
        // The press holds only the callback. With none set the tile still draws, and pressing it
        // does nothing.
        const View button = view::button(GalleryTileStyle{hovering.get(), false, 10}.apply(content), [add = self.add] {
                                if (add)
                                    add();
                            }).buttonStyle(view::ButtonStyle::plain());
        // The name stands in only when there is no description at all; one that is present but
        // empty is used as it is.
        return shellkit::keepingHover(button, hovering)
            .help(Unicode::drawable(self.listing.description.value_or(self.listing.name), false))
            .accessibilityLabel(name)
            .accessibilityValue(self.listing.verified ? QStringLiteral("Verified Directory app") : QString())
            .accessibilityHint(self.hint)
            .id(QStringLiteral("gallery.listing.") + self.listing.appID);
    });
}

GalleryGrid::Shown GalleryGrid::shown(const GalleryModel& model, const GalleryLibrary& library,
                                      const std::vector<GallerySourceGroup>& groups,
                                      const std::vector<Gallery::Listing>& catalog, const QSet<QString>& starterAppIDs)
{
    Shown result;
    // The sections hold pointers to the library's faces, so the result is good only while that
    // library lives.
    result.installed = model.sections(library);
    // While cards are selected for removal the other lists stay empty, as only installed apps can
    // be picked. `hasListings` is then false too, which changes the header and the empty state in
    // `body`.
    if (!model.selecting()) {
        result.desktop = model.shownDesktopApps();
        // Sources without cards are dropped here, since `hasListings` looks only at whether there
        // are groups. The cards themselves aren't matched against the query here, unlike the
        // Directory's listings.
        for (const GallerySourceGroup& group : groups)
            if (!group.cards.empty())
                result.groups.push_back(group);
        // Apps that are turned off count as installed, so the Directory doesn't offer them again.
        QSet<QString> installed;
        for (const AppFace& app : library.apps)
            installed.insert(app.id);
        // A listing the starter source already offers is skipped, or the same app could appear in
        // two sections.
        for (const Gallery::Listing& listing : Gallery::available(catalog, installed, model.query()))
            if (!starterAppIDs.contains(listing.appID))
                result.directory.push_back(listing);
    }
    // An explicit selection wins. Otherwise a query marks the first match in the order the
    // sections are drawn: on, turned off, then desktop, where the path serves as the id. With an
    // empty query nothing is marked, and listings never are.
    if (model.selected())
        result.chosenID = model.selected();
    else if (!model.query().isEmpty()) {
        if (!result.installed.on.empty())
            result.chosenID = result.installed.on.front()->id;
        else if (!result.installed.off.empty())
            result.chosenID = result.installed.off.front()->id;
        else if (!result.desktop.empty())
            result.chosenID = result.desktop.front().path;
    }
    return result;
}

View GalleryGrid::body() const
{
    static const GalleryModel noModel;
    static const GalleryLibrary noLibrary;
    const GalleryModel& state = model ? *model : noModel;
    const GalleryLibrary& apps = library ? *library : noLibrary;
    const Shown what = shown(state, apps, groups, catalog, starterAppIDs);
    const int columns = std::max(state.columns(), 1);
    const bool selecting = state.selecting();

    // Captures by reference because it runs only inside this function. What it puts into the
    // tile's actions runs later and therefore holds its own copies.
    const auto appTile = [&](const AppFace* app, bool on) {
        const QString id = app->id;
        GalleryIcon tile;
        tile.app = *app;
        tile.on = on;
        tile.chosen = what.chosenID == id;
        tile.inMenuBar = inMenuBar.contains(id);
        tile.selecting = selecting;
        tile.picked = state.picked().contains(id);
        // An unset callback stays an empty function instead of becoming a wrapper around one, so
        // the tile can tell that the action is missing.
        const auto bound = [id](const std::function<void(const QString&)>& call) -> std::function<void()> {
            if (!call)
                return {};
            return [call, id] { call(id); };
        };
        tile.actions.select = bound(select);
        tile.actions.togglePick = bound(togglePick);
        tile.actions.peek = bound(peek);
        // The face the tile shows, held by the press itself: the window may drop the library
        // this tree was drawn from before the tree itself goes.
        if (openers.open)
            tile.actions.open = [open = openers.open, face = std::make_shared<const AppFace>(*app)] { open(*face); };
        if (appMenu && !selecting)
            tile.menu = appMenu(*app);
        return tile.body();
    };

    std::vector<View> parts;
    const bool nothing = what.installed.empty() && what.desktop.empty();
    // With no app of any kind to show, listings alone are enough of an answer to a query, so the
    // message is left out. For "clock" with one match in the Directory only that listing is drawn;
    // with an empty query the same window shows "No apps yet" above the listings.
    if (nothing && !(what.hasListings() && !state.query().isEmpty()))
        parts.push_back(emptyState(state, apps, what.hasListings()));
    const auto& on = what.installed.on;
    const auto& off = what.installed.off;
    if (!on.empty()) {
        std::vector<View> tiles;
        for (const AppFace* app : on)
            tiles.push_back(appTile(app, true));
        // The title "On" only serves to set these apart from other sections, so it is left out
        // when they are all the grid shows.
        std::optional<View> head;
        if (!off.empty() || !what.desktop.empty() || what.hasListings())
            head = header(QStringLiteral("On"), on.size(), 0);
        parts.push_back(section(head, std::move(tiles), columns).id(QStringLiteral("gallery.on")));
    }
    if (!off.empty()) {
        std::vector<View> tiles;
        for (const AppFace* app : off)
            tiles.push_back(appTile(app, false));
        // The extra 8 points apply only when the "On" section is above; as the first section this
        // one starts at the top.
        parts.push_back(
            section(header(QStringLiteral("Turned Off"), off.size(), on.empty() ? 0 : 8), std::move(tiles), columns)
                .id(QStringLiteral("gallery.off")));
    }
    if (!what.desktop.empty()) {
        std::vector<View> tiles;
        for (const DesktopApps::App& app : what.desktop) {
            DesktopAppIcon tile;
            tile.app = app;
            // Desktop applications are chosen by path, the same value `shown` puts into `chosenID`
            // for them.
            tile.chosen = what.chosenID == app.path;
            tile.running = isRunning && isRunning(app.path);
            if (desktopIcon)
                tile.icon = desktopIcon(app.path);
            if (openers.openDesktop)
                tile.open = [open = openers.openDesktop, app] { open(app); };
            if (desktopMenu)
                tile.menu = desktopMenu(app);
            tiles.push_back(tile.body());
        }
        parts.push_back(
            section(header(QStringLiteral("On this Computer"), what.desktop.size(), on.empty() && off.empty() ? 0 : 8),
                    std::move(tiles), columns)
                .id(QStringLiteral("gallery.desktop")));
    }
    for (const GallerySourceGroup& group : what.groups) {
        std::vector<View> tiles;
        for (const Gallery::Listing& card : group.cards) {
            // The values follow the order of the struct's fields, so reordering those changes what
            // lands where. The empty one is `add`, filled in below only if there is a callback.
            GalleryListingIcon tile{card,
                                    QStringLiteral("Install"),
                                    QStringLiteral("Installs it from ") + Unicode::drawable(group.title, false)
                                        + QStringLiteral(". You see what it can do first"),
                                    {},
                                    AppLook::defaultAccent(card.appID)};
            // The seal and its accessibility text stand for the Directory's verification, so a
            // card from another source never shows them. Only the tile's copy is changed;
            // `installCard` gets the card as it came.
            tile.listing.verified = false;
            if (installCard)
                tile.add = [install = installCard, card, group] { install(card, group); };
            // The address tells apart cards of different sources that carry the same app id, which
            // the id set inside the tile can't do.
            tiles.push_back(tile.body().id(QStringLiteral("gallery.card.") + card.json.toString()));
        }
        parts.push_back(section(header(QStringLiteral("From ") + group.title, group.cards.size(), 8, group.text),
                                std::move(tiles), columns));
    }
    if (!what.directory.empty()) {
        std::vector<View> tiles;
        for (const Gallery::Listing& listing : what.directory) {
            GalleryListingIcon tile{listing,
                                    QStringLiteral("Add"),
                                    QStringLiteral("Adds it from the Directory. You see what it can do first"),
                                    {},
                                    AppLook::defaultAccent(listing.appID)};
            // The listing is captured by value because `what`, which holds it, ends with this
            // function while the press comes later.
            if (installListing)
                tile.add = [install = installListing, listing] { install(listing); };
            tiles.push_back(tile.body());
        }
        parts.push_back(
            section(header(QStringLiteral("From the Directory"), what.directory.size(), 8), std::move(tiles), columns)
                .id(QStringLiteral("gallery.directory")));
    }
    return view::vstack(HAlign::Leading, 4, std::move(parts));
}

} // namespace merrowby
