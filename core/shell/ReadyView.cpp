/*
 * Draws the page that says an app is ready: its icon and name, a card if there is one, the
 * switches for where it shows, a row for other devices if given, and two closing buttons. `rows`
 * turns the app's placement into row values holding a state, a disabled flag and a callback, and
 * `body` draws the rows it was given through `whereRow`. Nothing here keeps state: a flipped
 * switch only calls out, and its knob moves once the page is built again from new rows. Both
 * closing buttons end in the one `done` callback.
 */
#include "core/shell/ReadyView.h"

#include "core/cards/Design.h"
#include "core/shell/AppViews.h"
#include "core/shell/Surfaces.h"

namespace merrowby {

using view::Color;
using view::TextStyle;
using view::View;

namespace {

// A small switch: a track with the knob at the end its value points to.
View knobSwitch(bool on)
{
    // The knob with its padding of 1 on each side is 15 wide and high, which fills the track's
    // height and leaves 26 - 15 = 11 for it to travel between the two ends.
    const double width = 26, height = 15, knob = 13;
    view::Frame track;
    track.width = width;
    track.height = height;
    view::Frame knobFrame;
    knobFrame.width = knob;
    knobFrame.height = knob;
    return view::zstack(on ? view::Alignment::trailing : view::Alignment::leading,
                        {view::capsule().fill(on ? Color::accent() : Color::secondary().opacity(0.35)).frame(track),
                         view::circle()
                             .fill(Color::white())
                             .shadow(Color::black().opacity(0.25), 1, 0, 0.5)
                             .frame(knobFrame)
                             .padding(1)});
}

// Only the switch is the button, not the whole row, so the switch carries the row's title and its
// value as accessibility texts; the visible title lies outside it.
View whereRow(const ReadyView::Row& row)
{
    // Copied out of the row because the click handler outlives this call, and the row is only a
    // reference.
    const std::function<void()> toggle = row.toggle;
    const bool disabled = row.disabled;
    const View control = view::button(knobSwitch(row.on).accessibilityLabel(row.title).accessibilityValue(
                                          row.on ? QStringLiteral("On") : QStringLiteral("Off")),
                                      [toggle, disabled] {
                                          if (toggle && !disabled)
                                              toggle();
                                      })
                             .buttonStyle(view::ButtonStyle::plain())
                             .id(row.id);
    View drawn = view::hstack(view::VAlign::Center, 8,
                              {view::hstack(view::VAlign::Center, 6, {view::symbol(row.symbol), view::text(row.title)}),
                               view::spacer(8), control})
                     .padding(view::EdgeInsets{8, 12, 8, 12})
                     .help(row.help);
    // Dims and disables the whole row, title included. The click handler checks the flag as well,
    // so a click that still reaches it does nothing.
    if (row.disabled)
        drawn = drawn.opacity(0.45).disabled();
    return drawn;
}

} // namespace

// Gives three rows, or five when the app has a status label. Each initializer lists id, title,
// symbol, help, on, disabled and toggle in that order; two neighbours of the same type would swap
// without a compile error. Callbacks that take the new value go through `flip`, while the
// Dashboard and tray ones take none and are passed on directly.
std::vector<ReadyView::Row> ReadyView::rows(const Where& where, const Toggles& toggles)
{
    // A switch flipped passes on its new value.
    const auto flip = [](const std::function<void(bool)>& toggle, bool on) -> std::function<void()> {
        // `on` is the value at the time the rows were built: a row drawn as on calls its callback
        // with false. Until the rows are built again, a second click passes the same value, not
        // the opposite one.
        return [toggle, on] {
            if (toggle)
                toggle(!on);
        };
    };
    std::vector<Row> out;
    const bool isOn = where.isOn;
    out.push_back(
        {QStringLiteral("menu"), QStringLiteral("Widget in the menu"), QStringLiteral("menubar.dock.rectangle"),
         QStringLiteral("Off turns the app off: no widget, no updates"), isOn, false, flip(toggles.turn, isOn)});
    // With the app off this switch reads off and is disabled, even if `where.onDashboard` is still
    // true, so the stored choice shows again once the app is turned on.
    const QString dashboard = QStringLiteral("Widget on the Dashboard");
    out.push_back({QStringLiteral("dashboard"), dashboard, QStringLiteral("square.grid.2x2"), dashboard,
                   isOn && where.onDashboard, !isOn, toggles.flipDashboard});
    const QString icon = QStringLiteral("Icon in the Dock");
    // A Dock status takes the place of the plain icon: with the Dock shown, the app pinned and a
    // status set, this row is off and the status row below is on. The two are never on together.
    // This row stays enabled even when the app is off.
    const bool iconOn = where.dockShown && where.pinnedInDock && !where.hasDockStatus;
    out.push_back({QStringLiteral("dock"), icon, QStringLiteral("dock.rectangle"), icon, iconOn, false,
                   flip(toggles.dockIcon, iconOn)});
    // Only an app with a status to show has the two status rows.
    if (where.hasMenuBarLabel) {
        const QString status = QStringLiteral("Status in the Dock");
        // Unlike the Dashboard row, the value here doesn't depend on `isOn`; with the app off the
        // switch can read on while being disabled.
        const bool statusOn = where.dockShown && where.hasDockStatus;
        out.push_back({QStringLiteral("dock-status"), status, QStringLiteral("capsule"), status, statusOn, !isOn,
                       flip(toggles.dockStatus, statusOn)});
        // The same flag that disables the row adds the limit to its title, so a row that can't be
        // used says why.
        const QString title = where.canShowInMenuBar
                                  ? QStringLiteral("Status in the tray")
                                  : QStringLiteral("Status in the tray (") + QString::number(maxMenuBarStatuses)
                                        + QStringLiteral(" max)");
        out.push_back({QStringLiteral("menubar"), title, QStringLiteral("menubar.rectangle"), title,
                       where.shownInMenuBar, !where.canShowInMenuBar, toggles.flipMenuBar});
    }
    return out;
}

// A missing name, or one that isn't text, falls back to the id, so the heading and the Open button
// have something to show.
QString ReadyView::displayName(const JSONValue& document, const QString& id)
{
    return document["name"].stringValue().value_or(id);
}

// The title and text come ready from the caller; the step decides only about the button. Once sent
// there is none, while sending it stays visible but disabled, and before that its label depends on
// whether the row syncs.
View ReadyView::otherDevicesRow(const OtherDevices& row)
{
    std::vector<View> column{
        view::hstack(view::VAlign::Center, 6,
                     {view::symbol(QStringLiteral("laptopcomputer.and.iphone")), view::text(row.title)})
            .font(Design::font(Design::TextStyle::Label)),
        view::text(row.text)
            .font(Design::scaled(TextStyle::Caption))
            .foreground(Color::secondary())
            .fixedSize(false, true)};
    if (row.step != OtherDevices::Step::Sent) {
        const bool sending = row.step == OtherDevices::Step::Sending;
        const QString label = sending     ? QStringLiteral("Sending…")
                              : row.syncs ? QStringLiteral("Add and Sync")
                                          : QStringLiteral("Add There");
        // The handler keeps its own copy of the callback, since `row` may be gone when it runs.
        // Its check of `sending` backs up the disabled button against sending twice.
        const auto send = row.send;
        View button = view::button(label, [send, sending] {
                          if (send && !sending)
                              send();
                      }).id(QStringLiteral("other-devices"));
        column.push_back(sending ? button.disabled() : button);
    }
    // Without the unlimited width the surface would shrink to its text and end short of the
    // column's edge.
    view::Frame wide;
    wide.maxWidth = view::infinity;
    wide.alignment = view::Alignment::leading;
    return CardSurface{}.body(view::vstack(view::HAlign::Leading, 8, std::move(column)).padding(12).frame(wide));
}

// Collects the sections from top to bottom in one column; the card and the other devices' row are
// left out entirely when absent, so they leave no gap.
View ReadyView::body() const
{
    const QString name = displayName(app.document, app.id);
    std::vector<View> column{view::hstack(
        view::VAlign::Center, 12,
        {AppIcon{app, iconSize, AppIcon::Style::Filled}.body(),
         view::vstack(view::HAlign::Leading, 2,
                      {view::text(name + QStringLiteral(" is ready")).font(Design::font(Design::TextStyle::Heading)),
                       view::text(QStringLiteral("Installed from ") + source)
                           .font(Design::scaled(TextStyle::Caption))
                           .foreground(Color::secondary())
                           .lineLimit(2)})})};
    // The frame has a fixed size, so a tall card scrolls inside it and doesn't push the switches
    // down. The padding is inside the scroll and moves with the card.
    if (card) {
        view::Frame frame;
        frame.width = cardWidth;
        frame.height = cardHeight;
        frame.alignment = view::Alignment::top;
        column.push_back(CardSurface{}.body(view::scroll(card->padding(12)).frame(frame)).id(QStringLiteral("card")));
    }
    column.push_back(view::text(QStringLiteral("Where it shows"))
                         .font(Design::font(Design::TextStyle::Label))
                         .foreground(Color::secondary()));
    std::vector<View> rowViews;
    for (const Row& row : where) {
        // A divider goes before each row but the first, so five rows get four dividers and none at
        // the edges. The column has no spacing because each row brings its own padding.
        if (!rowViews.empty())
            rowViews.push_back(view::divider());
        rowViews.push_back(whereRow(row));
    }
    column.push_back(CardSurface{}.body(view::vstack(view::HAlign::Leading, 0, std::move(rowViews))));
    if (otherDevices)
        column.push_back(otherDevicesRow(*otherDevices).id(QStringLiteral("other-devices-row")));
    column.push_back(view::text(QStringLiteral("Change these any time: right-click its icon in Apps."))
                         .font(Design::scaled(TextStyle::Caption))
                         .foreground(Color::tertiary()));
    // Both handlers copy the callback because they outlive this view value. It gets false for Done
    // or Escape and true for Open or Return, so the caller learns whether to open the app.
    const auto finished = done;
    column.push_back(view::hstack(view::VAlign::Center, 8,
                                  {view::spacer(),
                                   view::button(QStringLiteral("Done"),
                                                [finished] {
                                                    if (finished)
                                                        finished(false);
                                                })
                                       .keyboardShortcut(QStringLiteral("Escape"))
                                       .id(QStringLiteral("done")),
                                   view::button(QStringLiteral("Open ") + name,
                                                [finished] {
                                                    if (finished)
                                                        finished(true);
                                                })
                                       .keyboardShortcut(QStringLiteral("Return"))
                                       .id(QStringLiteral("open"))}));
    // The order of the frames matters: the column first fills what it is offered, then gets the
    // inset, then the fixed width. The inset is thus taken out of `width` and not added to it.
    view::Frame outer;
    outer.width = width;
    outer.alignment = view::Alignment::topLeading;
    return view::vstack(view::HAlign::Leading, spacing, std::move(column))
        .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::topLeading})
        .padding(inset)
        .frame(outer)
        .font(Design::scaled(TextStyle::Body));
}

} // namespace merrowby
