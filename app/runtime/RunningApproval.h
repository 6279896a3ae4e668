#pragma once

// What the person approved of a running app and what changed since: its grants (dropped when
// pinned to another behaviour than the document's), full access and its trust key, the
// sandboxed-run mark, the carried files that differ from the approved ones and the protected
// files changed outside the program.
//
// Main thread only. A whole-value assignment announces only when the value differs, the
// sandboxed-run mark set in place always.

#include "core/grants/GrantRecord.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace merrowby {

class RunningApp;

class RunningApproval : public QObject {
    Q_OBJECT

public:
    explicit RunningApproval(RunningApp& app);

    const std::optional<GrantRecord>& grants() const { return m_grants; }
    void setGrants(std::optional<GrantRecord> grants);
    // Full access is on and pinned to the document and files as they are.
    bool isTrusted() const;
    // Records once, in the store and the grants held, that a script or command ran sandboxed.
    void noteSandboxedRun();
    // The app declares a command or script permission.
    bool runsCommands() const;

    // The carried files that differ from the approved ones, and the protected files changed
    // outside the program since approval; `refreshChanges` reads both again.
    const QStringList& changedFiles() const { return m_changedFiles; }
    const QStringList& changedOutside() const { return m_changedOutside; }
    void refreshChanges();

Q_SIGNALS:
    void grantsChanged();
    void changedFilesChanged();
    void changedOutsideChanged();

private:
    QString trustKey() const;

    RunningApp& m_app;
    std::optional<GrantRecord> m_grants;
    QStringList m_changedFiles;
    QStringList m_changedOutside;
    mutable std::optional<std::pair<QMap<QString, QString>, QString>> m_trustKeyCache;
};

} // namespace merrowby
