#pragma once

// The capture windows over a QtMultimedia camera: the camera window of camera.take (a photo or a
// video, taken, reviewed and handed back only when the person presses Use) and the code scanner
// of scan.code (it ends by itself at the first wanted code). Both show the camera's live picture,
// read from the frames' own planes (VideoFrames). One window of each kind at a time; a second
// request fronts the open one and answers nothing at once (cancelled). Nothing is taken without
// the person's press. `CameraWindow.cpp` runs the camera, the recording and the review;
// `CameraWindowControls.cpp` lays out, draws and answers the window's buttons, picker and movie
// controls.
//
// The camera is the desktop's default (QMediaDevices, QCamera; the cards' rule,
// `ui::LiveCameras::device`); Linux gates neither camera nor microphone, so access counts as
// allowed. Presenting centres the window, closes the tray's popovers (`beforePresenting`) and
// activates it (`WindowFocus::activate`); finishing hands the keyboard back. The live picture is
// the capture session's QVideoSink frames, letterboxed on black.
//
// camera.take's window ("Take a Photo" / "Record a Video", 560 by 480): live, "Cancel" and "Take
// Photo" or "Record" (off until the camera is ready; Return presses it, Escape cancels);
// recording, a red dot with the time so far and "Stop" (stopped by itself at `maxSeconds`);
// review, the photo or the movie on its first picture with its controls along the picture's
// bottom edge (play and pause, the time, a bar to seek), "Retake" and "Use Photo" / "Use Video"
// (Return). With more than one camera a picker, 200 wide, sits left of the buttons while live:
// the camera's name, and a press pops up the list of cameras (the one shown marked) from which
// one is chosen by its id in a fresh list; Escape or a press elsewhere closes it.
//
// A photo is the live picture shown when Take Photo is pressed (the backend's QImageCapture reads
// its frame into an image on a streaming thread, whose graphics context that thread takes down
// as it ends, racing the program's own end). A movie goes through QMediaRecorder (the picture
// alone, H.264 in MP4) into a "camera-<UUID>.mp4" made 0600 with O_EXCL in a 0700 folder of this
// process, kept only once the muxer has written its index. The backend links the recording's
// branch to the running camera before that branch runs, and a frame meeting it stops the
// camera's source for good: a video's picture that flowed and then stands still for 1.5 s, live,
// recording or just retaken, is the camera made anew (the photo's and the scanner's are left
// alone: no branch joins them while they run, and a camera held in a query the backend never
// answers is one a new camera would wait on for ever), a recording holding nothing of the
// picture yet is made again into a new file, and a stop before the picture reached the file
// waits for it (at most 4.5 s). The window adds its branches before the camera and takes the
// camera out of the session before the rest. Record is off until the recorder has finished the
// previous file.
//
// When `sound` keeps it and an input is listed (else the server would record its output's
// monitor), `CameraSound` records the microphone beside the picture; once both files are whole,
// ffmpeg copies the two into a new movie (at most 60 s) with the sound placed where it was heard
// on the picture's time and cut at the picture's end (the picture starts at the moment the
// recorder first reports a length, less that length; the sound at its first sample's clock time:
// both on the monotonic clock). A microphone that gave nothing, didn't finish or didn't mix
// leaves the picture alone. Retake, Cancel, Escape or closing deletes every movie but the one
// handed over, which the step exports and deletes.
//
// A camera that fails, or gives no picture within 10 s of its start (one another program holds;
// a camera made anew too, which ends a recording: one made again holds nothing and goes with
// "The recording stopped", one with a picture is kept as far as it got), shows its name and
// " isn't available. Another app may be using it" in red, its capture off. The scanner ("Scan a
// Code", 560 by 460: the picture, "Hold the code up to the camera.", "Cancel" or Escape) reads a
// live frame at most five times a second with `CodeReading::find` and ends by itself at the
// first code of a wanted type (`CodeReading::first`); a camera that fails (or gives no picture
// within 10 s) ends it with "The camera isn't available. Another app may be using it".

#include "core/services/CaptureService.h"

#include <QCameraDevice>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRasterWindow>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QCamera;
class QMediaCaptureSession;
class QMediaPlayer;
class QMediaRecorder;
class QPainter;
class QProcess;
class QVideoFrame;
class QVideoSink;

namespace merrowby {

class CameraSound;

class CameraWindow : public QRasterWindow {
    Q_OBJECT
public:
    // How the window ended: a photo's bytes, a movie's path or a code; none of them when the
    // person gave up; `failure` when the scanner couldn't use the camera.
    struct Outcome {
        std::optional<QByteArray> photo;
        std::optional<QString> video;
        std::optional<JSONValue> code;
        QString failure;
    };

    enum class Phase { Live, Recording, Review };

    // The cameras this desktop offers, in its order; empty without one.
    static QList<QCameraDevice> cameras();
    // The desktop's default camera, else the first listed; none without a camera.
    static std::optional<QCameraDevice> defaultCamera();

    // The camera window for the request: the live picture, then a photo or a movie for review.
    // A movie is recorded into a new file made 0600 with O_EXCL in a 0700 folder of this process;
    // when `sound` keeps it, the microphone's sound is recorded beside it and mixed in once both
    // are whole, so a microphone that gives nothing leaves the picture alone.
    static QCoro::Task<Outcome> capture(CameraRequest request, QCameraDevice camera);
    // The scanner over `camera`: it ends by itself at the first code of a wanted type it reads,
    // looking at most five times a second, with {"type", "value"} in `code`.
    static QCoro::Task<Outcome> scan(QStringList types, QCameraDevice camera);

    // The private folder movies are recorded into.
    static QString movieFolder();

    // The window of each kind now open, if any.
    static CameraWindow* showingCamera();
    static CameraWindow* showingScanner();
    // Run before a camera or scanner window shows: the program closes its tray popovers.
    static inline std::function<void()> beforePresenting;
    // Brings an open window to the front without starting anything again.
    void front();

    // With `scanning`, the scanner for those code types.
    CameraWindow(CameraRequest request, const QCameraDevice& camera,
                 std::optional<QStringList> scanning = std::nullopt);
    ~CameraWindow() override;

    // The person's presses (each does nothing when its button isn't there or is disabled).
    void take();
    void record();
    void stop();
    void retake();
    void use();
    void cancel();
    void select(const QCameraDevice& camera);

    Phase phase() const { return m_phase; }
    bool isReady() const { return m_ready; }
    bool isRecording() const;
    // How much of the movie has been recorded so far, which the recording limit counts.
    qint64 recordedMs() const;
    QString error() const { return m_error; }
    // The buttons of the row, left to right, and whether each can be pressed.
    struct Button {
        QString label;
        bool enabled = true;
        QRect area;
    };
    QList<Button> buttons() const;
    // The camera picker's pop-up list while it is open, top to bottom: one entry per camera of
    // the list read when it opened, the selected one marked. Empty while it is closed.
    struct Choice {
        QByteArray id;
        QString name;
        bool selected = false;
        QRect area;
    };
    QList<Choice> cameraChoices() const;
    // The picker itself, left of the buttons while live with more than one camera; empty without.
    QRect pickerArea() const;
    // Opens the picker's list (a press on the picker), and picks one of its cameras by id from a
    // fresh list of cameras: one no longer listed selects nothing. Either way the list closes.
    void openPicker();
    void choose(const QByteArray& id);
    // The camera the window shows now.
    QCameraDevice camera() const { return m_device; }
    // The movie under review's inline controls along the picture's bottom edge: play and pause,
    // the time, a bar to seek. Empty areas without a movie under review.
    struct Controls {
        QRect bar;
        QRect button;
        QRect track;
    };
    Controls reviewControls() const;
    bool reviewPlaying() const;
    qint64 reviewPosition() const; // milliseconds
    qint64 reviewDuration() const;
    // Plays or pauses the movie under review (its button); at the end it plays from the start.
    void toggleReview();
    // Moves the movie under review to a fraction of its length (a press on its bar).
    void seekReview(double fraction);
    // The path of the movie under review; empty without one.
    QString moviePath() const { return m_movie; }
    // The live picture's latest frame as shown; null before the first.
    QImage lastFrame() const { return m_frame; }
    // The movie under review's picture as shown; null before its first.
    QImage reviewFrame() const { return m_review; }

Q_SIGNALS:
    void finished();
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    static QCoro::Task<Outcome> present(CameraWindow* window);
    void start();
    void attach(const QCameraDevice& camera);
    void press(const QString& label);
    void frameArrived(const QVideoFrame& frame);
    void begin();
    void remake();
    void stopNow();
    void recorderStopped();
    void settle();
    void startSound();
    void mix();
    void mixed(bool ok);
    void review();
    void dropSound();
    void dropRecording();
    void discard();
    void finish(Outcome outcome);
    void setPhase(Phase phase);
    // The camera shown can't be used: its sentence, or the scanner's end.
    void cameraFailed();
    QRect previewArea() const;
    // The picture in its rounded frame, with the movie under review's controls along its foot.
    void paintPicture(QPainter& painter, const QRect& preview) const;
    void paintReviewControls(QPainter& painter, const Controls& controls) const;

    CameraRequest m_request;
    std::optional<QStringList> m_scanning;
    QList<QCameraDevice> m_cameras;
    QCameraDevice m_device;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QMediaRecorder> m_recorder;
    std::unique_ptr<CameraSound> m_sound; // the microphone beside the picture
    std::unique_ptr<QProcess> m_mixing;   // the picture and its sound made one movie
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QVideoSink> m_playerSink;
    Phase m_phase = Phase::Live;
    bool m_ready = false;
    QString m_error;
    QImage m_frame;
    QImage m_review;
    std::optional<QByteArray> m_photo;
    QString m_recording;
    QString m_recordingError;
    QString m_stopping;
    QString m_mixed;
    QString m_movie;
    QElapsedTimer m_recordingSince;
    qint64 m_pictureSince = -1; // the movie's first picture, in ns on the monotonic clock
    QTimer m_limit;
    QTimer m_tick;
    QTimer m_settle;
    QTimer m_mixLimit;
    QTimer m_noPicture; // from a camera's start until its first picture
    QTimer m_stall;     // from the latest picture
    QTimer m_stopAnyway;
    bool m_stopAsked = false; // a stop waits for the picture to reach the file
    bool m_remaking = false;  // the recording is made again from the camera started anew
    int m_settleTries = 0;
    QElapsedTimer m_lastLook;
    bool m_discarding = false;
    QList<QCameraDevice> m_choices; // the picker's open list; empty while closed
    bool m_ended = false;
    Outcome m_outcome;
};

} // namespace merrowby
