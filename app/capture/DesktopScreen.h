#pragma once

// The desktop's screenshots and its readings of pictures, for the apps' steps.

#include "core/services/CaptureService.h"

namespace merrowby {

class DesktopScreen : public CaptureService {
public:
    QCoro::Task<QString> captureScreen(QString mode, QString folder) override;
    QCoro::Task<QString> readText(QString path) override;
    QCoro::Task<JSONValue> readCodes(QString path) override;
};

} // namespace merrowby
