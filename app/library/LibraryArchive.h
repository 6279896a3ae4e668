#pragma once

// Archiving: an app leaves the library for the store's "archived" folder, stopped and with
// everything it held released (recordings, picked files, sign-ins, its workspace tiles, its card
// app); the sweep that archives scratch apps nobody used for a day, after deleting archived
// scratch apps older than thirty days; keeping a scratch app and restoring an archived one. The
// store does the file work. Main thread only.

#include "core/store/StoreFiles.h"

#include <QString>

namespace merrowby {

class Library;
class LibraryChanges;
class LibraryChoices;
class RunningApp;

class LibraryArchive {
public:
    LibraryArchive(Library& library, StoreFiles& store, LibraryChanges& changes, LibraryChoices& choices);

    // Moves the app to "archived" with a reason ("auto", "user" or the agent's). Throws
    // StoreError when the folder can't be moved, and the busy sentence while another change of
    // the app is under way.
    void archive(RunningApp& app, const QString& reason);
    // Purges archived scratch apps older than 30 days and archives stale scratch apps.
    void archiveStaleScratch();
    // Turns a scratch app into a kept one; a store failure does nothing.
    void keep(RunningApp& app);
    // Moves an archived app back. Throws the store's error, and the busy sentence while another
    // change of the app is under way.
    void restore(const StoreFiles::ArchivedApp& archived, bool scratch);

private:
    Library& m_library;
    StoreFiles& m_store;
    LibraryChanges& m_changes;
    LibraryChoices& m_choices;
};

} // namespace merrowby
