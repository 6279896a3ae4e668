#pragma once

// The Settings window's Apps, Storage and Permissions panes over the library: each pane drawn
// afresh from the library's apps (core/shell's AppsSettings, StorageSettings,
// PermissionsSettings and ArchivedView) and the card sources (CardSourcesSection), and every
// press handed to the library, the setup sheet, the export, the card-files operations, the
// approval sheet or the card source list. The panes keep only the archived list's search, rows
// and last problem; `changed` asks the host to draw again, after a press and whenever the
// library's apps, the turned-off set, an app's grants or the card sources change.
//
// Main thread only.
//
//   AppPanes panes(library, windows);
//   host.setView(panes.apps());

#include "app/files/FileChooser.h"
#include "app/windows/AppExport.h"
#include "core/base/Observers.h"
#include "core/shell/AppLook.h"
#include "core/shell/ArchivedView.h"
#include "core/view/View.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

class CardSourceList;
class Library;
class RunningApp;
struct WindowContext;

class AppPanes : public QObject {
    Q_OBJECT
public:
    // What the panes ask of the desktop; an empty member does nothing.
    struct Desktop {
        AppExport::Desktop exporting;
        std::function<void(RunningApp& app)> showSetup;
        std::function<void(const QString& folder)> showFolder;
        // A modal question: title, message, buttons (the first the affirmative one); the index
        // of the button pressed, or none.
        std::function<QCoro::Task<std::optional<int>>(QString title, QString message, QStringList buttons)> ask;
        // The service plan's line on kept files; none without a plan or line.
        std::function<std::optional<QString>()> keptLine;
        // The card sources the Apps pane lists, adds to and removes from; none leaves its
        // section out. It outlives the panes.
        CardSourceList* cardSources = nullptr;
        // The folder chooser of its "Choose Folder…": the paths chosen, none when cancelled.
        std::function<QCoro::Task<std::optional<QStringList>>(FileChooser::Request request)> chooseFolder;
        // What "~" stands for in a typed source.
        QString home;
    };
    // The setup sheet, the file manager over FileManager1, the question panel, the export's, the
    // program's card sources and the desktop's chooser.
    static Desktop desktop(Library& library, const WindowContext& windows);

    AppPanes(Library& library, const WindowContext& windows, Desktop desktop, QObject* parent = nullptr);
    AppPanes(Library& library, const WindowContext& windows, QObject* parent = nullptr);
    ~AppPanes() override;

    view::View apps() const;
    view::View storage() const;
    view::View permissions() const;

    // Reads the archived apps again, as each showing of the Apps pane does (before the first, the
    // list is empty), and asks the card sources to refresh what is older than five minutes; the
    // search and problem stay.
    void showingApps();
    const ArchivedView& archived() const { return m_archived; }

    // What the controls do: the switch through Library::turn, "Settings…" the setup sheet,
    // "Restore" and "Keep" LibraryArchive::restore (a failure's sentence shown in red, the row
    // kept), "Show in File Manager" DesktopOpener::showFolder, "Delete Files…" after the question
    // panel's question, "Revoke" LibraryGrants::revokePermission and "Allow Again…"
    // LibraryGrants::allowMissing, which asks on the approval sheet. The card sources section
    // adds, removes ("Remove") and chooses folders ("Choose Folder…") through the source list.
    void turn(const QString& id, bool on);
    void showSetup(const QString& id);
    QCoro::Task<void> exportApp(QString id, bool asJSON);
    void setSearch(const QString& search);
    void restore(const StoreFiles::ArchivedApp& app, bool scratch);
    void showFolder(const QString& id);
    void emptyTrash(const QString& id);
    QCoro::Task<void> deleteFiles(QString id);
    void revoke(const QString& id, const QString& permission);
    QCoro::Task<void> allowAgain(QString id);
    // The card sources section's "Choose Folder…": a folder chosen that names a source is added.
    QCoro::Task<void> chooseSourceFolder();

Q_SIGNALS:
    void changed();

private:
    std::vector<AppFace> faces() const;
    void followApps();

    QPointer<Library> m_library;
    const WindowContext& m_windows;
    Desktop m_desktop;
    ArchivedView m_archived;
    std::vector<QMetaObject::Connection> m_appWatches;
    Subscription m_sourcesWatch;
};

} // namespace merrowby
