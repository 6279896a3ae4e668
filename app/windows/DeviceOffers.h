#pragma once

// Offering an installed app to the user's other devices: from the card's ⋯ menu ("Add to My
// Other Devices…", which asks first) and from the ready panel's other-devices row. Each receiving
// device asks its own person before it adds the app. After an offer that reached a device, Sync
// to My Devices turns on here for an app that offers it, without another question, but only when
// the question the person answered said so. The relay client's part comes in as
// DeviceOffersRelay, filled by the launch. Main thread only.

#include "core/shell/ReadyView.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace merrowby {

class Library;
class RunningApp;
struct WindowContext;

// What offering asks of the relay client; an empty member answers as a relay that isn't there.
struct DeviceOffersRelay {
    std::function<bool()> isConnected;
    std::function<bool()> encrypted;
    std::function<QStringList()> otherDeviceNames;
    std::function<QCoro::Task<void>()> refreshOtherDevices;
    // Offers the single-JSON bundle; the number of devices it was offered to. Throws.
    std::function<QCoro::Task<std::int64_t>(QString app, QString name, QByteArray bundle)> offer;
};

namespace DeviceOffers {

// The app's name in the texts: its document's text "name", else its id.
QString displayName(const RunningApp& app);
// Whether Sync to My Devices would turn on after an offer: the app is installed and offers it.
bool syncs(const RunningApp& app);

// Sends the app's bundle to the other devices and logs "app.offered" with the count; when it
// reached at least one device and `consented` (the question said sync turns on), turns sync on
// for the library's current object of the app, asking nothing. The count of devices. Throws the
// failure of the export or of the offer, and then logs nothing.
QCoro::Task<std::int64_t> sendOffer(RunningApp& app, Library& library, DeviceOffersRelay relay, bool consented);

// The ⋯ menu's "Add to My Other Devices…": the other devices refreshed, the question, the send
// and its outcome in an alert.
QCoro::Task<void> offerToOtherDevices(RunningApp& app, Library& library, DeviceOffersRelay relay,
                                      const WindowContext& windows);

// Alerts of these operations, the program's own question panels.
QCoro::Task<void> notice(QString title, QString text, const WindowContext& windows);

} // namespace DeviceOffers

// The ready panel's row that sends a freshly installed app on (Ask, Sending, Sent or Failed): its
// step lives as long as the row, starting at Ask each time a panel is made.
class OtherDevicesRow : public QObject {
    Q_OBJECT

public:
    using Step = ReadyView::OtherDevices::Step;
    OtherDevicesRow(RunningApp& app, Library& library, DeviceOffersRelay relay, const WindowContext& windows,
                    QObject* parent = nullptr);

    // The row as it is drawn now: the question while it asks or sends, the outcome after.
    ReadyView::OtherDevices view();
    // The button: sends, then shows what came of it (and why it failed in an alert).
    void send();
    Step step() const { return m_step; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> sending(bool consented);

    QString m_id;
    QPointer<RunningApp> m_app;
    QPointer<Library> m_library;
    DeviceOffersRelay m_relay;
    const WindowContext& m_windows;
    Step m_step = Step::Ask;
    QString m_text;
    bool m_syncs = false; // what the question on screen said
};

} // namespace merrowby
