#pragma once

// The tray's recording item: core/shell's RecordingIndicator over the program's microphone
// recordings and its screen recorder, shown as a StatusNotifierItem of its own while anything
// records. Its menu stops a screen recording (kept, "menu") or a microphone recording.
// The launch makes it beside Tray. Main thread only.

#include "core/base/Observers.h"
#include "core/shell/RecordingIndicator.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class Recordings;
class ScreenRecorder;
class StatusNotifierItem;

class RecordingTray : public RecordingSources, public TrayHost {
public:
    // `nameOf` names an installed app; none when it isn't installed.
    RecordingTray(Recordings& microphone, ScreenRecorder& screen,
                  std::function<std::optional<QString>(const QString&)> nameOf);
    ~RecordingTray() override;

    RecordingMap microphone() const override;
    RecordingMap screen() const override;
    Subscription subscribe(std::function<void()> changed) override;
    void stopScreen(const QString& app, const QString& reason) override;
    void cancelMicrophone(const QString& app) override;

    void show(const TrayItem& item) override;
    void remove() override;

    const RecordingIndicator& indicator() const { return m_indicator; }
    // The item while it shows.
    StatusNotifierItem* item() const { return m_item.get(); }

private:
    Recordings& m_microphone;
    ScreenRecorder& m_screen;
    Observers<> m_changed;
    QMetaObject::Connection m_microphoneChanged;
    QMetaObject::Connection m_screenChanged;
    std::unique_ptr<StatusNotifierItem> m_item;
    RecordingIndicator m_indicator;
};

} // namespace merrowby
