#pragma once

// One change at a time per app: an archive, restore, full-access change, grant of missing
// permissions or review of an app while another is under way (one waiting on its question or
// sheet) is refused with `busySentence`. `archive` and `restore` throw it; the others tell it
// through the app's alert (`sayBusy`). Main thread only.

#include "core/grants/GrantRecord.h"

#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace merrowby {

class RunningApp;
class StoreFiles;

class LibraryChanges {
public:
    LibraryChanges();

    // Whether a change of the app is under way.
    bool isChanging(const QString& id) const { return m_changing->contains(id); }
    // "Another change to <name> is still under way. Try again once it's done."
    static QString busySentence(const QString& name);
    // Tells the person through the app's alert that another change is under way.
    static void sayBusy(const RunningApp& app);

    // Marks the app as being changed while it lives; `held` is false when it already was. A
    // hold that outlives the library (a question still open when it went) lets go of nothing.
    class Hold {
    public:
        Hold(LibraryChanges& changes, QString id);
        // The same for a change the person asked for: when another is under way, they are told
        // (`sayBusy`).
        Hold(LibraryChanges& changes, const RunningApp& app);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        bool held() const { return m_held; }

    private:
        std::weak_ptr<QSet<QString>> m_changing;
        QString m_id;
        bool m_held = false;
    };

    // The opening of a change to an app's grants record: the record as the store has it, and the
    // change held while this lives. False, with nothing held, when the app has no record (nothing
    // said) or another change is under way (said through the app's alert).
    class RecordChange {
    public:
        RecordChange(LibraryChanges& changes, const StoreFiles& store, const RunningApp& app);
        explicit operator bool() const { return m_hold && m_hold->held(); }
        std::optional<GrantRecord> record;

    private:
        std::optional<Hold> m_hold;
    };

private:
    std::shared_ptr<QSet<QString>> m_changing;
};

} // namespace merrowby
