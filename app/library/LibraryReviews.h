#pragma once

// The two reviews a card offers, each on the approval sheet with what is there now and the
// carried scripts' texts, then a reload:
// - of a change made outside the program (the document or a protected file; "a change outside
//   Merrowby"), which approves the app afresh: the senders kept, full access and sync off,
//   settings changed outside removed (the sheet doesn't show them, and a setting may name a
//   host), the connections accepted when they were among the changes, and every other app that
//   waited on them alone taken off its notice;
// - of carried files changed on this computer ("a change on this computer"), which pins them
//   again and keeps the rest of the approval.
// The files and the record read before the question are the ones saved after it, so a file
// changed while the sheet was open shows up as changed again after the reload. Main thread only.

#include <QCoroTask>

namespace merrowby {

class Library;
class LibraryChanges;
class LibrarySync;
class RunningApp;
class StoreFiles;

class LibraryReviews {
public:
    LibraryReviews(Library& library, StoreFiles& store, LibraryChanges& changes, LibrarySync& sync);

    // The approval sheet for a change made outside the program; on Allow a fresh approval of
    // the document as it is and a reload. Nothing for an app no longer installed or unchanged.
    QCoro::Task<void> reviewOutsideChange(RunningApp& app);
    // The approval sheet for carried files changed on this computer; on Allow the files are
    // pinned again, the rest of the approval kept, and the app reloaded.
    QCoro::Task<void> reviewScriptChange(RunningApp& app);

private:
    Library& m_library;
    StoreFiles& m_store;
    LibraryChanges& m_changes;
    LibrarySync& m_sync;
};

} // namespace merrowby
