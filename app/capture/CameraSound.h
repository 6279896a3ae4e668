#pragma once

// The microphone beside a camera recording: the sound server's default input through an
// in-process GStreamer pipeline of its own (pulsesrc into AAC, avenc_aac else voaacenc, in an
// MP4 file) on a monotonic system clock, keeping what was captured from its start to its stop,
// so the picture's recording never waits on it: in QtMultimedia's session a source that gives
// nothing holds the muxer back, and one whose first data meets its branch still flushing gives
// nothing for good and leaves a sound track without samples, whose index no reader takes. A
// source that gives nothing, or gives out, leaves the picture as it is; what it did give is
// placed on the picture's time by when its first sound was heard (`heardAt`), and the camera
// window mixes the two once both files are whole. The end goes in past the source (a source
// that gives nothing holds its lock).
//
// The pipeline is the recording module's (app/modules/RecordingModule.h), opened at the first
// start; without the module the start fails, which leaves the picture alone as a silent
// microphone does, and a warning says so once (under merrowby.capture). The object belongs to the main thread; its
// pipeline is stopped on a thread of its own once the object goes.

#include "app/modules/RecordingModule.h"

#include <QString>

#include <memory>

namespace merrowby {

class CameraSound {
public:
    // Records into `path`, a new private file the caller made and removes.
    explicit CameraSound(QString path);
    ~CameraSound();

    // Starts the microphone; the picture's recording starts right after, and sound captured
    // before that moment is left out. False when the pipeline can't be made or started.
    bool start();
    // Ends the sound at this moment: what was captured later is left out.
    void stop();

    // The file is finished, or the recording failed.
    bool isDone() const { return !m_microphone || m_microphone->isDone(); }
    // The file is whole and holds sound.
    bool heard() const { return m_microphone && m_microphone->heard(); }
    // When the first sound in the file was captured, in nanoseconds on the monotonic clock
    // (CLOCK_MONOTONIC, which QElapsedTimer and QDeadlineTimer read too); -1 without any.
    qint64 heardAt() const { return m_microphone ? m_microphone->heardAt() : -1; }

    QString path() const { return m_path; }

private:
    QString m_path;
    std::unique_ptr<RecordingModule::CameraMicrophone> m_microphone;
};

} // namespace merrowby
