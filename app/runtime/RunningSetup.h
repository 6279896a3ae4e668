#pragma once

// What the person sets up for a running app: its settings (folders an agent chose wait for the
// person), the connections it lacks a key for and the sign-ins it lacks a token for, and
// whether it needs any of that before it can run.
//
// Main thread only. A whole-value assignment announces only when the value differs.

#include "core/json/JSONValue.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace merrowby {

class RunningApp;

class RunningSetup : public QObject {
    Q_OBJECT

public:
    // `seed`'s "settings" object stands in for the saved settings of an app without a store.
    RunningSetup(RunningApp& app, const JSONObject& seed);

    const JSONObject& settings() const { return m_settings; }
    void setSettings(JSONObject settings);
    // Settings an agent chose: a folder, storage or file setting that would name another place
    // waits for the person (pendingFolders); the rest apply at once. Gives the keys that wait.
    QStringList setSettingsFromAgent(const JSONObject& settings);
    const JSONObject& pendingFolders() const { return m_pendingFolders; }
    // The person's answer on the folders that wait: confirmed, they apply; else they go.
    void settlePendingFolders(bool confirmed);

    const QStringList& missingConnections() const { return m_missingConnections; }
    const QStringList& missingSignIns() const { return m_missingSignIns; }
    // Reads both lists again.
    void refreshMissing();
    // After a failed run: when the sign-ins missing changed, reads both again and lets the
    // library start or stop the app.
    void recheckSignIns();
    void signOut(const QString& provider);
    // What a refusal for missing sign-ins says.
    QString signInPrompt() const;

    // A required setting is unset or a connection's key is missing.
    bool needsSetup() const;
    bool needsSetupOrSignIn() const { return needsSetup() || !m_missingSignIns.isEmpty(); }
    // The app has anything to set up: settings, connections, inboxes or shortcuts.
    bool hasSetup() const;

Q_SIGNALS:
    void settingsChanged();
    void connectionsChanged();
    void signInsChanged();

private:
    QStringList currentMissingSignIns() const;

    RunningApp& m_app;
    JSONObject m_settings;
    JSONObject m_pendingFolders;
    QStringList m_missingConnections;
    QStringList m_missingSignIns;
};

} // namespace merrowby
