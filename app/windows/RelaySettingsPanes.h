#pragma once

// The relay client as the General settings show it: core/shell's site, devices and encryption
// sections over the one client, their questions in the program's question panel, the pairing
// code's copy on the clipboard marked concealed (app/clipboard's ConcealedCopy; taken off when
// the code stops working),
// and a redraw on every change of the client or of the sections' own state. Holds the client
// weakly: once it is gone the sections show the not-connected layout.
//
// The sections' view state starts afresh after each disconnect. `settingsSections` hands them
// to the Settings window's General pane, made with the pane: their state starts afresh each time
// the tab is shown, and a code being shown goes when the pane does.

#include "app/windows/SettingsPanes.h"
#include "core/base/Observers.h"
#include "core/shell/EncryptionSettings.h"
#include "core/shell/RelaySettings.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>

namespace merrowby {

class Appearance;
class RelayClient;

class RelaySettingsPanes : public QObject {
public:
    struct Hooks {
        SettingsAsk ask{};                          // none: the program's question panel
        std::function<void()> bringToFront{};       // raises the window that shows the sections
        std::function<void(const QUrl&)> openURL{}; // none: the desktop's opener
        Appearance* appearance = nullptr;           // the question panel's look
    };

    RelaySettingsPanes(RelayClient& client, Hooks hooks, QObject* parent = nullptr);
    ~RelaySettingsPanes() override;

    // What the sections read of the client now.
    static RelayAccount account(const RelayClient* client);

    bool connected() const;
    view::View site() const;
    view::View devices() const;
    view::View encryption() const;
    // The pane went out of view (another tab, the window closed): a code being shown goes.
    void disappeared();
    Subscription observe(std::function<void()> changed) { return m_observers.add(std::move(changed)); }
    EncryptionServices services() const;
    const std::shared_ptr<EncryptionSettings>& encryptionModel() const { return m_encryption; }
    const std::shared_ptr<AddDeviceView>& addDeviceModel() const { return m_addDevice; }

private:
    void makeModels();
    void changed() { m_observers.notify(); }

    QPointer<RelayClient> m_client;
    Hooks m_hooks;
    std::shared_ptr<EncryptionSettings> m_encryption;
    std::shared_ptr<AddDeviceView> m_addDevice;
    Subscription m_encryptionWatch;
    Subscription m_addDeviceWatch;
    Observers<> m_observers;
    bool m_wasConnected = false;
};

// The General pane's relay sections over the client: "Merrowby site", then while connected "Your
// devices" and "End-to-end encryption"; every change redraws the pane.
std::unique_ptr<SettingsWindow::RelaySections> settingsSections(RelayClient& client,
                                                                SettingsWindow::PaneContext& context);

} // namespace merrowby
