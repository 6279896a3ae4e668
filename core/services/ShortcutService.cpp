#include "core/services/ShortcutService.h"
#include "core/services/ShortcutService_p.h"

#include "core/async/ActionErrors.h"
#include "core/permissions/AppleShortcuts.h"
#include "core/process/ProcessRunner.h"
#include "core/text/Unicode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace merrowby {

namespace AppleShortcuts {

namespace {

// The most characters of the tool's error text a failure quotes.
constexpr qsizetype quotedTail = 300;

// Takes the work folder away when the run ends, however it ends; what can't be removed stays
// behind in the temporary folder.
struct RemovedAtEnd {
    QString folder;
    explicit RemovedAtEnd(QString path) : folder(std::move(path)) {}
    RemovedAtEnd(const RemovedAtEnd&) = delete;
    RemovedAtEnd& operator=(const RemovedAtEnd&) = delete;
    ~RemovedAtEnd() { QDir(folder).removeRecursively(); }
};

// Makes the work folder and its missing parents; the folder itself for its owner only, since
// the input may be private.
void makeFolder(const QString& folder)
{
    const QString parent = QFileInfo(folder).path();
    if (!QDir().mkpath(parent))
        throw ActionFailure(QStringLiteral("Couldn't create the folder '") + parent + QStringLiteral("'"));
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        throw ActionFailure(QStringLiteral("Couldn't create the folder '") + folder + QStringLiteral("': ")
                            + QString::fromLocal8Bit(std::strerror(errno)));
}

// A plain write, as the tool reads the file once it starts.
void writeInput(const QString& path, const QString& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(text.toUtf8()) < 0 || !file.flush())
        throw ActionFailure(QStringLiteral("Couldn't write '") + path + QStringLiteral("': ") + file.errorString());
}

std::optional<QByteArray> readOutput(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(maxText);
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QString failureOf(const QString& name, const ProcessOutput& output)
{
    const QString tail = Unicode::trimmedWithLineBreaks(output.stderrTail);
    if (tail.contains(QStringLiteral("find shortcut"), Qt::CaseInsensitive)
        || tail.contains(QStringLiteral("find a shortcut"), Qt::CaseInsensitive))
        // Names the machine as "this computer", as every sentence of the program does.
        return QStringLiteral("There's no Shortcut called '") + name
               + QStringLiteral("' in the Shortcuts app on this computer");
    QString message = QStringLiteral("The Shortcut '") + name + QStringLiteral("' failed");
    if (!tail.isEmpty())
        message += QStringLiteral(": ") + Unicode::firstGraphemes(tail, quotedTail);
    return message;
}

} // namespace

QString workFolder(const QString& temporary)
{
    return QDir(temporary).filePath(QStringLiteral("merrowby-shortcut-")
                                    + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
}

QCoro::Task<JSONValue> runTool(QString tool, QString temporary, QString name, std::optional<QString> input,
                               double timeout)
{
    const QString folder = workFolder(temporary);
    makeFolder(folder);
    const RemovedAtEnd removed{folder};
    const QString out = QDir(folder).filePath(QStringLiteral("out.txt"));

    ProcessRequest request;
    request.executable = tool;
    request.args = {QStringLiteral("run"),         name, QStringLiteral("--output-path"), out,
                    QStringLiteral("--output-type"), QStringLiteral("public.plain-text")};
    if (input && !input->isEmpty()) {
        const QString in = QDir(folder).filePath(QStringLiteral("in.txt"));
        writeInput(in, Unicode::firstGraphemes(*input, maxText));
        request.args << QStringLiteral("--input-path") << in;
    }
    const QString lang = qEnvironmentVariableIsSet("LANG") ? qEnvironmentVariable("LANG") : QStringLiteral("en_US.UTF-8");
    request.env = {{QStringLiteral("HOME"), QDir::homePath()},
                   {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")},
                   {QStringLiteral("LANG"), lang}};
    request.timeout = timeout;

    const ProcessOutput output = co_await ProcessRunner::launch(std::move(request));
    if (output.status != 0)
        throw ActionFailure(failureOf(name, output));
    // The tool's standard output is not the Shortcut's answer: the file is.
    co_return AppleShortcuts::output(readOutput(out));
}

QCoro::Task<JSONValue> run(QString name, std::optional<QString> input, double timeout)
{
    const QString tool = QString::fromLatin1(executable);
    const QString temporary = QDir::tempPath();
    co_return co_await runTool(tool, temporary, std::move(name), std::move(input), timeout);
}

} // namespace AppleShortcuts
} // namespace merrowby
