#pragma once

// The program's screen recorder: one recording at a time across all apps, of a display, an area
// dragged on one, or one window, through an in-process GStreamer pipeline (ximagesrc, x264enc,
// the microphone or the desktop's own sound through pulsesrc into AAC, mp4mux) into a new MP4 of
// the app's recordings folder. It ends by the app's stop step, or by its time limit, a failing
// file writer, the tray's stop item, the library stopping the app or the program quitting,
// each of which keeps the result in the folder's note for the app's next stop step.
//
// Everything here belongs to the main thread.

#include "core/services/CaptureService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace merrowby {

class ScreenRecorder : public QObject {
    Q_OBJECT

public:
    // The one recorder of the process.
    static ScreenRecorder& shared();

    ScreenRecorder();
    // Finishes a live recording as the program quitting does.
    ~ScreenRecorder() override;

    // How long a start waits for the first frame to reach the file, and a finish for the file.
    static constexpr int startMilliseconds = 10000;
    static constexpr int finishMilliseconds = 10000;

    // What a pipeline records: the screen's rectangle in X root pixels, or one window.
    struct Source {
        QRect rect;                    // for a display or an area
        std::optional<quint32> window; // the window alone
        QSize size;                    // in pixels
    };
    // The encoders this desktop has, looked up once: none when a plug-in is missing.
    struct Encoders {
        std::optional<QString> video; // x264enc, or x265enc for HEVC
        std::optional<QString> audio; // avenc_aac, else voaacenc
    };
    static Encoders encoders(bool hevc);
    // The pipeline's description (every value in it comes from numbers and fixed names; the
    // file and the microphone are set on their elements afterwards).
    static QString description(const ScreenRecordRequest& request, const ScreenRecordFormat& format,
                               const Source& source, const Encoders& encoders);

    // App id to the start of its recording, while it records; at most one entry.
    const QHash<QString, QDateTime>& active() const { return m_active; }

    // True once the recording runs (its first frame reached the file); false when the person
    // cancelled the choice of what to record or a stop overtook the start.
    QCoro::Task<bool> start(QString app, ScreenRecordRequest request, QString folder);
    // The app's stop step: the live recording's result, else the note's, else a kept failure
    // (thrown once), else none.
    QCoro::Task<std::optional<JSONValue>> stopAndCollect(QString app, QString folder);
    // Finishes the app's live recording (any app's with none) and keeps its result in the note.
    QCoro::Task<void> stop(std::optional<QString> app, QString reason);
    // Ends the app's recording and deletes it, and its note with the file it names.
    QCoro::Task<void> cancel(QString app, std::optional<QString> folder);

    // The rectangles masked out of a display's frames: the program's own windows but the camera
    // bubbles. Read on the main thread when a recording starts and a few times a second.
    using Masks = std::function<QList<QRect>()>;
    void setMasks(Masks masks) { m_masks = std::move(masks); }
    // The frames, in device pixels, of the program's visible top-level windows but those whose
    // window number is in `recorded` (the camera bubbles, which a recording shows).
    static QList<QRect> ownWindows(const std::set<quint32>& recorded);

Q_SIGNALS:
    // `active` changed.
    void changed();

private:
    struct Live;
    QCoro::Task<std::optional<JSONValue>> finish(std::shared_ptr<Live> live);
    void finishNow(Live& live, const QString& reason);
    void setActive(const QString& app, std::optional<QDateTime> started);
    void refreshMasks();

    std::shared_ptr<Live> m_live;
    std::optional<QString> m_starting;
    std::map<QString, std::shared_ptr<class Gate>> m_finishing; // app id to its finish, opened when done
    QHash<QString, QString> m_failures;
    QHash<QString, QDateTime> m_active;
    Masks m_masks;
};

} // namespace merrowby
