/*
 * Carries one app's export from the question to the file: `exportApp` finds the app, asks through
 * the `Desktop` hooks where to save, and hands the chosen path to `write`, which fills the file
 * and then records the event. The dialogs are reached only through `Desktop`, and `desktop()`
 * supplies the real ones. The library may go while the chooser is open, so it is held weakly and
 * checked again before anything is written.
 */
#include "app/windows/AppExport.h"

#include "app/files/FileChooser.h"
#include "app/library/Library.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/grants/Origin.h"
#include "core/store/BundleFiles.h"

#include <QDir>
#include <QPointer>

namespace merrowby {

namespace AppExport {

QString message()
{
    return QStringLiteral("Exports the app and its files only: no settings, data, grants or keys.");
}

QString title(const QString& shownName)
{
    return QStringLiteral("Export ") + shownName;
}

Desktop desktop(const WindowContext& windows)
{
    Desktop desktop;
    // Captures nothing and takes its arguments by value, so they stay in the coroutine's frame
    // while the chooser is open.
    desktop.choose = [](QString name, bool asJSON, QString title, QString text) -> QCoro::Task<std::optional<QString>> {
        FileChooser::Request request;
        request.title = title;
        request.message = text;
        request.acceptLabel = QStringLiteral("Export");
        request.save = true;
        request.name = name;
        request.folder = QDir::homePath();
        request.globs = {asJSON ? QStringLiteral("*.json") : QStringLiteral("*.quillet")};
        const std::optional<QStringList> chosen = co_await FileChooser::choose(std::move(request));
        // A cancelled chooser and an empty list both come back as none, which keeps `front()` off
        // an empty list.
        if (!chosen || chosen->isEmpty())
            co_return std::nullopt;
        co_return chosen->front();
    };
    Appearance* appearance = windows.appearance;
    const std::function<void()> activating = windows.beforePanelActivates;
    // The captures live in the closure, not in the coroutine's frame; `exportApp` keeps the
    // closure alive by holding its `Desktop` by value.
    desktop.warn = [appearance, activating](QString title, QString detail) -> QCoro::Task<void> {
        (void)co_await QuestionPanel::ask(
            QuestionPanel::notice(title, detail), QStringLiteral("Merrowby"), appearance, {},
            activating ? activating : std::function<void()>(WindowFocus::countOwnActivation));
    };
    return desktop;
}

Result<> write(const StoreFiles& store, const QString& id, bool asJSON, const QString& path, const QDateTime& now)
{
    const Result<Bundles::Files> contents = BundleFiles::exportContents(store, id, now);
    if (!contents)
        return failed(contents.error());
    const Result<> written =
        asJSON ? BundleFiles::writeJSONFile(*contents, path) : BundleFiles::writeBundleFile(*contents, id, path);
    if (!written)
        return written;
    // Must stay after both checks: a bundle that couldn't be read or written leaves no event.
    store.events().append(QStringLiteral("app.exported"), id, std::nullopt, JSONValue(), Origin::user().text(), now);
    return {};
}

QCoro::Task<void> exportApp(Library& library, QString id, bool asJSON, Desktop desktop)
{
    const RunningApp* app = library.app(id);
    // Ends before a dialog opens. `warn` isn't required here: without it a failure goes unshown.
    if (!app || !app->store() || !desktop.choose)
        co_return;
    const JSONValue& name = app->document()[QStringLiteral("name")];
    // Copied before the wait, as `app` may be gone after it. With id "tea", a name that isn't a
    // string gives "tea".
    const QString shown = name.isString() ? *name.stringValue() : id;
    const QPointer<Library> held(&library);
    const std::optional<QString> path =
        co_await desktop.choose(BundleFiles::fileName(id, asJSON), asJSON, title(shown), message());
    if (!path || !held)
        co_return;
    const Result<> written = write(held->store(), id, asJSON, *path, QDateTime::currentDateTimeUtc());
    if (!written && desktop.warn)
        co_await desktop.warn(QStringLiteral("Couldn't export ") + shown, written.error());
}

} // namespace AppExport
} // namespace merrowby
