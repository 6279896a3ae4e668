#pragma once

// What the program derives from a running app for what runs in it: its scope, the permission
// subject of a run, the files it may touch, its folders, its activity log and the pictures its
// cards load.

#include "core/expr/Scope.h"
#include "core/grants/EventLog.h"
#include "core/grants/GrantRecord.h"
#include "core/grants/Origin.h"
#include "core/json/JSONValue.h"
#include "core/network/RemotePicture.h"
#include "core/store/StoreFiles.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace merrowby {

class RunningApp;
struct FileAccess;
struct SandboxSetup;

class RunningEnvironment {
public:
    explicit RunningEnvironment(RunningApp& app) : m_app(app) {}

    Scope scope() const;
    // While one lives, the scopes `scope()` makes note what is read of them into `reads`: a card
    // host draws through one to learn which values its drawing reads. Main thread only.
    class Recording {
    public:
        Recording(const RunningEnvironment& environment, std::shared_ptr<ScopeReads> reads);
        ~Recording();
        Recording(const Recording&) = delete;
        Recording& operator=(const Recording&) = delete;

    private:
        const RunningEnvironment& m_environment;
        std::shared_ptr<ScopeReads> m_before;
    };
    // The subject of a run that `via` started, with the app's saved connections, sandbox, sign-in
    // providers and settings.
    GrantSubject subject(const Origin& via) const;
    // None for an app without a store.
    std::shared_ptr<const FileAccess> fileAccess() const;
    // What the app's cards may read outside its folders: the file access without the saved
    // connections (they name buckets, never a local file), built again only once the settings
    // change, since pictures ask on every draw. Main thread only; none without a store.
    std::shared_ptr<const FileAccess> readAccess() const;
    std::optional<QString> appFolder() const;
    // Whether `appFolder` gives one, without looking at the store for which.
    bool hasAppFolder() const;
    std::optional<QString> scriptsFolder() const;
    // A remote picture for the app's cards, its long side at most `maxPixels`: fetched through
    // the app's net grants (the image origin) and cached in "tmp/<id>/images" of the store;
    // none for an app without a store and whenever the picture can't be had.
    QCoro::Task<std::optional<RemoteImages::Picture>> loadImage(QString address, int maxPixels) const;

    EventLog eventLog() const;
    void appendEvent(const QString& type, const std::optional<QString>& name, const JSONValue& data,
                     const Origin& via) const;

private:
    // The subject from one read of the saved connections.
    GrantSubject subjectFrom(const Origin& via, const StoreFiles::ConnectionsState& connections) const;
    // The folders a sandboxed run may write and read, from the app's folder, storage and file
    // settings and its write grants.
    void sandboxFolders(SandboxSetup& setup) const;
    std::shared_ptr<const FileAccess> fileAccessFrom(const JSONObject& connections) const;

    RunningApp& m_app;
    mutable std::shared_ptr<ScopeReads> m_recording; // the reads the scopes made now note, if any
    mutable std::shared_ptr<const FileAccess> m_readAccess;
    mutable JSONObject m_readSettings; // the settings `m_readAccess` was built from
};

} // namespace merrowby
