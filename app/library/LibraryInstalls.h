#pragma once

// Installing and updating an approved app: the bytes checked to be a JSON object before the
// store is touched, the approval completed from the one before (`completedApproval`: the
// behaviour pinned, trust, sandboxed runs and sync carried over), the version written by the
// store with its record (a record that can't be written fails the install), the inbox tokens and
// relay registrations kept in step, the "app.installed" or "app.updated" record (and
// "permission.granted" for what it adds), the new version loaded (one that doesn't load is an
// `InstallError` carrying its version), the old object's holdings released (the library's
// takeover), the app turned on, and `startOrStop`. Main thread only.

#include "core/base/Error.h"
#include "core/store/AppFiles.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace merrowby {

struct GrantRecord;
class Library;
class LibraryChoices;
class LibrarySync;
class RunningApp;
class StoreFiles;

// An install that did not complete: bytes that are not an app document (nothing was written;
// no version), or a new version that was written with its approval but could not be loaded
// afterwards (the version the store holds; the library keeps the app's old object).
class InstallError : public Error {
public:
    InstallError(QString message, std::optional<int64_t> version) : Error(std::move(message)), version(version) {}
    std::optional<int64_t> version;
};

class LibraryInstalls {
public:
    LibraryInstalls(Library& library, StoreFiles& store, LibraryChoices& choices, LibrarySync& sync);

    // Installs or updates an approved document with its files; the new version number.
    // Throws the store's error when the version or its approval record can't be written (nothing
    // of it then stays), and InstallError for bytes that are not a JSON object (before the store
    // is touched) or a version that was written but doesn't load.
    int64_t install(const QByteArray& data, const QString& id, const GrantRecord& grant, const QString& via,
                    bool scratch, const AppFiles::FileSet& files);

private:
    // The install's steps after its version is written: the sync inboxes' tokens and relay
    // registrations kept in step with the new version, the install and the permissions it adds
    // recorded, the new version loaded (InstallError when it doesn't), and the app turned on
    // (and, when it is `first` installed, marked new).
    void keepInboxesInStep(const QString& id, const std::optional<GrantRecord>& old, const GrantRecord& record,
                           const QSet<QString>& oldInboxes, const QSet<QString>& newInboxes);
    void recordInstall(const QString& id, const std::optional<GrantRecord>& old, const GrantRecord& record,
                       int64_t version, const QString& via) const;
    std::shared_ptr<RunningApp> loadInstalled(const QString& id, int64_t version);
    void turnOnInstalled(const QString& id, bool first);

    Library& m_library;
    StoreFiles& m_store;
    LibraryChoices& m_choices;
    LibrarySync& m_sync;
};

} // namespace merrowby
