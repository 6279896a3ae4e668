#include "app/capture/ScreenCapture.h"

#include "core/process/ProcessRunner.h"
#include "core/store/FileOps.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>
#include <QUuid>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace ScreenCapture {

namespace {

const QLatin1String toolName("scrot");
constexpr int overlayGoneMs = 250;

// The one file the tool writes into: made here, empty and private, so the tool never picks
// the name or the permissions.
void createPrivately(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw CapabilityFailure(QStringLiteral("Couldn't make the screenshot file"));
    ::close(fd);
}

void makeFolder(const QString& folder)
{
    if (!QDir().mkpath(folder))
        throw CapabilityFailure(QStringLiteral("Couldn't make the folder for screenshots"));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}

// The display the tool draws from, and nothing else of ours.
QMap<QString, QString> toolEnvironment()
{
    QMap<QString, QString> env;
    for (const char* name : {"DISPLAY", "XAUTHORITY"})
        if (const QByteArray value = qgetenv(name); !value.isEmpty())
            env.insert(QString::fromLatin1(name), QString::fromLocal8Bit(value));
    return env;
}

} // namespace

const QString& executable()
{
    static const QString path = QStringLiteral("/usr/bin/scrot");
    return path;
}

std::optional<QStringList> modeArguments(const QString& mode)
{
    // region: the rectangle the person dragged on the area picker (the tool's own selection
    // tells no position, so it couldn't be checked against the screens); window: they click
    // one, frame included; screen: everything, at once. (Freezing the screen would grab the
    // whole display server.)
    if (mode == QLatin1String("region"))
        return QStringList{QStringLiteral("--autoselect")};
    if (mode == QLatin1String("window"))
        return QStringList{QStringLiteral("--select"), QStringLiteral("--border")};
    if (mode == QLatin1String("screen"))
        return QStringList();
    return std::nullopt;
}

QStringList arguments(const QString& mode, const QString& file, const QRect& area)
{
    QStringList args = modeArguments(mode).value_or(QStringList());
    if (mode == QLatin1String("region"))
        args << QStringLiteral("%1,%2,%3,%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    args << QStringLiteral("--silent") << QStringLiteral("--overwrite") << file;
    return args;
}

std::optional<QRect> onScreens(const QRect& area, const QList<QRect>& screens)
{
    std::optional<QRect> best;
    for (const QRect& screen : screens) {
        const QRect shown = area.intersected(screen);
        if (!shown.isEmpty()
            && (!best || qint64(shown.width()) * shown.height() > qint64(best->width()) * best->height()))
            best = shown;
    }
    return best;
}

namespace {

QList<QRect> screenRects()
{
    QList<QRect> rects;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (const QScreen* screen : QGuiApplication::screens())
            rects << screen->geometry();
    return rects;
}

QCoro::Task<QString> run(QString mode, QString folder, QRect area)
{
    makeFolder(folder);
    const QString file =
        QDir(folder).filePath(QStringLiteral("capture-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                              + QStringLiteral(".png"));
    createPrivately(file);
    ProcessRequest request;
    request.executable = executable();
    request.args = arguments(mode, file, area);
    request.env = toolEnvironment();
    request.timeout = toolSeconds;
    ProcessOutput output;
    try {
        output = co_await ProcessRunner::launch(request);
    } catch (...) {
        QFile::remove(file);
        throw;
    }
    if (output.status != 0) {
        QFile::remove(file);
        // A key pressed while the window is chosen (Escape) is the person giving up.
        if (output.stderrTail.contains(QLatin1String("aborting")))
            throw CapabilityFailure(QStringLiteral("Cancelled"));
        throw ProcessRunner::failure(output, toolName);
    }
    // Escape while the window is chosen leaves the file as it was made: empty. A picture
    // without pixels is no capture either.
    const QSize size = QImageReader(file).size();
    if (QFileInfo(file).size() == 0 || !size.isValid() || size.isEmpty()) {
        QFile::remove(file);
        throw CapabilityFailure(QStringLiteral("Cancelled"));
    }
    ::chmod(QFile::encodeName(file).constData(), 0600);
    co_return file;
}

} // namespace

QCoro::Task<QString> capture(QString mode, QString folder, AreaPick pick)
{
    if (!modeArguments(mode))
        throw CapabilityFailure(QStringLiteral("Unknown capture mode '") + mode + u'\'');
    if (mode != QLatin1String("region"))
        co_return co_await run(std::move(mode), std::move(folder), QRect());
    std::optional<PickedArea> picked;
    if (pick)
        picked = co_await pick(false);
    if (!picked)
        throw CapabilityFailure(QStringLiteral("Cancelled"));
    // The windows the overlay covered repaint before the tool reads the screen.
    co_await QCoro::sleepFor(std::chrono::milliseconds(overlayGoneMs));
    co_return co_await captureArea(picked->onDesktop(), std::move(folder));
}

QCoro::Task<QString> captureArea(QRect area, QString folder)
{
    const std::optional<QRect> shown = onScreens(area, screenRects());
    if (!shown)
        throw CapabilityFailure(QStringLiteral("Cancelled"));
    co_return co_await run(QStringLiteral("region"), std::move(folder), *shown);
}

} // namespace ScreenCapture
} // namespace merrowby
