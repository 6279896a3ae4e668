#include "ui/view/LiveCameras.h"

#include "ui/view/VideoFrames.h"

#include <QCamera>
#include <QHash>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace merrowby {

namespace ui {

namespace {

// The sessions by camera id; a failed one leaves at once, so the next ask starts afresh.
QHash<QString, QPointer<LiveCamera>>& running()
{
    static QHash<QString, QPointer<LiveCamera>> sessions;
    return sessions;
}

void drop(LiveCamera* camera)
{
    auto& sessions = running();
    const auto it = sessions.find(camera->id());
    if (it != sessions.end() && it.value() == camera)
        sessions.erase(it);
}

} // namespace

LiveCamera::LiveCamera(const QCameraDevice& device)
    : m_id(QString::fromUtf8(device.id())),
      m_description(device.description()),
      m_session(std::make_unique<QMediaCaptureSession>()),
      m_sink(std::make_unique<QVideoSink>()),
      m_camera(std::make_unique<QCamera>(device))
{
    // The picture's sink before the camera: the capture backend links the sink a camera's session
    // has as it adds the camera, before the camera runs, but swaps in a sink set later while
    // frames flow, and a frame that meets the new sink before it runs stops the camera's source
    // for good.
    m_session->setVideoSink(m_sink.get());
    m_session->setCamera(m_camera.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &LiveCamera::frameArrived);
    connect(m_camera.get(), &QCamera::errorOccurred, this, [this] { setState(State::Failed); });
    // The camera reads as active as soon as it is asked to start, even when its source can't be
    // opened (another program holds it): it runs once its first picture comes, and one that
    // gives none in time didn't start.
    m_firstFrame.setSingleShot(true);
    m_firstFrame.setInterval(firstFrameMs);
    connect(&m_firstFrame, &QTimer::timeout, this, [this] {
        if (m_state == State::Starting)
            setState(State::Failed);
    });
    m_firstFrame.start();
    m_camera->start();
}

LiveCamera::~LiveCamera()
{
    // The media objects notify as they stop and die, after this object's own members have gone.
    m_sink->disconnect(this);
    m_camera->disconnect(this);
    m_camera->stop();
}

void LiveCamera::setState(State state)
{
    if (m_state == state || m_state == State::Failed)
        return;
    m_state = state;
    if (state == State::Failed) {
        drop(this);
        m_camera->stop();
    }
    Q_EMIT stateChanged();
    if (state == State::Failed)
        deleteLater();
}

void LiveCamera::frameArrived(const QVideoFrame& frame)
{
    if (m_state == State::Failed)
        return;
    const QImage image = VideoFrames::image(frame);
    if (image.isNull())
        return;
    m_frame = image;
    if (m_state == State::Starting) {
        m_firstFrame.stop();
        setState(State::Running);
    }
    Q_EMIT frameChanged();
}

struct LiveCamerasAccess {
    static int& users(LiveCamera& camera) { return camera.m_users; }
    static void stop(LiveCamera& camera) { camera.m_camera->stop(); }
};

namespace LiveCameras {

int pick(const QString& name, const QStringList& names, int preferred)
{
    const QString wanted = name.toLower();
    if (wanted.isEmpty() || wanted == QStringLiteral("front") || wanted == QStringLiteral("back")) {
        if (preferred >= 0 && preferred < names.size())
            return preferred;
        return names.isEmpty() ? -1 : 0;
    }
    for (int i = 0; i < names.size(); ++i)
        if (names[i].toLower() == wanted)
            return i;
    for (int i = 0; i < names.size(); ++i)
        if (names[i].toLower().contains(wanted))
            return i;
    return -1;
}

std::optional<QCameraDevice> device(const QString& name)
{
    const QList<QCameraDevice> listed = QMediaDevices::videoInputs();
    const QCameraDevice preferred = QMediaDevices::defaultVideoInput();
    const QString wanted = name.toLower();
    // The desktop's default camera, even one its list leaves out.
    if (!preferred.isNull() && !listed.contains(preferred)
        && (wanted.isEmpty() || wanted == QStringLiteral("front") || wanted == QStringLiteral("back")))
        return preferred;
    QStringList names;
    for (const QCameraDevice& camera : listed)
        names << camera.description();
    const int found = pick(name, names, int(listed.indexOf(preferred)));
    if (found < 0)
        return std::nullopt;
    return listed[found];
}

LiveCamera* acquire(const QCameraDevice& device)
{
    auto& sessions = running();
    const QString id = QString::fromUtf8(device.id());
    QPointer<LiveCamera>& held = sessions[id];
    // A camera that failed as it was made is not handed out again.
    if (!held || held->state() == LiveCamera::State::Failed)
        held = new LiveCamera(device);
    LiveCamera* camera = held.data();
    ++LiveCamerasAccess::users(*camera);
    return camera;
}

void release(LiveCamera* camera)
{
    if (!camera)
        return;
    const auto it = running().find(camera->id());
    if (it == running().end() || it.value() != camera)
        return;
    if (--LiveCamerasAccess::users(*camera) > 0)
        return;
    running().erase(it);
    LiveCamerasAccess::stop(*camera);
    camera->deleteLater();
}

int users(const QString& id)
{
    const QPointer<LiveCamera> camera = running().value(id);
    return camera ? camera->users() : 0;
}

int sessions()
{
    int count = 0;
    for (const QPointer<LiveCamera>& camera : running())
        count += camera ? 1 : 0;
    return count;
}

} // namespace LiveCameras

} // namespace ui
} // namespace merrowby
