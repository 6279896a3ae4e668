#pragma once

// The cameras that cards show live: one QtMultimedia capture session per camera however many
// pictures show it, made and started by the first picture that asks and stopped when the last
// one lets go (the next to ask starts a new one); and the camera a card's name finds.
//
//   LiveCamera* camera = LiveCameras::acquire(*LiveCameras::device(QStringLiteral("desk")));
//   connect(camera, &LiveCamera::frameChanged, ...);   // camera->frame()
//   LiveCameras::release(camera);
//
// Main thread only.

#include <QCameraDevice>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class QCamera;
class QMediaCaptureSession;
class QVideoFrame;
class QVideoSink;

namespace merrowby {

namespace ui {

// One camera's session, shared by the pictures that hold it.
class LiveCamera : public QObject {
    Q_OBJECT
public:
    // Starting until the camera's first picture comes; a session that fails to start (no
    // picture within firstFrameMs), or stops running, is Failed and is no longer handed out.
    enum class State { Starting, Running, Failed };
    static constexpr int firstFrameMs = 10000;

    explicit LiveCamera(const QCameraDevice& device);
    ~LiveCamera() override;

    QString id() const { return m_id; }
    // The camera's own name, as the desktop gives it.
    QString description() const { return m_description; }
    State state() const { return m_state; }
    // The latest frame as a picture; null before the first.
    QImage frame() const { return m_frame; }
    int users() const { return m_users; }

Q_SIGNALS:
    void stateChanged();
    void frameChanged();

private:
    friend struct LiveCamerasAccess;
    void setState(State state);
    void frameArrived(const QVideoFrame& frame);

    QString m_id;
    QString m_description;
    State m_state = State::Starting;
    QImage m_frame;
    int m_users = 0;
    QTimer m_firstFrame;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QCamera> m_camera;
};

namespace LiveCameras {

// Which of `names` (the cameras' own names, in the desktop's order) a card's camera name asks
// for, compared in lower case: the empty name, "front" and "back" give `preferred` (the
// desktop's default camera), else the first; any other name the first camera called exactly
// that, else the first whose name holds it. -1: none.
int pick(const QString& name, const QStringList& names, int preferred);
// The desktop's camera for a card's camera name, by `pick`; none when it has no such camera.
std::optional<QCameraDevice> device(const QString& name);

// One more use of the camera's session, made and started when it has none; never null. A
// session that is still Starting tells its users through stateChanged.
LiveCamera* acquire(const QCameraDevice& device);
// Gives back one use: the last use stops the session and drops it. A failed session, already
// dropped, needs none.
void release(LiveCamera* camera);
// How many pictures hold the camera's session now; 0 without a session.
int users(const QString& id);
// How many sessions run or start now.
int sessions();

} // namespace LiveCameras

} // namespace ui
} // namespace merrowby
