#pragma once

// The desktop's screenshots and its readings of pictures, for the apps' steps.

#include "app/capture/PickedArea.h"
#include "core/services/CaptureService.h"

#include <memory>
#include <optional>

namespace merrowby {

// One per app, so a recording started by one run is stopped by another; the recording itself
// is the program's one ScreenRecorder's.
class DesktopScreen : public CaptureService {
public:
    // Without a recordings folder, the app can't record the screen. Regions and areas are picked
    // with `pick`; none: nothing can be picked.
    explicit DesktopScreen(QString app = QString(), std::optional<QString> recordings = std::nullopt,
                           AreaPick pick = {});
    ~DesktopScreen() override;

    QCoro::Task<QString> captureScreen(QString mode, QString folder) override;
    QCoro::Task<QString> readText(QString path) override;
    QCoro::Task<JSONValue> readCodes(QString path) override;
    QCoro::Task<bool> startScreenRecording(ScreenRecordRequest request) override;
    QCoro::Task<std::optional<JSONValue>> stopScreenRecording() override;

private:
    QString m_app;
    std::optional<QString> m_recordings;
    AreaPick m_pick;
};

} // namespace merrowby
