#include "core/shell/AppCardContent.h"

#include "core/cards/CardLayout.h"
#include "core/cards/CardTitle.h"
#include "core/cards/CardView.h"
#include "core/cards/Design.h"
#include "core/platform/Platforms.h"
#include "core/shell/AppShortcutButtons.h"
#include "core/shell/AppViews.h"
#include "core/shell/CardStacks.h"
#include "core/text/DrawableText.h"

#include <algorithm>

namespace merrowby {

using view::Color;
using view::Font;
using view::HAlign;
using view::TextStyle;
using view::VAlign;
using view::View;
namespace Weight = view::Weight;

namespace {

const Font& noticeFont()
{
    static const Font font = Design::scaled(TextStyle::Caption);
    return font;
}

Font monospacedCaption()
{
    Font font = Font::system(TextStyle::Caption);
    font.monospaced = true;
    return font;
}

View secondaryText(const QString& text, const Font& font)
{
    return view::text(text).font(font).foreground(Color::secondary()).fixedSize(false, true);
}

View heading(const QString& text)
{
    return view::hstack(VAlign::Center, 6, {view::symbol(QStringLiteral("exclamationmark.shield")), view::text(text)})
        .font(Design::scaled(TextStyle::Callout).withWeight(Weight::medium))
        .foreground(Color::hue(view::Hue::Orange));
}

// The button carries `id`, so a window can find it.
View buttonRow(const QString& note, const Font& font, const QString& title, const std::function<void()>& action,
               const QString& id)
{
    return view::hstack(VAlign::Center, std::nullopt,
                        {secondaryText(note, font), view::spacer(), view::button(title, [action] {
                                                                        if (action)
                                                                            action();
                                                                    }).id(id)});
}

} // namespace

// ---- choosing what shows ----------------------------------------------------------------

AppCardContent::Showing AppCardContent::showing(const AppFace& app)
{
    if (!app.valid)
        return Showing::Invalid;
    if (app.changedOutside)
        return Showing::ChangedOutside;
    if (app.changedFiles)
        return Showing::ScriptChanged;
    if (app.needsSetup)
        return Showing::SetupNeeded;
    if (app.needsSignIn)
        return Showing::SignInNeeded;
    return Showing::Card;
}

AppCardContent::Card AppCardContent::card(const CardStacks& stacks) const
{
    Card result;
    // An example preview has no card stack.
    if (app.hasStore)
        if (std::optional<CardScreen> top = stacks.top(app.id); top && top->shows(app.document))
            result.screen = std::move(top);
    result.card = app.card(result.screen ? std::optional<QString>(result.screen->card) : cardID);
    const JSONValue* layout = result.card ? result.card->member(QStringLiteral("layout")) : nullptr;
    result.layout = CardTitle::strip(layout ? *layout : JSONValue(), app.name());
    if (result.card) {
        if (const JSONValue* footer = result.card->member(QStringLiteral("footer")))
            result.footer = *footer;
        if (const JSONValue* toolbar = result.card->member(QStringLiteral("toolbar")))
            result.toolbar = *toolbar;
    }
    return result;
}

CardContext AppCardContent::context(const Card& card) const
{
    const Scope scope = card.screen ? app.scope.with(card.screen->scopeRoots()) : app.scope;
    const CardContext::Style style = CardContext::style(app.document);
    const AppHandlers& h = handlers;
    // Each handler captures only what it calls: the context is copied into every part, and a
    // copy of all the app's handlers in each of its closures made that copy dear.
    CardContext context(
        scope, width, style.accent, style.compact, app.errors,
        [run = h.run](const QString& action, const JSONObject& args) {
            if (run)
                run(action, args);
        },
        // Submit buttons do nothing on an app's card.
        [](const QString&) {},
        [openURL = h.openURL](const QUrl& url) {
            if (openURL)
                openURL(url);
        },
        [write = h.write](const QString& key, const QStringList& path, const JSONValue& value) {
            if (write)
                write(key, path, value);
        });
    context.fillsHeight = fillsHeight;
    // The card's own button keys leave the window its close keys, as its in-card shortcuts do.
    context.reservedKeys = AppShortcutButtons::closeKeys();
    context.toolbarTrailingInset = toolbarInset;
    if (drawsPoster)
        context.poster = AppLook::posterLook(app, cardID, CardStacks::shared());
    const JSONValue* layout = card.card ? card.card->member(QStringLiteral("layout")) : nullptr;
    context.fillsTall = fillsHeight && CardLayout::growsWithWindow(layout);
    const QMap<QString, QString> unavailable = Platforms::macUnavailableActions(app.document);
    for (auto it = unavailable.begin(); it != unavailable.end(); ++it)
        context.unavailable.insert(it.key(), it.value());
    // Only an app that may run loads pictures from the web.
    if (app.canRun)
        context.remoteImage = h.remoteImage;
    // Tiles carry nothing of the app, so every map gets them once the person chose a server.
    context.mapTile = h.mapTile;
    context.onChange = h.change;
    context.onFiles = h.onFiles;
    context.pickFiles = h.pickFiles;
    if (app.hasStore) {
        context.dragSource = h.dragSource;
        context.cameraPreview = h.cameraPreview;
        context.viewStateKey = app.id;
        context.appFolder = app.appFolder;
        context.receivedFolder = app.receivedFolder;
        context.drawingsFolder = app.drawingsFolder;
        context.keptFolder = app.keptFolder;
    }
    context.canRead = [canRead = h.canRead](const QString& path) { return canRead && canRead(path); };
    context.detectsLinks = app.grants && app.grants->granted.contains(QStringLiteral("open:url"));
    return context;
}

View AppCardContent::body() const
{
    switch (showing(app)) {
    case Showing::Invalid:
        return InvalidAppView{app.validationErrors}.body();
    case Showing::ChangedOutside:
        return ChangedOutsideView{handlers.reviewOutsideChange}.body();
    case Showing::ScriptChanged:
        return ScriptChangedView{app.changedFileNames, handlers.reviewScriptChange}.body();
    case Showing::SetupNeeded:
        return SetupNeededView{handlers.showSetup}.body();
    case Showing::SignInNeeded:
        if (handlers.signInNotice)
            return handlers.signInNotice();
        return secondaryText(Unicode::drawable(app.signInPrompt, false), Design::scaled(TextStyle::Callout));
    case Showing::Card:
        break;
    }

    const Card shown = card(CardStacks::shared());
    std::function<void()> onBack;
    if (shown.screen)
        onBack = [id = app.id] { CardStacks::shared().close(id); };
    CardContext cardContext = context(shown);
    const JSONValue* layout = shown.card ? shown.card->member(QStringLiteral("layout")) : nullptr;
    if (!scrolls && !fillsHeight)
        return CardView(shown.layout, shown.footer, shown.toolbar, cardContext, onBack).body();
    if (fillsHeight && CardLayout::growsWithWindow(layout))
        return CardView(shown.layout, shown.footer, shown.toolbar, cardContext, onBack)
            .body()
            .frame({.maxHeight = view::infinity, .alignment = view::Alignment::top});

    // A card that scrolls may run past what shows: its toast goes over the scroll view's bottom
    // edge, where the person sees it, not over the card's own bottom below the fold.
    const View toast = CardView::toast(cardContext);
    cardContext.showsToast = false;
    const View cardView = CardView(shown.layout, shown.footer, shown.toolbar, cardContext, onBack).body();
    if (fillsHeight)
        return view::scroll(cardView, true, false, true).overlay(toast, view::Alignment::bottom);
    return view::build([cardView, toast](view::BuildScope& scope) {
        const view::State<double> measured = scope.state<double>(QStringLiteral("contentHeight"), unmeasuredHeight);
        view::Scroll area{cardView, true, false, true};
        area.onScroll = [measured](double, double, double content) {
            if (content > 0 && content != measured.get())
                measured.set(content);
        };
        const double height = std::min(measured.get(), maxScrollHeight);
        return View(std::make_shared<view::Node>(view::Node{std::move(area)}))
            .frame({.height = height})
            .overlay(toast, view::Alignment::bottom);
    });
}

// ---- notices ----------------------------------------------------------------------------

View InvalidAppView::body() const
{
    std::vector<View> rows;
    for (size_t i = 0; i < std::min<size_t>(errors.size(), 5); ++i)
        // Paths hold the document's keys and messages quote its values: drawn, never obeyed.
        rows.push_back(secondaryText(
            Unicode::drawable(errors[i].path + QStringLiteral(": ") + errors[i].message, false), noticeFont()));
    return view::vstack(HAlign::Leading, 6, std::move(rows));
}

View ChangedOutsideView::body() const
{
    return view::vstack(HAlign::Leading, 6,
                        {heading(QStringLiteral("Changed outside Merrowby")),
                         buttonRow(QStringLiteral("It won't run until you approve it again."), noticeFont(),
                                   QStringLiteral("Review…"), review, QStringLiteral("review"))});
}

View ScriptChangedView::body() const
{
    return view::vstack(HAlign::Leading, 6,
                        {heading(QStringLiteral("Script changed since you approved it")),
                         view::text(files.join(QStringLiteral(", ")))
                             .font(monospacedCaption())
                             .foreground(Color::secondary())
                             .lineLimit(2),
                         buttonRow(QStringLiteral("It won't run until you look at it."), noticeFont(),
                                   QStringLiteral("Review…"), review, QStringLiteral("review"))});
}

View SetupNeededView::body() const
{
    return buttonRow(QStringLiteral("Choose its settings to start."), Design::scaled(TextStyle::Callout),
                     QStringLiteral("Set up…"), setUp, QStringLiteral("setUp"));
}

// ---- header buttons ---------------------------------------------------------------------

namespace {

// Keeps the button disabled until the change has returned.
QCoro::Task<void> changeSync(std::function<QCoro::Task<void>(bool)> setSync, bool on, view::State<bool> busy)
{
    try {
        co_await setSync(on);
    } catch (const std::exception&) {
        // The change reports its own failure; the button only ends its busy state.
    }
    busy.set(false);
}

} // namespace

View SyncButton::body() const
{
    const bool syncing = syncs;
    const auto change = setSync;
    return view::build([syncing, change](view::BuildScope& scope) {
        const view::State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
        const view::State<bool> busy = scope.state<bool>(QStringLiteral("busy"), false);
        const Color style = syncing ? scope.environment().effectiveTint() : Color::tertiary();
        const QString label = syncing ? QStringLiteral("Syncing with your other devices")
                                      : QStringLiteral("Not syncing with your other devices");
        return view::button(
                   HeaderIcon{QStringLiteral("bolt.fill"), 11, hovering.get(), style}.body().accessibilityLabel(label),
                   [change, syncing, busy] {
                       if (busy.get() || !change)
                           return;
                       busy.set(true);
                       changeSync(change, !syncing, busy);
                   })
            .buttonStyle(view::ButtonStyle::plain())
            .disabled(busy.get())
            .onHover([hovering](bool inside) { hovering.set(inside); })
            .help(syncing ? QStringLiteral("Syncing with your other devices. Click to stop.")
                          : QStringLiteral("Not syncing with your other devices. Click to turn on."))
            .accessibilityHint(syncing ? QStringLiteral("Asks whether to stop syncing")
                                       : QStringLiteral("Asks whether to turn on syncing"));
    });
}

View CloseButton::body() const
{
    const bool visible = shown;
    const auto press = action;
    return view::build([visible, press](view::BuildScope& scope) {
        const view::State<bool> hovering = scope.state<bool>(QStringLiteral("hovering"), false);
        return view::button(HeaderIcon{QStringLiteral("xmark"), 11, hovering.get() && visible, Color::secondary()}
                                .body()
                                .accessibilityLabel(QStringLiteral("Close Window")),
                            [press] {
                                if (press)
                                    press();
                            })
            .buttonStyle(view::ButtonStyle::plain())
            .onHover([hovering](bool inside) { hovering.set(inside); })
            .help(QStringLiteral("Close Window (Esc)"))
            .disabled(!visible)
            .opacity(visible ? 1 : 0)
            .accessibilityHidden(!visible);
    });
}

} // namespace merrowby
