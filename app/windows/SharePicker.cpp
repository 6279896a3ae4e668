#include "app/windows/SharePicker.h"

#include "app/files/FileChooser.h"
#include "app/system/DesktopOpener.h"
#include "core/async/ActionErrors.h"
#include "ui/view/MenuWindow.h"

#include <QCoroFuture>
#include <QCoroProcess>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWindow>

namespace merrowby::SharePicker {

namespace {

const QString emailTool = QStringLiteral("xdg-email");
const QString browserTool = QStringLiteral("xdg-open");
const QString devicesTool = QStringLiteral("kdeconnect-cli");
// How long KDE Connect may take to list its devices before the menu opens without them.
constexpr int listMs = 3000;

bool onPath(const QString& tool)
{
    return !QStandardPaths::findExecutable(tool).isEmpty();
}

// "<id> <name>" a line, as `--id-name-only` prints them.
std::vector<Device> parseDevices(const QByteArray& out)
{
    std::vector<Device> devices;
    for (const QString& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        const qsizetype space = trimmed.indexOf(u' ');
        if (space <= 0)
            continue;
        const QString name = trimmed.mid(space + 1).trimmed();
        devices.push_back(Device{trimmed.left(space), name.isEmpty() ? trimmed.left(space) : name});
    }
    return devices;
}

// The reachable devices, by id and name.
QStringList listArguments()
{
    return {QStringLiteral("--list-available"), QStringLiteral("--id-name-only")};
}

QCoro::Task<std::vector<Device>> reachableDevices()
{
    const QString program = QStandardPaths::findExecutable(devicesTool);
    if (program.isEmpty())
        co_return std::vector<Device>();
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, listArguments());
    if (!co_await qCoro(process).waitForStarted(listMs))
        co_return std::vector<Device>();
    if (!co_await qCoro(process).waitForFinished(listMs)) {
        process.kill();
        co_await qCoro(process).waitForFinished(1000);
        co_return std::vector<Device>();
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        co_return std::vector<Device>();
    co_return parseDevices(process.readAllStandardOutput());
}

// Starts a desktop tool and waits for its word (DesktopOpener::start's).
QCoro::Task<bool> started(QString tool, QStringList arguments)
{
    auto answer = std::make_shared<QPromise<bool>>();
    answer->start();
    QFuture<bool> done = answer->future();
    DesktopOpener::start(tool, arguments, [answer](bool result) {
        answer->addResult(result);
        answer->finish();
    });
    co_return co_await done;
}

// The email's body: the text, then the link, each on a line of its own.
QString body(const ShareItem& item)
{
    QStringList lines;
    if (item.text)
        lines << *item.text;
    if (item.url)
        lines << *item.url;
    return lines.join(u'\n');
}

// A copy of `from` at `to`, written whole or not at all.
void copyFile(const QString& from, const QString& to)
{
    const auto failed = [](const QString& why) {
        throw ActionFailure(QStringLiteral("Couldn't save the file: ") + why);
    };
    // Saved over itself: it is there already.
    if (const QString there = QFileInfo(to).canonicalFilePath();
        !there.isEmpty() && there == QFileInfo(from).canonicalFilePath())
        return;
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        failed(source.errorString());
    QSaveFile target(to);
    if (!target.open(QIODevice::WriteOnly))
        failed(target.errorString());
    QByteArray chunk;
    while (!(chunk = source.read(1 << 20)).isEmpty())
        if (target.write(chunk) != chunk.size())
            failed(target.errorString());
    if (source.error() != QFileDevice::NoError)
        failed(source.errorString());
    if (!target.commit())
        failed(target.errorString());
}

// The program's window the menu belongs to: the one under the pointer, else the one with the
// keyboard; a menu window itself never counts.
QWindow* ownerWindow()
{
    const auto fits = [](QWindow* window) {
        return window && window->isVisible() && window->title() != QStringLiteral("Merrowby Menu");
    };
    if (QWindow* under = QGuiApplication::topLevelAt(QCursor::pos()); fits(under))
        return under;
    if (QWindow* focused = QGuiApplication::focusWindow(); fits(focused))
        return focused;
    return nullptr;
}

QString symbol(Choice::Way way)
{
    switch (way) {
    case Choice::Way::Copy:
        return QStringLiteral("doc.on.doc");
    case Choice::Way::SaveAs:
        return QStringLiteral("square.and.arrow.down");
    case Choice::Way::Email:
        return QStringLiteral("envelope");
    case Choice::Way::Browser:
        return QStringLiteral("globe");
    case Choice::Way::Send:
        return QStringLiteral("laptopcomputer");
    }
    return QString();
}

// What Copy puts on the clipboard: the file, else the link, else the text.
ClipboardItem copied(const ShareItem& item)
{
    ClipboardItem out;
    if (item.file)
        out.value = ClipboardItem::Files{{*item.file}};
    else
        out.value = ClipboardItem::Text{item.url ? *item.url : item.text.value_or(QString())};
    return out;
}

// Save As…'s question: where a copy of `file` goes, under its own name.
FileChooser::Request saveRequest(const QString& file, QWindow* parent)
{
    FileChooser::Request request;
    request.title = QStringLiteral("Save As");
    request.acceptLabel = QStringLiteral("Save");
    request.save = true;
    request.name = QFileInfo(file).fileName();
    request.parent = parent;
    return request;
}

// The tool a row hands the item to, its arguments and what a failure of it says; no program for
// a row that needs one it can't be given (a link row without a link).
struct Handover {
    QString program;
    QStringList arguments;
    QString failure;
};

Handover handover(const Choice& choice, const ShareItem& item)
{
    Handover out;
    switch (choice.way) {
    case Choice::Way::Email:
        out.program = emailTool;
        out.arguments << QStringLiteral("--utf8");
        if (const QString text = body(item); !text.isEmpty())
            out.arguments << QStringLiteral("--body") << text;
        if (item.file)
            out.arguments << QStringLiteral("--attach") << *item.file;
        out.failure = QStringLiteral("The desktop couldn't start an email");
        break;
    case Choice::Way::Browser:
        if (!item.url)
            break;
        out.program = browserTool;
        out.arguments << DesktopOpener::addressText(QUrl(*item.url));
        out.failure = QStringLiteral("The desktop couldn't open the link");
        break;
    case Choice::Way::Send:
        out.program = devicesTool;
        // Each value joined to its option, so none is taken for an option of its own.
        out.arguments << QStringLiteral("--device=") + choice.device;
        if (item.file)
            out.arguments << QStringLiteral("--share=") + *item.file;
        else if (item.url)
            out.arguments << QStringLiteral("--share=") + DesktopOpener::addressText(QUrl(*item.url));
        else
            out.arguments << QStringLiteral("--share-text=") + item.text.value_or(QString());
        out.failure = QStringLiteral("Couldn't send it to the device: KDE Connect didn't take it");
        break;
    case Choice::Way::Copy:
    case Choice::Way::SaveAs:
        break;
    }
    return out;
}

QString noWindow()
{
    return QStringLiteral("Open the card and click Share again: there's no Merrowby window to show the share menu in");
}

// Whether a share's menu, or the row it chose, is still at work.
bool& sharing()
{
    static bool open = false;
    return open;
}

} // namespace

QCoro::Task<Tools> available()
{
    Tools tools;
    tools.email = onPath(emailTool);
    tools.browser = onPath(browserTool);
    tools.devices = co_await reachableDevices();
    co_return tools;
}

std::vector<Choice> choices(const ShareItem& item, const Tools& tools)
{
    std::vector<Choice> rows;
    if (!item.file && !item.url && !item.text)
        return rows;
    rows.push_back({Choice::Way::Copy, QStringLiteral("Copy")});
    if (item.file)
        rows.push_back({Choice::Way::SaveAs, QStringLiteral("Save As…")});
    if (tools.email)
        rows.push_back({Choice::Way::Email, QStringLiteral("Email…")});
    if (item.url && tools.browser)
        rows.push_back({Choice::Way::Browser, QStringLiteral("Open in Browser")});
    for (const Device& device : tools.devices)
        rows.push_back({Choice::Way::Send, QStringLiteral("Send to ") + device.name, device.id});
    return rows;
}

QCoro::Task<bool> run(Choice choice, ShareItem item, std::shared_ptr<ClipboardService> clipboard, QWindow* parent,
                      QDBusConnection bus)
{
    switch (choice.way) {
    case Choice::Way::Copy:
        if (!clipboard)
            clipboard = std::make_shared<ClipboardService>();
        co_await clipboard->write(copied(item));
        co_return true;
    case Choice::Way::SaveAs: {
        if (!item.file)
            co_return false;
        const std::optional<QStringList> chosen = co_await FileChooser::choose(saveRequest(*item.file, parent), bus);
        if (!chosen || chosen->isEmpty())
            co_return false;
        copyFile(*item.file, chosen->front());
        co_return true;
    }
    case Choice::Way::Email:
    case Choice::Way::Browser:
    case Choice::Way::Send:
        break;
    }
    const Handover tool = handover(choice, item);
    if (tool.program.isEmpty())
        co_return false;
    if (!co_await started(tool.program, tool.arguments))
        throw ActionFailure(tool.failure);
    co_return true;
}

QCoro::Task<bool> share(ShareItem item, std::shared_ptr<ClipboardService> clipboard)
{
    if (sharing() || (!item.file && !item.url && !item.text))
        co_return false;
    QPointer<QWindow> owner = ownerWindow();
    if (!owner)
        throw ActionFailure(noWindow());
    sharing() = true;
    struct Done {
        ~Done() { sharing() = false; }
    } done;
    // Taken where the click was, before the devices are listed.
    const QPoint at = QCursor::pos();
    const Tools tools = co_await available();
    const std::vector<Choice> rows = choices(item, tools);

    // Told once: the chosen row's index, or -1 when the menu closed without a choice.
    auto picked = std::make_shared<QPromise<int>>();
    picked->start();
    QFuture<int> chosen = picked->future();
    const auto answer = [picked](int index) {
        if (picked->future().isFinished())
            return;
        picked->addResult(index);
        picked->finish();
    };
    ui::MenuWindow::Request request;
    for (size_t index = 0; index < rows.size(); ++index) {
        if (rows[index].way == Choice::Way::Send && (index == 0 || rows[index - 1].way != Choice::Way::Send))
            request.items.push_back(view::MenuItem{.divider = true});
        request.items.push_back(view::MenuItem{.label = rows[index].label,
                                               .symbol = symbol(rows[index].way),
                                               .action = [answer, index] { answer(int(index)); }});
    }
    request.placement.anchor = QRect(at, QSize(0, 0));
    request.owner = owner;
    // A choice is told by its action, which runs after this.
    request.closed = [answer](bool chose) {
        if (!chose)
            answer(-1);
    };
    (void)ui::MenuWindow::open(std::move(request));
    const int index = co_await chosen;
    if (index < 0)
        co_return false;
    co_return co_await run(rows[size_t(index)], std::move(item), std::move(clipboard), owner.data());
}

} // namespace merrowby::SharePicker
