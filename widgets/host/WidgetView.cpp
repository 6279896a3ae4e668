/*
 * Turns one timeline entry into a view: a short message when it has no snapshot, else the card
 * over a background that can be clicked. The poster look is worked out by one function for the
 * context, the surface and the background, so their colours agree. Nothing is kept between calls;
 * everything is derived again from the entry.
 */
#include "widgets/host/WidgetView.h"

#include "core/cards/CardView.h"
#include "core/cards/Design.h"
#include "core/expr/Scope.h"
#include "core/time/TimeZones.h"

#include <QLocale>
#include <QTimeZone>

namespace merrowby::widgets {

namespace {

using namespace view;

// The widget's margin around what it shows.
constexpr double contentMargin = 12;

std::optional<Color> accentOf(const WidgetSnapshot& snapshot)
{
    // The style is wrapped in an object under "style", the shape CardContext::style is given here;
    // a snapshot without one passes a default JSONValue.
    const JSONValue styled{{QStringLiteral("style"), snapshot.style.value_or(JSONValue())}};
    return CardContext::style(styled).accent;
}

Scope scopeOf(const CardEntry& entry)
{
    // An entry dated 10:00 but drawn at 10:07 still computes its values for 10:00. The snapshot is
    // dereferenced unchecked, so callers must have one.
    return Scope(entry.snapshot->roots, QLocale(), TimeZones::system(), entry.date);
}

} // namespace

QString CardWidgetView::message(CardEntry::Missing missing)
{
    switch (missing) {
    case CardEntry::Missing::None:
        return QStringLiteral("Add a card in Merrowby, then pick it here");
    case CardEntry::Missing::Removed:
        return QStringLiteral("This card was removed. Hold the widget to pick another");
    case CardEntry::Missing::NotWritten:
        break;
    }
    return QStringLiteral("Open Merrowby to show this card here");
}

std::optional<PosterLook> entryPosterLook(const CardEntry& entry)
{
    // This check comes before scopeOf and accentOf, which both need the snapshot, and lets
    // background() be called for an entry without one.
    if (!entry.snapshot || !entry.snapshot->cardStyle)
        return std::nullopt;
    // The renderer's reader takes the card's style itself.
    return PosterLook::of(&*entry.snapshot->cardStyle, scopeOf(entry), accentOf(*entry.snapshot));
}

CardContext entryCardContext(const CardEntry& entry, const WidgetButtonFor& widgetButton)
{
    // Every callback does nothing: a widget runs no app code.
    CardContext context(
        scopeOf(entry), CardWidth::Narrow, accentOf(*entry.snapshot), true, {},
        [](const QString&, const JSONObject&) {}, [](const QString&) {}, [](const QUrl&) {},
        [](const QString&, const QStringList&, const JSONValue&) {});
    context.poster = entryPosterLook(entry);
    for (auto it = entry.snapshot->unavailable.cbegin(); it != entry.snapshot->unavailable.cend(); ++it)
        context.unavailable.insert(it.key(), it.value());
    context.showsToast = false;
    context.showsToolbar = false;
    context.inWidget = true;
    // The builder is called once here to bind the app; what it returns then makes each button from
    // its action, arguments and label.
    if (widgetButton)
        context.widgetButton = widgetButton(entry.snapshot->app);
    return context;
}

Color CardWidgetView::background() const
{
    if (const std::optional<PosterLook> look = entryPosterLook(entry))
        return look->fill;
    return Design::background();
}

View CardWidgetView::body() const
{
    if (!entry.snapshot)
        return vstack(HAlign::Center, 6,
                      {symbol(QStringLiteral("square.grid.2x2")).font(Font::system(TextStyle::Title2)),
                       text(message(entry.missing)).font(Font::system(TextStyle::Caption))})
            .multilineTextAlignment(TextAlignment::Center)
            .foreground(Color::secondary())
            .padding(contentMargin)
            .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::center})
            .background(background());

    const WidgetSnapshot& snapshot = *entry.snapshot;
    const CardView card(snapshot.layout, snapshot.footer, std::nullopt, entryCardContext(entry, widgetButton), {});
    const View surface = PosterSurface{entryPosterLook(entry), std::nullopt, false}.body(card.body());
    // Clicks the card's buttons leave fall through to what lies beneath: the card's link.
    View beneath = rectangle().fill(background());
    const std::optional<QUrl> link = WidgetSnapshots::link(snapshot.app);
    // `open` is copied into the click handler because this view may be gone by the time of the
    // click: WidgetWindow::draw() builds it as a local. Without a link or an `open`, the rectangle
    // stays a plain fill.
    if (link && open)
        beneath = button(beneath, [open = open, url = *link] { open(url); }).buttonStyle(ButtonStyle::plain());
    // The order matters: the padding lies inside the frame and the background comes after both, so
    // the fill and its click area cover the margin too. The clip comes last, to cut a card taller
    // than the widget.
    return surface.padding(contentMargin)
        .frame({.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading})
        .background(beneath)
        .clipShape(ShapeGeometry::rectangle());
}

} // namespace merrowby::widgets
