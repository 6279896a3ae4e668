#pragma once

// The camera window: the desktop camera, on, with the person's own buttons. A photo
// window takes one picture ("Take photo", Return or Space) or gives up ("Cancel", Escape, or
// closing the window); a video window records ("Record"), stops ("Stop") or gives up, and stops
// by itself at the request's longest length. Nothing is taken without the person's press.

#include "core/services/CaptureService.h"

#include <QCameraDevice>
#include <QImage>
#include <QMediaRecorder>
#include <QPointer>
#include <QRasterWindow>
#include <QTimer>

#include <QCoroTask>

#include <memory>
#include <optional>

class QAudioInput;
class QCamera;
class QImageCapture;
class QMediaCaptureSession;

namespace merrowby {

class CameraWindow : public QRasterWindow {
    Q_OBJECT
public:
    // How the window ended: a photo's bytes or a video's path; neither when the person gave up;
    // `failure` when the camera failed.
    struct Outcome {
        std::optional<QByteArray> photo;
        std::optional<QString> video;
        std::optional<JSONValue> code;
        QString failure;

        static Outcome failed(QString why)
        {
            Outcome out;
            out.failure = std::move(why);
            return out;
        }
    };

    // The camera the request asks for: the front or back one when the desktop says which is
    // which, else the desktop's default. None when there is no camera.
    static std::optional<QCameraDevice> pick(const CameraRequest& request);

    // Shows the window over `camera` and answers when it ends. A video goes into a new private
    // file of a private folder of this process.
    static QCoro::Task<Outcome> run(CameraRequest request, QCameraDevice camera);

    // Shows the scanner over `camera`: it ends by itself at the first code of a wanted type it
    // reads, looking at most five times a second, with {"type", "value"} in `code`.
    static QCoro::Task<Outcome> scan(QStringList types, QCameraDevice camera);

    // The window now showing, if any (one at a time).
    static CameraWindow* showing();

    // With `scanning`, the scanner for those code types.
    CameraWindow(CameraRequest request, const QCameraDevice& camera,
                 std::optional<QStringList> scanning = std::nullopt);
    ~CameraWindow() override;

    // The person's presses.
    void take();
    void record();
    void stop();
    void cancel();

    bool isRecording() const;

Q_SIGNALS:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Button {
        QString label;
        QRect area;
    };
    QList<Button> buttons() const;
    void press(const QString& label);
    void finish(Outcome outcome);
    static QCoro::Task<Outcome> shown(CameraWindow* window);

    CameraRequest request;
    std::unique_ptr<QCamera> camera;
    std::unique_ptr<QMediaCaptureSession> session;
    std::unique_ptr<QImageCapture> imageCapture;
    std::unique_ptr<QMediaRecorder> recorder;
    std::unique_ptr<QAudioInput> audioInput;
    QString videoPath;
    QTimer limit;
    std::optional<QStringList> scanning;
    QTimer look;
    bool takeWhenReady = false;
    bool ended = false;
    Outcome outcome;
};

} // namespace merrowby
