#pragma once

// The recording module's face: the in-process GStreamer pipelines of the screen recorder and of
// the microphone beside a camera recording. The program keeps what is recorded and when (the
// pipeline's description, the files, the limits, the notes); the module runs the pipelines, their
// probes and their clocks.

#include "app/modules/Module.h"

#include <QList>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace merrowby {

class RecordingModule : public Module {
public:
    static constexpr const char* module = "recording";
    static constexpr int version = 1;

    // A screen recording's pipeline, made but not yet playing. Its elements are found by name:
    // "screen" (the source, whose frames are masked), "first" (after the encoder: frames from the
    // start's moment to the stop's reach the file, the first of them a key frame), "sound" (the
    // sound kept on the same times), "sink", "microphone" and "desktop". Dropping it stops it.
    class ScreenPipeline {
    public:
        virtual ~ScreenPipeline() = default;
        // The rectangles blacked out of the source's frames from now on, in its own pixels.
        virtual void setMasks(QList<QRect> rects) = 0;
        // Starts the pipeline; its first frame opens the recording.
        virtual void play() = 0;
        // What the pipeline said since the last look, added to what it said before.
        struct News {
            bool firstFrame = false; // a frame came out of the encoder
            bool ended = false;      // the end of the stream reached the file
            std::optional<QString> error;
        };
        virtual News drain() = 0;
        // Frames and sound captured from now on are left out; with `end`, the end of the stream
        // goes in too.
        virtual void stopHere(bool end) = 0;
        // Stops the pipeline at once.
        virtual void halt() = 0;
        // For a process that ends: stops here, waits up to `milliseconds` for the file to be
        // finished and halts; true when it was.
        virtual bool finishNow(int milliseconds) = 0;
    };

    // The microphone beside a camera recording, into a new private file the caller made.
    class CameraMicrophone {
    public:
        // Stopped on a thread of its own once dropped: a source that gives nothing can hold its
        // pipeline's stop.
        virtual ~CameraMicrophone() = default;
        // Starts the server's default input; false when the pipeline can't be made or started.
        virtual bool start() = 0;
        // Ends the sound at this moment.
        virtual void stop() = 0;
        // The file is finished, or the recording failed.
        virtual bool isDone() const = 0;
        // The file is whole and holds sound.
        virtual bool heard() const = 0;
        // When the first sound in the file was captured, in nanoseconds on the monotonic clock;
        // -1 without any.
        virtual qint64 heardAt() const = 0;
    };

    // Whether GStreamer starts, and has the element factory called `name`.
    virtual bool hasElement(const QString& name) = 0;
    // The screen recording's pipeline of `description`, writing into `file`, with the microphone
    // given by its device name (the server's default without one); `masked` puts the masks on the
    // source's frames. None with the parser's reason in `failure`.
    virtual std::unique_ptr<ScreenPipeline> screen(const QString& description, const QString& file,
                                                   const std::optional<QString>& microphone, bool masked,
                                                   QString& failure) = 0;
    // The camera's microphone recording into `file`.
    virtual std::unique_ptr<CameraMicrophone> cameraMicrophone(const QString& file) = 0;
};

} // namespace merrowby
