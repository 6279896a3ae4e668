/*
 * Keeps one shared set of app ids, where an id's presence means a change is under way. A `Hold`
 * puts the id in and takes it out when destroyed, so early returns and exceptions release it too;
 * `RecordChange` reads the grants record and then takes a hold.
 */
#include "app/library/LibraryChanges.h"

#include "app/runtime/AppSandbox.h"
#include "app/runtime/RunningApp.h"
#include "core/store/StoreFiles.h"

namespace merrowby {

LibraryChanges::LibraryChanges() : m_changing(std::make_shared<QSet<QString>>()) {}

QString LibraryChanges::busySentence(const QString& name)
{
    return QStringLiteral("Another change to ") + name
           + QStringLiteral(" is still under way. Try again once it's done.");
}

void LibraryChanges::sayBusy(const RunningApp& app)
{
    AppSandbox::showSandboxMessage(app, busySentence(app.document()["name"].stringValue().value_or(app.id())),
                                   QString());
}

LibraryChanges::Hold::Hold(LibraryChanges& changes, QString id) : m_changing(changes.m_changing), m_id(std::move(id))
{
    // `m_held` stays false, so destroying this refused hold leaves the id to the hold that
    // inserted it.
    if (changes.m_changing->contains(m_id))
        return;
    changes.m_changing->insert(m_id);
    m_held = true;
}

LibraryChanges::Hold::Hold(LibraryChanges& changes, const RunningApp& app) : Hold(changes, app.id())
{
    if (!m_held)
        sayBusy(app);
}

LibraryChanges::RecordChange::RecordChange(LibraryChanges& changes, const StoreFiles& store, const RunningApp& app)
    : record(store.grants(app.id()))
{
    if (record)
        m_hold.emplace(changes, app);
}

LibraryChanges::Hold::~Hold()
{
    if (!m_held)
        return;
    if (const std::shared_ptr<QSet<QString>> changing = m_changing.lock())
        changing->remove(m_id);
}

} // namespace merrowby
