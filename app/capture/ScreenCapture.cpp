#include "app/capture/ScreenCapture.h"

#include "core/process/ProcessRunner.h"
#include "core/store/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace merrowby {

namespace ScreenCapture {

namespace {

const QLatin1String toolName("scrot");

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
    // region: the person drags out a rectangle; window: they click one, frame included;
    // screen: everything, at once. (Freezing the screen would grab the whole display server.)
    if (mode == QLatin1String("region"))
        return QStringList{QStringLiteral("--select")};
    if (mode == QLatin1String("window"))
        return QStringList{QStringLiteral("--select"), QStringLiteral("--border")};
    if (mode == QLatin1String("screen"))
        return QStringList();
    return std::nullopt;
}

QStringList arguments(const QString& mode, const QString& file)
{
    QStringList args = modeArguments(mode).value_or(QStringList());
    args << QStringLiteral("--silent") << QStringLiteral("--overwrite") << file;
    return args;
}

QCoro::Task<QString> capture(QString mode, QString folder)
{
    if (!modeArguments(mode))
        throw CapabilityFailure(QStringLiteral("Unknown capture mode '") + mode + u'\'');
    makeFolder(folder);
    const QString file =
        QDir(folder).filePath(QStringLiteral("capture-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                              + QStringLiteral(".png"));
    createPrivately(file);
    ProcessRequest request;
    request.executable = executable();
    request.args = arguments(mode, file);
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
        // A key pressed during the selection (Escape) is the person giving up.
        if (output.stderrTail.contains(QLatin1String("aborting")))
            throw CapabilityFailure(QStringLiteral("Cancelled"));
        throw ProcessRunner::failure(output, toolName);
    }
    // Escape during a selection leaves the file as it was made: empty. A picture without
    // pixels (a selection that covered no screen) is no capture either.
    const QSize size = QImageReader(file).size();
    if (QFileInfo(file).size() == 0 || !size.isValid() || size.isEmpty()) {
        QFile::remove(file);
        throw CapabilityFailure(QStringLiteral("Cancelled"));
    }
    ::chmod(QFile::encodeName(file).constData(), 0600);
    co_return file;
}

} // namespace ScreenCapture
} // namespace merrowby
