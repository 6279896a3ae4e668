#pragma once

// The program's screen recorder: one recording at a time across all apps ("Already recording
// the screen. Run screen.record.stop first", "Another card is recording the screen"), handed each
// app's id and recordings folder by its `DesktopScreen`. An in-process GStreamer pipeline:
// ximagesrc of a display ("display" the main one, "display:<n>" the n-th screen counted from 1),
// of an area the person picks ("area"; "pick", the desktop having no system picker, is an area
// dragged or a window clicked), or of one window by its X id; videoscale to
// `ScreenRecordFormat`, x264enc, the microphone ("sound") and the desktop's own sound (the
// default output's monitor) through pulsesrc into AAC (avenc_aac, else voaacenc), mp4mux in
// fragments of a second into a "screen-<uuid>.mp4" made 0600 with O_EXCL in the 0700 folder.
//
// The start answers once the first frame came out of the encoder (at most 10 s, else "Couldn't
// start recording the screen: …"); frames and sound captured before that, and after the stop,
// are left out, so the file is as long as the recording. The program's own windows are blacked
// out of a display's frames (`setMasks`, read four times a second; camera-bubble pop-outs stay
// in). A missing encoder or source plug-in is "Couldn't start recording the screen: " and what
// to install. It ends by the app's stop step (its result: the file's value, "seconds", "at",
// "width", "height"), or with a reason kept in `ScreenRecordNote`'s note for the next stop step:
// "limit" (its time limit, or a file that can't be written, such as on a full disk: the next
// stop gives the note and then, once, "The screen recording stopped: …"), "menu" (the tray's
// item), "off" (the library stopped the app), "quit" (the launch stops it before the program
// ends; the destructor finishes it too). `cancel` deletes the recording and its note. Needs an X
// display. The pipeline runs in the recording module (app/modules/RecordingModule.h), opened at
// the first start; without it a start fails with "Couldn't start recording the screen: screen
// recording isn't installed" before anyone is asked to pick an area or a window.
//
// Everything here belongs to the main thread.

#include "app/capture/PickedArea.h"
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

class RecordingModule;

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
    // cancelled the choice of what to record or a stop overtook the start. An area, or a pick,
    // is chosen with `pick` (none: nothing can be picked, as when the person cancels).
    QCoro::Task<bool> start(QString app, ScreenRecordRequest request, QString folder, AreaPick pick = {});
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
    // The steps of a start: the refusals while another recording runs or without a display; the
    // start's end however it went, so another may begin; the file and the pipeline made; the
    // pipeline played until its first frame reached the file (false when a stop overtook it);
    // and the recording begun with its limit and its masks.
    void refuseStart(const QString& app) const;
    void startEnded(const QString& app);
    std::shared_ptr<Live> launch(RecordingModule& recording, const QString& app, const ScreenRecordRequest& request,
                                 const QString& folder, const Source& source, const ScreenRecordFormat& format,
                                 const Encoders& found);
    QCoro::Task<bool> playToFirstFrame(QString app, std::shared_ptr<Live> live);
    void begin(const QString& app, const ScreenRecordRequest& request, const QString& folder,
               const std::shared_ptr<Live>& live);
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
