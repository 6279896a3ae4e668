#include "app/system/DesktopOpener.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>
#include <utility>

namespace merrowby {

namespace {
// How long a tool may take to fail before it counts as having started the handler: a handler it
// starts (the browser, the mail program) may keep it running for as long as it lives.
constexpr int startWaitMs = 2000;
} // namespace

QString DesktopOpener::addressText(const QUrl& address)
{
    return address.toString(QUrl::FullyEncoded);
}

void DesktopOpener::open(const QUrl& address, std::function<void(bool opened)> opened)
{
    if (!address.isValid()) {
        if (opened)
            opened(false);
        return;
    }
    // Every address handed here has a scheme, so it can't be taken for an option.
    start(QStringLiteral("xdg-open"), {addressText(address)}, std::move(opened));
}

void DesktopOpener::start(const QString& tool, const QStringList& arguments, std::function<void(bool started)> started)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        if (started)
            started(false);
        return;
    }
    // No parent: the process object lives until the tool ends, and the program never kills it
    // (it may be the browser's parent).
    auto* process = new QProcess();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    auto report = std::make_shared<std::function<void(bool)>>(std::move(started));
    QObject::connect(process, &QProcess::errorOccurred, process, [process, report](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        if (*report)
            std::exchange(*report, nullptr)(false);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, report](int code, QProcess::ExitStatus status) {
        if (*report)
            std::exchange(*report, nullptr)(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    // Still running after the wait: the tool has started what it hands over to.
    QTimer::singleShot(startWaitMs, process, [report] {
        if (*report)
            std::exchange(*report, nullptr)(true);
    });
    process->start();
}

namespace {

// Asks the file manager to show `item` selected; when it can't, `fallback` is opened instead.
void showSelected(const QString& item, const QDBusConnection& bus, const QUrl& fallback)
{
    const QUrl url = QUrl::fromLocalFile(item);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{url.toString()} << QString();
    // Only the reply tells: a call to a name nobody owns is sent all the same and fails later.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [fallback](QDBusPendingCallWatcher* answer) {
        if (answer->isError())
            DesktopOpener::open(fallback, {});
        answer->deleteLater();
    });
}

} // namespace

void DesktopOpener::showFolder(const QString& folder, const QDBusConnection& bus)
{
    showSelected(folder, bus, QUrl::fromLocalFile(folder));
}

void DesktopOpener::showItem(const QString& file, const QDBusConnection& bus)
{
    showSelected(file, bus, QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
}

} // namespace merrowby
