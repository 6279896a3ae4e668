#include "app/capture/ScreenRecorder.h"

#include "core/async/ActionErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QUuid>

#include <QCoroProcess>

#include <cmath>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace {

const QString pipeline = QStringLiteral("/usr/bin/gst-launch-1.0");
constexpr int stopMs = 10000;

[[noreturn]] void refuse(const QString& what)
{
    throw ActionFailure(what + QStringLiteral(" isn't available here"));
}

// The size in pixels of the window with the X id, read with xwininfo; none when it doesn't read.
std::optional<QSize> windowSize(quint32 window)
{
    QProcess info;
    info.start(QStringLiteral("/usr/bin/xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    if (!info.waitForFinished(5000) || info.exitCode() != 0)
        return std::nullopt;
    int width = 0, height = 0;
    for (const QByteArray& line : info.readAllStandardOutput().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("Width:"))
            width = trimmed.mid(6).trimmed().toInt();
        else if (trimmed.startsWith("Height:"))
            height = trimmed.mid(7).trimmed().toInt();
    }
    if (width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(width, height);
}

std::optional<QSize> screenSize()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !QGuiApplication::primaryScreen())
        return std::nullopt;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen->virtualGeometry().size() * screen->devicePixelRatio();
}

QString privateFile(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw ActionFailure(QStringLiteral("Couldn't make the folder for recordings"));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    const QString file =
        QDir(folder).filePath(QStringLiteral("screen-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                              + QStringLiteral(".mp4"));
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ActionFailure(QStringLiteral("Couldn't make the recording's file"));
    ::close(fd);
    return file;
}

} // namespace

ScreenRecorder::ScreenRecorder(QString folder) : m_folder(std::move(folder))
{
    m_limit.setSingleShot(true);
    // A recording that reaches its limit is stopped and kept for the next stop step.
    connect(&m_limit, &QTimer::timeout, this, [this] {
        [](ScreenRecorder* self) -> QCoro::Task<void> {
            const JSONValue value = co_await self->finish();
            ScreenRecordNote::keep(value, QStringLiteral("limit"), self->m_folder);
        }(this);
    });
}

// Only the program quitting ends the recorder (each app keeps its own for the program's life):
// the recording is finished and waits in the note for the app's next stop step.
ScreenRecorder::~ScreenRecorder()
{
    if (!m_process)
        return;
    m_limit.stop();
    const double seconds = elapsedSeconds();
    if (m_process->state() != QProcess::NotRunning) {
        ::kill(pid_t(m_process->processId()), SIGINT);
        if (!m_process->waitForFinished(stopMs))
            m_process->kill();
        m_process->waitForFinished(stopMs);
    }
    const bool clean = m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    delete m_process;
    if (clean && QFileInfo(m_file).size() > 0)
        ScreenRecordNote::keep(value(seconds), QStringLiteral("quit"), m_folder);
    else
        QFile::remove(m_file);
}

double ScreenRecorder::elapsedSeconds() const
{
    return std::round(double(m_elapsed.elapsed()) / 100) / 10;
}

JSONValue ScreenRecorder::value(double seconds) const
{
    return JSONValue{{QStringLiteral("path"), m_file},
                     {QStringLiteral("seconds"), seconds},
                     {QStringLiteral("size"), double(QFileInfo(m_file).size())}};
}

QStringList ScreenRecorder::arguments(const ScreenRecordRequest& request, const ScreenRecordFormat& format,
                                      const QString& file)
{
    QStringList args{QStringLiteral("-e"), QStringLiteral("-q"), QStringLiteral("ximagesrc"),
                     QStringLiteral("use-damage=false"),
                     request.cursor ? QStringLiteral("show-pointer=true") : QStringLiteral("show-pointer=false")};
    if (const std::optional<quint32> window = request.windowID())
        args << QStringLiteral("xid=") + QString::number(*window);
    const QString size = QStringLiteral("video/x-raw,width=%1,height=%2,format=I420,framerate=%3/1")
                             .arg(format.width)
                             .arg(format.height)
                             .arg(format.fps);
    args << QStringLiteral("!") << QStringLiteral("videorate") << QStringLiteral("!") << QStringLiteral("videoconvert")
         << QStringLiteral("!") << QStringLiteral("videoscale") << QStringLiteral("!") << size << QStringLiteral("!")
         << QStringLiteral("x264enc") << QStringLiteral("speed-preset=veryfast") << QStringLiteral("!")
         << QStringLiteral("h264parse") << QStringLiteral("!") << QStringLiteral("mp4mux") << QStringLiteral("!")
         << QStringLiteral("filesink") << QStringLiteral("location=") + file;
    return args;
}

QCoro::Task<bool> ScreenRecorder::start(ScreenRecordRequest request)
{
    if (m_process)
        throw ActionFailure(QStringLiteral("A screen recording is already running"));
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        refuse(QStringLiteral("Screen recording"));
    if (request.target == QLatin1String("area"))
        refuse(QStringLiteral("Recording a dragged area"));
    if (request.sound || request.systemAudio)
        refuse(QStringLiteral("Recording sound with the screen"));
    std::optional<QSize> source = request.windowID() ? windowSize(*request.windowID()) : screenSize();
    if (!source)
        throw ActionFailure(request.windowID() ? QStringLiteral("That window isn't on the screen")
                                               : QStringLiteral("No screen to record"));
    const ScreenRecordFormat format = ScreenRecordFormat::of(source->width(), source->height(), request.high);

    // A new recording drops the note of an old one; its file stays.
    ScreenRecordNote::forget(m_folder, false);
    m_file = privateFile(m_folder);
    auto* process = new QProcess(this);
    QProcessEnvironment env;
    for (const char* name : {"DISPLAY", "XAUTHORITY", "HOME", "XDG_RUNTIME_DIR"})
        if (const QByteArray value = qgetenv(name); !value.isEmpty())
            env.insert(QString::fromLatin1(name), QString::fromLocal8Bit(value));
    process->setProcessEnvironment(env);
    process->start(pipeline, arguments(request, format, m_file));
    if (!process->waitForStarted(5000)) {
        delete process;
        QFile::remove(m_file);
        refuse(QStringLiteral("Screen recording"));
    }
    m_process = process;
    m_elapsed.start();
    m_limit.start(int(request.maxSeconds * 1000));
    co_return true;
}

QCoro::Task<JSONValue> ScreenRecorder::finish()
{
    m_limit.stop();
    QProcess* process = m_process;
    m_process = nullptr;
    const double seconds = elapsedSeconds();
    if (process->state() != QProcess::NotRunning) {
        ::kill(pid_t(process->processId()), SIGINT);
        co_await qCoro(process).waitForFinished(stopMs);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            co_await qCoro(process).waitForFinished(stopMs);
        }
    }
    const bool clean = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    const QString tail = QString::fromLocal8Bit(process->readAllStandardError()).trimmed().right(300);
    process->deleteLater();
    if (!clean || QFileInfo(m_file).size() == 0) {
        QFile::remove(m_file);
        throw ActionFailure(QStringLiteral("The screen recording failed") + (tail.isEmpty() ? QString() : ": " + tail));
    }
    co_return value(seconds);
}

QCoro::Task<std::optional<JSONValue>> ScreenRecorder::stop()
{
    if (m_process)
        co_return co_await finish();
    co_return ScreenRecordNote::take(m_folder);
}

} // namespace merrowby
