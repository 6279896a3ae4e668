#include "app/files/FileChooser.h"

#include "app/files/FileChooser_p.h"
#include "core/async/ActionErrors.h"
#include "core/platform/FileInput.h"

#include <QApplication>
#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QCursor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QWindow>

#include <memory>

namespace merrowby {

namespace FileChooser {

// One named filter of the portal: a(sa(us)).
struct Filter {
    QString name;
    QList<Pattern> patterns;
};

QDBusArgument& operator<<(QDBusArgument& arg, const Pattern& pattern)
{
    arg.beginStructure();
    arg << pattern.kind << pattern.text;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Pattern& pattern)
{
    arg.beginStructure();
    arg >> pattern.kind >> pattern.text;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const Filter& filter)
{
    arg.beginStructure();
    arg << filter.name << filter.patterns;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, Filter& filter)
{
    arg.beginStructure();
    arg >> filter.name >> filter.patterns;
    arg.endStructure();
    return arg;
}

} // namespace FileChooser
} // namespace merrowby

Q_DECLARE_METATYPE(merrowby::FileChooser::Pattern)
Q_DECLARE_METATYPE(merrowby::FileChooser::Filter)

namespace merrowby {

namespace {

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

QString unavailable()
{
    return QStringLiteral("Choosing files isn't available here");
}

void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<FileChooser::Pattern>();
        qDBusRegisterMetaType<QList<FileChooser::Pattern>>();
        qDBusRegisterMetaType<FileChooser::Filter>();
        qDBusRegisterMetaType<QList<FileChooser::Filter>>();
        return true;
    }();
    (void)registered;
}

} // namespace

namespace FileChooser {

QString message(bool multiple)
{
    return multiple ? QStringLiteral("Choose files for Merrowby") : QStringLiteral("Choose a file for Merrowby");
}

std::optional<std::vector<Pattern>> patterns(const QStringList& accept)
{
    static const QHash<QString, QStringList> kinds{
        {QStringLiteral("image"), {QStringLiteral("image/*")}},
        {QStringLiteral("video"), {QStringLiteral("video/*")}},
        {QStringLiteral("audio"), {QStringLiteral("audio/*")}},
        {QStringLiteral("pdf"), {QStringLiteral("application/pdf")}},
        {QStringLiteral("text"), {QStringLiteral("text/*")}},
        {QStringLiteral("json"), {QStringLiteral("application/json")}},
        {QStringLiteral("csv"), {QStringLiteral("text/csv")}},
        {QStringLiteral("archive"),
         {QStringLiteral("application/zip"), QStringLiteral("application/x-tar"), QStringLiteral("application/gzip"),
          QStringLiteral("application/x-7z-compressed"), QStringLiteral("application/x-bzip2"),
          QStringLiteral("application/x-xz"), QStringLiteral("application/vnd.rar")}},
    };
    if (accept.isEmpty())
        return std::nullopt;
    std::vector<Pattern> out;
    for (const QString& entry : accept) {
        if (const auto kind = kinds.constFind(entry); kind != kinds.constEnd()) {
            for (const QString& mime : *kind)
                out.push_back({1, mime});
        } else if (entry.startsWith(u'.') && FileInput::isAcceptEntry(entry)) {
            out.push_back({0, u'*' + entry.toLower()});
            if (entry.toUpper() != entry.toLower())
                out.push_back({0, u'*' + entry.toUpper()});
        } else {
            return std::nullopt;
        }
    }
    return out;
}

namespace {

// The portal's chooser: what was chosen, or an inner none when the person cancelled; none when
// no portal answered, or its chooser ended some other way than by the person (it failed).
QCoro::Task<std::optional<std::optional<QStringList>>> askPortal(const Request& request, QDBusConnection bus)
{
    registerTypes();
    if (!bus.isConnected())
        co_return std::nullopt;
    static quint64 requests = 0;
    const QString token = QStringLiteral("merrowby_choose_%1").arg(++requests);
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    QString path = portalPath + QStringLiteral("/request/") + sender + u'/' + token;
    const auto answer = std::make_unique<PortalAnswer>();
    const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
    bus.connect(portal, path, requestInterface, QStringLiteral("Response"), answer.get(),
                SLOT(response(uint, QVariantMap)));
    QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("modal"), true}};
    if (request.save) {
        options.insert(QStringLiteral("current_name"), request.name);
    } else {
        options.insert(QStringLiteral("multiple"), request.multiple);
        options.insert(QStringLiteral("directory"), request.directory);
    }
    if (!request.acceptLabel.isEmpty())
        options.insert(QStringLiteral("accept_label"), request.acceptLabel);
    if (!request.folder.isEmpty())
        options.insert(QStringLiteral("current_folder"), QFile::encodeName(request.folder) + '\0');
    if (const std::optional<std::vector<Pattern>> offered = patterns(request.accept)) {
        const Filter filter{FileInput::describe(request.accept), QList<Pattern>(offered->begin(), offered->end())};
        options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<Filter>{filter}));
    } else if (!request.globs.isEmpty()) {
        // The filter's name is the one text the portal's chooser shows inside: the message where
        // there is one, else a save question's patterns (its title names no kind of file).
        const QString globs = request.globs.join(u' ');
        Filter filter{!request.message.isEmpty() ? request.message + QStringLiteral(" (") + globs + u')'
                      : request.save             ? globs
                                                 : request.title,
                      {}};
        for (const QString& glob : request.globs)
            filter.patterns.append({0, glob});
        options.insert(QStringLiteral("filters"), QVariant::fromValue(QList<Filter>{filter}));
    }
    const QString parent =
        request.parent ? QStringLiteral("x11:") + QString::number(request.parent->winId(), 16) : QString();
    QDBusMessage call =
        QDBusMessage::createMethodCall(portal, portalPath, QStringLiteral("org.freedesktop.portal.FileChooser"),
                                       request.save ? QStringLiteral("SaveFile") : QStringLiteral("OpenFile"));
    call << parent << request.title << options;
    const QDBusMessage reply = co_await bus.asyncCall(call);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        bus.disconnect(portal, path, requestInterface, QStringLiteral("Response"), answer.get(),
                       SLOT(response(uint, QVariantMap)));
        co_return std::nullopt;
    }
    const QString handle = qvariant_cast<QDBusObjectPath>(reply.arguments().front()).path();
    if (!handle.isEmpty() && handle != path) {
        bus.disconnect(portal, path, requestInterface, QStringLiteral("Response"), answer.get(),
                       SLOT(response(uint, QVariantMap)));
        path = handle;
        bus.connect(portal, path, requestInterface, QStringLiteral("Response"), answer.get(),
                    SLOT(response(uint, QVariantMap)));
    }
    if (!answer->value)
        co_await qCoro(answer.get(), &PortalAnswer::answered);
    bus.disconnect(portal, path, requestInterface, QStringLiteral("Response"), answer.get(),
                   SLOT(response(uint, QVariantMap)));
    const auto& [code, results] = *answer->value;
    // 1: the person cancelled; 2: the chooser ended another way, which Qt's dialog makes good.
    constexpr uint cancelled = 1;
    if (code != 0 && code != cancelled)
        co_return std::nullopt;
    QStringList paths;
    if (code == 0)
        for (const QString& uri : results.value(QStringLiteral("uris")).toStringList())
            if (const QUrl url(uri); url.isLocalFile())
                paths.append(url.toLocalFile());
    co_return std::optional<std::optional<QStringList>>(paths.isEmpty() ? std::nullopt
                                                                        : std::optional<QStringList>(paths));
}

// The file names Qt's dialog offers for an accept list: the globs of its kinds' MIME types and
// its extensions; empty to offer any file.
QStringList dialogGlobs(const QStringList& accept)
{
    const std::optional<std::vector<Pattern>> offered = patterns(accept);
    if (!offered)
        return {};
    const QMimeDatabase types;
    QStringList globs;
    for (const Pattern& pattern : *offered) {
        if (pattern.kind == 0) {
            globs << pattern.text;
        } else if (pattern.text.endsWith(QStringLiteral("/*"))) {
            const QString family = pattern.text.chopped(1);
            for (const QMimeType& type : types.allMimeTypes())
                if (type.name().startsWith(family))
                    globs << type.globPatterns();
        } else {
            globs << types.mimeTypeForName(pattern.text).globPatterns();
        }
    }
    globs.removeDuplicates();
    return globs;
}

// Qt's own dialog, window-modal over the parent; shown without a nested event loop. What was
// chosen, or an inner none when the person cancelled; none without a widget application.
QCoro::Task<std::optional<std::optional<QStringList>>> askDialog(Request request)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        co_return std::nullopt;
    // A file input's filter is named by the kinds it takes, as the portal's is.
    QString filterName = request.title;
    if (const QStringList globs = dialogGlobs(request.accept); !globs.isEmpty()) {
        filterName = FileInput::describe(request.accept);
        request.globs = globs;
    }
    // Without a folder Qt's dialog opens in the working directory, which for a program started from
    // a menu or a terminal is nowhere the person chose: home instead.
    const QString opensAt = request.folder.isEmpty() ? QDir::homePath() : request.folder;
    auto dialog = std::make_unique<QFileDialog>(nullptr, request.title, opensAt);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setObjectName(QStringLiteral("merrowby-chooser"));
    dialog->setLabelText(QFileDialog::Accept,
                         request.acceptLabel.isEmpty() ? QStringLiteral("Choose") : request.acceptLabel);
    if (request.save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(request.name);
        if (!request.globs.isEmpty())
            dialog->setNameFilter(request.globs.join(u' '));
    } else if (request.directory) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!request.globs.isEmpty())
            dialog->setNameFilter(filterName + QStringLiteral(" (") + request.globs.join(u' ') + u')');
    }
    if (request.showHidden)
        dialog->setFilter(dialog->filter() | QDir::Hidden);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()); grid && !request.message.isEmpty()) {
        auto* line = new QLabel(request.message, dialog.get());
        line->setObjectName(QStringLiteral("merrowby-chooser-message"));
        line->setTextFormat(Qt::PlainText);
        line->setWordWrap(true);
        grid->addWidget(line, grid->rowCount(), 0, 1, grid->columnCount());
    }
    dialog->setWindowModality(Qt::WindowModal);
    // Over a window kept above the others (a sheet), the dialog is kept above too, or it would
    // open under the window it belongs to.
    if (request.parent && request.parent->flags().testFlag(Qt::WindowStaysOnTopHint))
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog->winId();
    if (request.parent && dialog->windowHandle())
        dialog->windowHandle()->setTransientParent(request.parent);
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::optional<std::optional<QStringList>>(std::optional<QStringList>());
    co_return std::optional<std::optional<QStringList>>(dialog->selectedFiles());
}

// The portal's chooser, else Qt's dialog; none when nothing can ask.
QCoro::Task<std::optional<std::optional<QStringList>>> ask(Request request, QDBusConnection bus)
{
    if (std::optional<std::optional<QStringList>> answered = co_await askPortal(request, bus))
        co_return answered;
    co_return co_await askDialog(std::move(request));
}

} // namespace

QCoro::Task<std::optional<QStringList>> choose(Request request, QDBusConnection bus)
{
    co_return (co_await ask(std::move(request), std::move(bus))).value_or(std::nullopt);
}

QCoro::Task<std::optional<QStringList>> chooseFilesForInput(QStringList accept, bool multiple,
                                                            std::optional<QString> prompt, QDBusConnection bus)
{
    Request request;
    request.title = message(multiple);
    request.acceptLabel = prompt.value_or(QString());
    request.multiple = multiple;
    request.accept = std::move(accept);
    // Over the window the person pressed in (a card's panel, kept above the others), so the
    // chooser doesn't open under it.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        request.parent = QGuiApplication::topLevelAt(QCursor::pos());
        if (!request.parent)
            request.parent = QGuiApplication::focusWindow();
    }
    std::optional<std::optional<QStringList>> answered = co_await ask(std::move(request), std::move(bus));
    if (!answered)
        throw ActionFailure(unavailable());
    co_return std::move(*answered);
}

} // namespace FileChooser

QCoro::Task<std::optional<QStringList>> PortalFilePicker::pick(FilePickRequest request)
{
    co_return co_await FileChooser::chooseFilesForInput(request.accept, request.multiple, request.prompt, m_bus);
}

} // namespace merrowby
