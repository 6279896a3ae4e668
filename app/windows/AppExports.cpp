/*
 * Exports the installed apps in one go: `exportAllApps` asks for a folder, `exportAll` writes a
 * bundle per app and collects a line for each that failed, and those lines come back as a single
 * notice. `exportAll` opens no window and can be called with a folder already known. All the
 * exports of one call share the same time.
 */
#include "app/windows/AppExports.h"

#include "app/files/FileChooser.h"
#include "app/library/Library.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/grants/EventLog.h"
#include "core/store/BundleFiles.h"

#include <QDir>
#include <QPointer>

namespace merrowby::AppExports {

namespace {

// Names an app in a failure line, falling back to the id when the document has no string name.
QString displayName(const RunningApp& app)
{
    return app.document()["name"].stringValue().value_or(app.id());
}

} // namespace

QStringList exportAll(const Library& library, const QString& folder, const QDateTime& now)
{
    QStringList failures;
    const EventLog events = library.store().events();
    // Examples and previews have no store and aren't the person's apps.
    for (RunningApp* app : library.installedApps()) {
        const QString id = app->id();
        const Result<Bundles::Files> contents = BundleFiles::exportContents(library.store(), id, now);
        if (!contents) {
            // A failure becomes a line such as "Tea: <reason>", and `continue` moves on to the
            // next app, skipping the event for this one.
            failures.append(displayName(*app) + QStringLiteral(": ") + contents.error());
            continue;
        }
        // The file is named from the id, not the shown name, so two apps both called "Tea" don't
        // land on the same file.
        const Result<> written =
            BundleFiles::writeBundleFile(*contents, id, QDir(folder).filePath(BundleFiles::fileName(id, false)));
        if (!written) {
            failures.append(displayName(*app) + QStringLiteral(": ") + written.error());
            continue;
        }
        events.append(QStringLiteral("app.exported"), id, std::nullopt, JSONValue(), QStringLiteral("user"), now);
    }
    return failures;
}

QCoro::Task<void> exportAllApps(Library& library, const WindowContext& windows)
{
    // What is needed after the chooser closes is taken before the first wait: the library weakly,
    // the appearance and the activation hook as copies. `windows` isn't read again.
    const QPointer<Library> held(&library);
    Appearance* appearance = windows.appearance;
    const std::function<void()> activating = windows.beforePanelActivates
                                                 ? windows.beforePanelActivates
                                                 : std::function<void()>(WindowFocus::countOwnActivation);
    FileChooser::Request request;
    request.title = folderMessage;
    request.acceptLabel = folderPrompt;
    request.directory = true;
    // Called by hand for the chooser, whose request carries no such hook; the question panel below
    // gets it as an argument.
    activating();
    const std::optional<QStringList> chosen = co_await FileChooser::choose(request);
    if (!held || !chosen || chosen->isEmpty())
        co_return;
    const QStringList failures = exportAll(*held, chosen->first(), QDateTime::currentDateTime());
    // Silent when every app was written; the notice is for failures only.
    if (failures.isEmpty())
        co_return;
    (void)co_await QuestionPanel::ask(QuestionPanel::notice(someFailed, failures.join(QLatin1Char('\n'))),
                                      QStringLiteral("Merrowby"), appearance, {}, activating);
}

} // namespace merrowby::AppExports
