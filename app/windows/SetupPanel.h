#pragma once

// An app's setup sheet: a floating window, one per app at most, in which the person fills the
// settings the app asks for and pastes the keys of the connections it uses. "Done" saves the
// keys to the keyring and the settings to the app's settings file, lets the library start the
// app and closes the sheet once nothing required is missing; "Not now", Escape and closing the
// window drop what was typed. Under the inboxes it holds the app's keyboard shortcut rows, whose
// choices are saved at once. Everything runs on the GUI thread.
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

#include <memory>
#include <vector>

class QQuickWindow;

namespace merrowby {

namespace ui {
class ViewHost;
}
class Library;
struct ShortcutRows;
struct WindowContext;

class SetupPanel : public QObject {
    Q_OBJECT
public:
    // Opens the app's sheet, or brings the open one forward with its edits. `activate` is false
    // only for an agent's install or update: the window the person works in keeps the focus.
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
    const WindowContext& m_windows;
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
