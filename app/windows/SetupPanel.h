#pragma once

// An app's setup sheet: a floating window, one per app at most, in which the person fills the
// settings the app asks for and pastes the keys of the connections it uses. "Done" saves the
// keys to the keyring and the settings to the app's settings file, lets the library start the
// app and closes the sheet once nothing required is missing; "Not now", Escape and closing the
// window drop what was typed. Saving a key logs "connection.saved"; when a write fails the sheet
// stays open with what was typed and says why. Each inbox the app has here gets a row whose
// buttons copy its hook line or the agent's hook settings to the clipboard and replace its token.
// Under the inboxes it holds the app's keyboard shortcut rows (app/shortcuts), whose choices are
// saved at once. `ShellOperations::showSetup` opens it. When the library's apps change it goes on
// with the new object for its app, keeping what was typed. Everything runs on the GUI thread.
//
//   SetupPanel::show(app, library, windows, /*activate=*/true);

#include "app/runtime/RunningApp.h"
#include "app/windows/NextTurn.h"
#include "core/shell/SetupView.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickWindow;

namespace merrowby {

namespace ui {
class ViewHost;
}
class BucketForm;
class Library;
struct ShortcutRows;
struct WindowContext;

class SetupPanel : public QObject {
    Q_OBJECT
public:
    // Opens the app's sheet, or brings the open one forward with its edits, as the key window.
    // `activate` is false only for an agent's install or update: the popovers stay as they are
    // and no activation of the program's own is run, but the sheet still takes the keyboard.
    // Null, and nothing shown, in a program without a GUI application or a screen. `windows`
    // outlives the sheet.
    static SetupPanel* show(RunningApp& app, Library& library, const WindowContext& windows, bool activate);
    // The open sheets by app id.
    static const QHash<QString, SetupPanel*>& open();

    ~SetupPanel() override;

    RunningApp* app() const { return m_app; }
    const SetupModel& model() const { return m_model; }
    QQuickWindow* window() const;
    ui::ViewHost& host() const;

    // ---- what the sheet's controls do ----
    // Changes a setting's value as the view asks.
    void change(const QString& key, const SetupView::Change& change);
    void typeSecret(const QString& name, const QString& text);
    // "Done": saves and closes when nothing required is missing; else flags what is.
    void done();
    // "Not now": closes without saving.
    void cancel();
    // Writes the typed keys and the settings and refreshes the app; false when something stopped
    // it (the sheet then shows why and keeps the edits).
    bool save();
    // Whether every connection a connection setting names has a key in the keyring.
    bool pickedConnectionsHaveKeys() const;
    // Saves the new-connection form of the connection setting `key`.
    void saveConnection(const QString& key, const JSONValue& setting);
    // Opens, or changes what is typed in, the new-connection form of a connection setting.
    void editNewConnection(const QString& key, const SetupModel::NewConnection& form);
    // Saves, then runs the app's `action` once to test the connection setting `key`; ends when
    // the run has ended.
    QCoro::Task<void> test(QString key, QString action);
    // Saves, then runs the app's source now so a select can take its choices from it; ends when
    // the run has ended. Nothing for an app that hasn't been approved.
    QCoro::Task<void> loadOptions(QString source);

    // ---- the inbox rows (SetupPanelInboxes.cpp) ----
    // Asks the relay for the inbox's public URL (a new one when `rotate`; `deliver` changes its
    // target); only the latest request of an inbox is applied. Ends with the answer.
    QCoro::Task<void> requestPublicURL(QString inbox, bool rotate, std::optional<QString> deliver);
    // Removes the inbox's public URL at the relay and forgets it here either way; a failure is
    // shown under its inbox, as a failed "New token" is.
    QCoro::Task<void> removePublicURL(QString inbox);
    // Replaces the inbox's token in the store; a failure is shown.
    void newToken(const QString& inbox);
    // What the inbox rows do, for the view.
    InboxActions inboxActions();
    // ---- the fields' choosers and forms ----
    // Each asks through the desktop's chooser (app/files' FileChooser::choose) over the sheet and
    // writes the answer under the key; a cancelled chooser, or a sheet closed meanwhile, changes
    // nothing. A folder setting's "create" folder is made first only when the person agrees and
    // `creatableFolder` allows it; a file is offered by the names of its accepted types, hidden
    // files shown when the start path is hidden; applications are the desktop entries of the
    // applications folders, kept as their desktop ids with their names. The repeats of a Return
    // held in a chooser's dialog press nothing in the sheet (RepeatGuard).
    QCoro::Task<void> chooseFolder(QString key, JSONValue setting);
    QCoro::Task<void> chooseFile(QString key, JSONValue setting);
    QCoro::Task<void> chooseApps(QString key);
    // Opens the bucket form of the storage setting `key` ("Use a bucket…", core/shell's
    // BucketForm) in a window of its own over the sheet, or closes it (none). Its Save stores the
    // setting's value; closing its window closes the form.
    void editBucket(std::optional<QString> key);
    QQuickWindow* bucketWindow() const;
    ui::ViewHost* bucketHost() const;
    // Loads the calendar ("calendar.calendars") or reminder list ("reminders.lists") names of a
    // setting once; a failure is kept for "Try Again".
    QCoro::Task<void> loadNames(QString key, QString type);

    // Where every sheet's names come from: Evolution Data Server unless a test says otherwise
    // (none: back to it).
    using NamesSource = std::function<QCoro::Task<QStringList>(bool reminderLists)>;
    static void setNamesSource(NamesSource source);
    // Asks whether to make a folder that a setting starts in; a dialog over the sheet unless a
    // test says otherwise.
    using ConfirmCreate = std::function<QCoro::Task<bool>(QString folder)>;
    void setConfirmCreate(ConfirmCreate confirm) { m_confirmCreate = std::move(confirm); }

    // The folder a setting's "create" may make of `path` (after "~" is expanded): an absolute
    // path inside `home`, without "." or ".." parts, and with no symbolic link on the way;
    // none otherwise.
    static std::optional<QString> creatableFolder(const QString& path, const QString& home);
    // The text with a leading "~" made the home folder.
    static QString expandedHome(const QString& path);

Q_SIGNALS:
    void closed();

private:
    SetupPanel(RunningApp& app, Library& library, const WindowContext& windows);
    void present(bool activate);
    void bringForward(bool activate);
    void redraw();
    void redrawSoon();
    void windowClosing();
    void logSaved(const QString& connection) const;
    // Listens to `app` in place of the object before it.
    void follow(RunningApp& app);
    // Goes on with the library's object for the app's id, or closes when it holds none.
    void followLibrary();

    class Window;
    void bucketClosed();
    void redrawBucket();
    const WindowContext& m_windows;
    std::unique_ptr<Window> m_bucketWindow;
    ui::ViewHost* m_bucketHost = nullptr;
    std::shared_ptr<BucketForm> m_bucketForm;
    ConfirmCreate m_confirmCreate;
    QPointer<RunningApp> m_app;
    std::vector<QMetaObject::Connection> m_appChanged;
    QPointer<Library> m_library;
    QString m_id;
    SetupModel m_model;
    std::unique_ptr<Window> m_window;
    ui::ViewHost* m_host = nullptr;
    // The app's shortcut rows: what is being recorded and the refusals, for as long as the sheet.
    std::unique_ptr<ShortcutRows> m_shortcutRows;
    NextTurn m_redraw{this, [this] { redraw(); }};
};

} // namespace merrowby
