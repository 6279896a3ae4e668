#pragma once

// The setup sheet as a view tree: the app's header, one row per setting the app asks for (the
// control chosen by the setting's type, the "Sends to" line of a network destination and the
// problem under it), one key row per connection the app uses, one row per inbox the app has
// here (its hook line and the buttons that copy it), the app's keyboard shortcut rows when the
// window gives them, and "Not now" and "Done". The sheet's window owns the model; every edit
// reaches it through the view's handlers, and the window draws the view again from the changed
// model.
//
//   SetupView view{face, document, state, missing, model, handlers};
//   host.setView(view.body());

#include "core/json/JSONValue.h"
#include "core/shell/AppLook.h"
#include "core/shell/SetupInboxes.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace merrowby {

namespace view {
class View;
}

// Everything the sheet shows and edits.
struct SetupModel {
    // A connection form opened by a connection setting's "Add New…", as typed.
    struct NewConnection {
        QString name;
        QString user;
        QString secret;
        std::optional<QString> problem;
    };
    // The outcome of a connection setting's last test.
    struct Tested {
        bool ok = false;
        QString message;
    };

    JSONObject values;                   // the settings as edited; a key without a member has no value
    QMap<QString, QString> secrets;      // keys typed for connections, by name, not saved yet
    bool triedDone = false;              // "Done" was pressed once: missing entries are flagged
    QMap<QString, NewConnection> adding; // open new-connection forms, by setting key
    QMap<QString, Tested> tested;        // by setting key
    QSet<QString> busy;                  // a setting key while its test runs, "source:<name>" while
                                         // that source runs for a select's choices
    // Why a typed key couldn't be saved, by connection name; the key stays typed.
    QMap<QString, QString> keyProblems;
    // What stopped the last save, shown at the foot of the sheet until the next one.
    struct Alert {
        QString message;
        QString detail;
    };
    std::optional<Alert> alert;
    SetupInboxState inboxes; // the inbox rows' public URLs, requests and failures (SetupInboxes.h)

    // The storage setting whose bucket form is open, at most one.
    std::optional<QString> editingBucket;
    // Calendar or reminder list names loaded for a setting key; absent until a load succeeds.
    QMap<QString, QStringList> eventKitNames;
    // Why the last load for a setting key failed; removed by a load that succeeds.
    QMap<QString, QString> eventKitProblem;
};

namespace SetupSheet {

inline constexpr double width = 400;
inline constexpr double padding = 24;
inline constexpr double spacing = 16;

// The sheet's window title: "Set up " and the document's "name" when it is a text, else the id.
QString title(const JSONValue& document, const QString& id);
// The document's "name" when it is a text, else the id.
QString name(const JSONValue& document, const QString& id);

// A number field's text read as the value to store: a finite number when the whole text is one
// decimal literal, else the text itself; none for an empty text.
std::optional<JSONValue> numberValue(const QString& text);
// The text without the spaces and tabs at its ends; line breaks stay.
QString trimmedBlanks(const QString& text);
// The text without white space and line breaks at its ends.
QString trimmedAll(const QString& text);

} // namespace SetupSheet

struct SetupView {
    // Given a value's current form (none: no value), the new one (none: remove the key).
    using Change = std::function<std::optional<JSONValue>(const std::optional<JSONValue>& current)>;

    AppFace app;                    // the header's icon
    JSONValue document;             // the app's document
    JSONObject state;               // the app's state: choices that a select takes from it
    QStringList missingConnections; // connection names without a key on this computer
    SetupModel model;

    // Changes the value under a setting key as the function says, from the model's current one.
    std::function<void(const QString& key, Change change)> change;
    // Stores the text typed for a connection's key.
    std::function<void(const QString& name, const QString& text)> typeSecret;
    std::function<void()> done;
    std::function<void()> cancel;
    // Puts a text on the clipboard, in place of what was there.
    std::function<void(const QString& text)> copy;
    // Replaces the token of one of the app's inboxes; the old one stops working.
    std::function<void(const QString& inbox)> newToken;
    // The inbox rows' public URLs through the relay.
    InboxActions inboxActions{};

    // ---- what the choosing fields read and do ----
    JSONObject meta{};        // the app's sources' meta: a source's last error
    JSONObject connections{}; // the store's connection records; empty while there is no library
    // Whether the keyring holds a key under the name.
    std::function<bool(const QString& name)> hasKey{};
    // The choosers: each writes its answer into the model under the key, or nothing when cancelled.
    std::function<void(const QString& key, const JSONValue& setting)> chooseFolder{};
    std::function<void(const QString& key, const JSONValue& setting)> chooseFile{};
    std::function<void(const QString& key)> chooseApps{};
    // Runs the app's source now, for a select that takes its choices from it.
    std::function<void(const QString& source)> loadOptions{};
    // Opens or changes (a form) or closes (none) the new-connection form of a connection setting.
    std::function<void(const QString& key, std::optional<SetupModel::NewConnection> form)> editNewConnection{};
    std::function<void(const QString& key, const JSONValue& setting)> saveConnection{};
    // Runs the app's action `test` for the connection setting `key`.
    std::function<void(const QString& key, const QString& test)> test{};
    // Opens (a key) or closes (none) a storage setting's bucket form.
    std::function<void(std::optional<QString> key)> editBucket{};
    // Loads the calendar ("calendar.calendars") or reminder list ("reminders.lists") names for a key.
    std::function<void(const QString& key, const QString& type)> loadNames{};
    // The app's keyboard shortcut rows, drawn after the inboxes; none: the sheet has none.
    std::function<view::View()> shortcutRows = {};

    view::View body() const;

    // One setting's field with the lines under it.
    view::View field(const JSONValue& setting, const QString& key, const QString& label,
                     const std::optional<JSONValue>& value, const std::optional<QString>& problem) const;
    // The toggle, select, number, duration or text control of a definition; `set` stores.
    view::View basicControl(const QString& label, const JSONValue& setting, const std::optional<JSONValue>& value,
                            std::function<void(std::optional<JSONValue>)> set, const QString& id) const;
    // A "list" setting: its entries, each with its fields and a remove button, then "Add".
    view::View listField(const JSONValue& setting, const QString& key, const QString& label,
                         const std::optional<JSONValue>& value) const;
    // The key row of one connection the document names; Return in its field does nothing.
    view::View connectionKeyRow(const QString& name, bool missing) const;
    // How one of the app's inboxes is reached: its hook line, the buttons that copy it or the
    // agent's hook settings, the one that replaces its token, and its public URL
    // (SetupInboxes.cpp).
    view::View inboxRow(const QString& inbox) const;
    // The inbox's public URL through the relay, once asked for, with its delivery target.
    view::View publicAddress(const QString& inbox) const;

    // The fields that are filled by choosing.
    view::View sourceChoicesField(const JSONValue& setting, const QString& key, const QString& label,
                                  const std::optional<JSONValue>& value) const;
    view::View folderRow(const JSONValue& setting, const QString& key, const std::optional<JSONValue>& value) const;
    view::View fileRow(const JSONValue& setting, const QString& key, const std::optional<JSONValue>& value) const;
    view::View storageField(const JSONValue& setting, const QString& key, const QString& label,
                            const std::optional<JSONValue>& value) const;
    view::View appsField(const QString& key, const QString& label, const std::optional<JSONValue>& value) const;
    view::View calendarsField(const QString& key, const QString& label, const std::optional<JSONValue>& value) const;
    view::View reminderListField(const QString& key, const QString& label, const std::optional<JSONValue>& value) const;
    view::View connectionField(const JSONValue& setting, const QString& key, const QString& label,
                               const std::optional<JSONValue>& value) const;
    // The names of the saved connections a connection setting of that kind may pick, sorted.
    QStringList savedConnectionNames(const QString& kind) const;

    // The one-line summary of a storage value.
    static QString storageSummary(const std::optional<JSONValue>& value);
    // A path with the home folder written "~".
    static QString abbreviated(const QString& path);

    // The agent events the copied hook settings run the hook line for.
    static const QStringList& hookEvents();
};

} // namespace merrowby
