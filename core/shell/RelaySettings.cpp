/*
 * Builds the view trees for the site connection and the device list from the account values handed
 * in, and runs the question that may come before disconnecting. RelaySettings draws one of two
 * layouts, chosen by isConnected; its Disconnect button starts the disconnecting coroutine, which
 * calls the disconnect callback only once the question allows it. DeviceListSettings works out a
 * badge for each other device and leaves the drawing to DeviceRow. The buttons' functions hold
 * copies of what they need, so they can run after the struct that built them is gone.
 */
#include "core/shell/RelaySettings.h"

#include "core/cards/Design.h"
#include "core/shell/RelaySettingsKit_p.h"
#include "core/view/View.h"

namespace merrowby {

using view::Color;
using view::TextStyle;
using view::View;
using namespace RelaySettingsKit;

QString RelaySettings::host(const QUrl& site)
{
    return site.host();
}

QUrl RelaySettings::devicesPage(const QUrl& site)
{
    QUrl page = Relay::appBase(site);
    // A base path of "/app" and one of "/app/" both end as "/app/devices", and an empty path
    // becomes "/devices".
    QString path = page.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    page.setPath(path + QStringLiteral("devices"));
    return page;
}

// The order of the buttons matters: disconnecting takes index 0, the first one, as consent.
ConnectionsAlert RelaySettings::disconnectAlert()
{
    // Disconnecting deletes this computer's end-to-end keys with the token: a paired computer
    // can't read its devices' sends again until one of them pairs it anew, so it asks first.
    return {QStringLiteral("Disconnect from the Merrowby site?"),
            QStringLiteral("This computer's end-to-end keys are deleted with the connection. To send and read "
                           "encrypted again after you connect, pair it again with a code from one of your paired "
                           "devices."),
            {QStringLiteral("Disconnect"), QStringLiteral("Cancel")},
            true};
}

// The parameters are taken by value because the coroutine is suspended while the question is open,
// and references to the caller's objects could dangle by the time it goes on.
QCoro::Task<void> RelaySettings::disconnecting(bool encrypted, SettingsAsk ask, std::function<void()> disconnect)
{
    // With no ask function the question is skipped and the connection is dropped at once, even on
    // an encrypted computer.
    if (encrypted && ask) {
        const std::optional<int> chosen = co_await ask(disconnectAlert(), CancelToken());
        // An empty optional also differs from 0, so closing the question unanswered keeps the
        // connection just as Cancel, index 1, does.
        if (chosen != 0)
            co_return;
    }
    if (disconnect)
        disconnect();
}

View RelaySettings::body() const
{
    // May be empty. The sentence for an unconnected computer then says "the site", while the
    // "Connected" row shows an empty value.
    const QString siteHost = host(relay.site);
    std::vector<View> rows;
    if (!relay.isConnected) {
        // "This computer": the sentence was written for another system's machine.
        rows.push_back(caption(QStringLiteral("Connect this computer to ")
                               + (siteHost.isEmpty() ? QStringLiteral("the site") : siteHost)
                               + QStringLiteral(" to give apps' inboxes public URLs: your server or shop pushes data "
                                                "to them from anywhere.")));
        if (relay.problem)
            rows.push_back(problemLine(*relay.problem));
        rows.push_back(
            row({view::spacer(),
                 view::button(QStringLiteral("Connect to Merrowby…"), connect).id(QStringLiteral("relay.connect"))}));
        // Both layouts carry the same id, so the section is found under one name whether connected
        // or not.
        return view::vstack(view::HAlign::Leading, 8, std::move(rows)).id(QStringLiteral("relaySettings"));
    }

    rows.push_back(labelled(QStringLiteral("Connected"), siteHost));
    if (relay.plan)
        rows.push_back(labelled(QStringLiteral("Plan"), relay.plan->line(locale, timeZone)));
    rows.push_back(labelled(QStringLiteral("Pushes arrive"), relay.realtime
                                                                 ? QStringLiteral("Live (WebSocket)")
                                                                 : QStringLiteral("Within a minute (polling)")));
    // A problem doesn't end the connected layout: the plan, the delivery line and the buttons stay
    // beside it.
    if (relay.problem)
        rows.push_back(problemLine(*relay.problem));
    const QUrl page = devicesPage(relay.site);
    const auto open = [open = openURL, page] {
        if (open)
            open(page);
    };
    // Captures copies of the members and not this. The returned task is dropped on purpose: a
    // QCoro task starts running at once and carries on to its end without its task object.
    const auto leave = [encrypted = relay.encrypted, ask = ask, disconnect = disconnect] {
        (void)disconnecting(encrypted, ask, disconnect);
    };
    rows.push_back(row(
        {view::button(QStringLiteral("Devices & Inboxes on the Site"), open).id(QStringLiteral("relay.devicesPage")),
         view::spacer(),
         view::button(QStringLiteral("Disconnect"), leave, view::ButtonRole::Destructive)
             .id(QStringLiteral("relay.disconnect"))}));
    return view::vstack(view::HAlign::Leading, 8, std::move(rows)).id(QStringLiteral("relaySettings"));
}

View DeviceRow::body() const
{
    std::vector<View> lines{view::text(device.name).lineLimit(1)};
    // The id is optional; without one the row has the name alone. It can be selected, so it can be
    // copied.
    if (device.id)
        lines.push_back(view::text(*device.id)
                            .font([] {
                                // The caption font is changed in a local copy, so only this line
                                // becomes monospaced.
                                view::Font font = Design::scaled(TextStyle::Caption);
                                font.monospaced = true;
                                return font;
                            }())
                            .foreground(Color::secondary())
                            .textSelection(true));
    std::vector<View> parts{
        view::symbol(device.symbol())
            .font(Design::scaled(TextStyle::Title3))
            .foreground(Color::secondary())
            .frame(view::Frame{.width = 26}),
        view::vstack(view::HAlign::Leading, 1, std::move(lines)),
        view::spacer(12),
    };
    // The badge's one colour serves twice: in full for the text and at 0.15 opacity for the
    // capsule behind it.
    if (badge)
        parts.push_back(view::text(badge->text)
                            .font(Design::scaled(TextStyle::Caption))
                            .fontWeight(view::Weight::medium)
                            .foreground(badge->colour)
                            .padding(view::EdgesHorizontal, 8)
                            .padding(view::EdgesVertical, 2)
                            .background(view::capsule().fill(badge->colour.opacity(0.15))));
    return view::hstack(view::VAlign::Center, 10, std::move(parts)).help(device.label());
}

std::optional<DeviceRow::Badge> DeviceListSettings::badge(const Relay::Device& device) const
{
    // e2e is tested for a value before its on flag is read. If this computer isn't paired itself,
    // no device gets a badge, not even "Not paired".
    if (!relay.e2e || !relay.e2e->on || !relay.encrypted || !device.id)
        return std::nullopt;
    if (E2ESync::notPaired(device, relay.e2e))
        return DeviceRow::Badge{QStringLiteral("Not paired"), Color::hue(view::Hue::Orange)};
    return DeviceRow::Badge{QStringLiteral("Paired"), Color::hue(view::Hue::Green)};
}

View DeviceListSettings::body() const
{
    std::vector<View> rows;
    // The waiting line needs both the own name and the other devices to be missing. If only the
    // name is missing, the other devices are listed without it.
    if (relay.deviceName)
        // "This computer": the badge was written for another system's machine.
        rows.push_back(DeviceRow{{*relay.deviceName, relay.deviceID},
                                 DeviceRow::Badge{QStringLiteral("This computer"), Color::accent()}}
                           .body());
    else if (relay.otherDevices.empty())
        rows.push_back(caption(QStringLiteral("Reading your devices from the site…")));
    for (std::size_t index = 0; index < relay.otherDevices.size(); ++index) {
        const Relay::Device& device = relay.otherDevices[index];
        // The id comes from the position, "device.0" for the first, because a device may have no
        // id of its own. It therefore names a place in the list, and can mean another device once
        // the list changes.
        rows.push_back(DeviceRow{device, badge(device)}.body().id(QStringLiteral("device.") + QString::number(index)));
    }
    if (addDevice)
        rows.push_back(addDevice());
    return view::vstack(view::HAlign::Leading, 8, std::move(rows)).id(QStringLiteral("deviceList"));
}

} // namespace merrowby
