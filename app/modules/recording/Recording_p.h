#pragma once

// The recording module's object: the screen recorder's pipelines (ScreenPipeline.cpp) and the
// camera's microphone (CameraMicrophone.cpp).

#include "app/modules/RecordingModule.h"

#include <gst/gst.h>

namespace merrowby {

class Recording : public RecordingModule {
public:
    bool hasElement(const QString& name) override;
    std::unique_ptr<ScreenPipeline> screen(const QString& description, const QString& file,
                                           const std::optional<QString>& microphone, bool masked,
                                           QString& failure) override;
    std::unique_ptr<CameraMicrophone> cameraMicrophone(const QString& file) override;
};

} // namespace merrowby
