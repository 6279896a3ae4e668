/*
 * Holds what the connection settings show and carries out the edits, keeping two places in step: a
 * connection's record in connections.json and its key in the keyring. reload() is the centre: it
 * reads the store, renews or drops the detail and notifies, and a save, delete or accepted review
 * that succeeds ends in it. Adding and having a selection exclude each other. The detail is a
 * shared object, so a question or test that outlives a click can hold it weakly and find out later
 * whether it is still there.
 */
#include "core/shell/ConnectionsModel.h"

#include "core/async/OffThread.h"
#include "core/grants/EventLog.h"
#include "core/grants/Origin.h"
#include "core/network/Connections.h"
#include "core/network/RedirectGuard.h"
#include "core/permissions/Permission.h"
#include "core/platform/Platforms.h"
#include "core/process/Sandbox.h"
#include "core/text/Unicode.h"

#include <utility>

namespace merrowby {

namespace {

// These strings are also the values stored under "kind" in the records, so changing one would stop
// existing records from matching.
const QString bearer = QStringLiteral("bearer");
const QString apiKey = QStringLiteral("api_key");
const QString basic = QStringLiteral("basic");
const QString headers = QStringLiteral("headers");

const QString headersMessage = QStringLiteral("Custom headers are a JSON object, like {\"X-Token\": \"…\"}");

// Gives none for a null record, a missing member and a member that isn't text alike, so callers
// can chain value_or without checking the record first.
std::optional<QString> textMember(const JSONValue* record, const QString& key)
{
    const JSONValue* member = record ? record->member(key) : nullptr;
    return member ? member->stringValue() : std::nullopt;
}

// Checks the outer shape alone: "{}" passes, while a list, a bare string or broken JSON doesn't.
// The header values inside aren't looked at here.
bool isHeadersObject(const QString& text)
{
    const std::optional<JSONValue> parsed = JSONValue::parse(text.toUtf8());
    return parsed && parsed->isObject();
}

// Plain http carries a key only to this computer itself: anyone on the way could read it. A
// name below "localhost" isn't in the hosts file, so the network's name server would say
// where it goes.
bool carriesKeyTo(const QUrl& url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    // QUrl gives an IPv6 host without its brackets, hence the plain "::1". "localhost" passes, as
    // it doesn't end in ".localhost" with the dot, while "app.localhost" is refused.
    const QString host = url.host().toLower();
    return host == QLatin1String("::1")
           || (Sandbox::isLoopbackHost(host) && !host.endsWith(QLatin1String(".localhost")));
}

QString noKeyringFailure(const QString& name)
{
    return QStringLiteral("Couldn't save '") + name + QStringLiteral("' to the keyring (no keyring here).");
}

QString hostProblem(const QString& host)
{
    return u'\'' + host + QStringLiteral("' isn't a host name, like ") + ConnectionsModel::exampleHost;
}

QString emptyKeyProblem(const QString& kind)
{
    return kind == basic ? QStringLiteral("Enter the password") : QStringLiteral("Paste the key");
}

} // namespace

// ---- kinds ----

const std::vector<ConnectionKindChoice>& ConnectionKinds::choices()
{
    // Built once, on first use, and then shared, so the references that choices() and choice()
    // hand out stay good for the life of the program.
    static const std::vector<ConnectionKindChoice> list = [] {
        std::vector<ConnectionKindChoice> made;
        for (const QString& kind : Connections::kinds()) {
            // A kind without a branch of its own gets the bearer texts but keeps its own name in
            // `kind`, so a new entry in Connections::kinds() shows up here as a second "Bearer
            // token" until it gets a branch.
            if (kind == apiKey)
                made.push_back({kind, QStringLiteral("API key"), QStringLiteral("Paste the key or token"),
                                QStringLiteral("Paste the new key")});
            else if (kind == basic)
                made.push_back({kind, QStringLiteral("Username and password"), QStringLiteral("Password"),
                                QStringLiteral("Password")});
            else if (kind == headers)
                made.push_back({kind, QStringLiteral("Custom headers (JSON)"),
                                QStringLiteral("{\"Header\": \"value\"}"), QStringLiteral("{\"Header\": \"value\"}")});
            else
                made.push_back({kind, QStringLiteral("Bearer token"), QStringLiteral("Paste the key or token"),
                                QStringLiteral("Paste the new key")});
        }
        return made;
    }();
    return list;
}

// An unknown kind falls through to the first choice, so Connections::kinds() must not be empty and
// its first kind decides what such a record looks like.
const ConnectionKindChoice& ConnectionKinds::choice(const QString& kind)
{
    for (const ConnectionKindChoice& choice : choices())
        if (choice.kind == kind)
            return choice;
    return choices().front();
}

// ---- the list ----

std::shared_ptr<ConnectionsModel> ConnectionsModel::make(ConnectionsServices services)
{
    return std::make_shared<ConnectionsModel>(std::move(services));
}

ConnectionsModel::ConnectionsModel(ConnectionsServices services) : m_services(std::move(services)) {}

QStringList ConnectionsModel::names() const
{
    return Unicode::sortedByCodePoints(m_all.keys());
}

// A null record reads as "bearer". The endpoint is consulted only when the record has no host
// text, and one that gives no host name leaves the kind alone.
QString ConnectionsModel::summary(const JSONValue* record)
{
    const QString kind = textMember(record, QStringLiteral("kind")).value_or(bearer);
    std::optional<QString> place = textMember(record, QStringLiteral("host"));
    if (!place)
        if (const std::optional<QString> endpoint = textMember(record, QStringLiteral("endpoint"))) {
            const QUrl url(*endpoint);
            if (url.isValid() && !url.host().isEmpty()) {
                QStringList labels = url.host().split(u'.', Qt::SkipEmptyParts);
                // Keeps the end of a long host name: "files.eu.storage.example.com" has 5 labels,
                // so mid(2) leaves "storage.example.com". Three labels or fewer stay as they are.
                if (labels.size() > 3)
                    labels = labels.mid(labels.size() - 3);
                place = labels.join(u'.');
            }
        }
    return place ? kind + QStringLiteral(" · ") + *place : kind;
}

QString ConnectionsModel::reviewText(const JSONObject& records)
{
    if (records.isEmpty())
        return QStringLiteral("The list is empty.");
    // Each line also says where the key may go and how it is sent: a file changed outside the
    // program may have dropped the host or moved the key into another header or parameter.
    QStringList lines;
    // Sorted, so that the same records always read the same. An api_key record named "maps" with
    // no host and the query parameter "k" gives "maps: api_key · any host · query k".
    for (const QString& name : Unicode::sortedByCodePoints(records.keys())) {
        const JSONValue record = records.value(name);
        QString line = name + QStringLiteral(": ") + summary(&record);
        // Fetches hold a key to the record's host alone, and to none when it is empty; only a
        // bucket's keys go to its endpoint instead.
        const bool bucket = textMember(&record, QStringLiteral("kind")) == QStringLiteral("s3");
        if (!bucket && textMember(&record, QStringLiteral("host")).value_or(QString()).isEmpty())
            line += QStringLiteral(" · any host");
        if (const std::optional<QString> header = textMember(&record, QStringLiteral("header")))
            line += QStringLiteral(" · header ") + *header;
        if (const std::optional<QString> query = textMember(&record, QStringLiteral("query")))
            line += QStringLiteral(" · query ") + *query;
        lines.append(line);
    }
    return lines.join(u'\n');
}

void ConnectionsModel::appear()
{
    // reload() keeps the edited fields of a pane that is already open, so the pane is loaded once
    // more here to take the stored values, which drops unsaved edits of the kind, host, header and
    // query.
    reload();
    if (m_detail)
        loadDetail();
    changed();
}

void ConnectionsModel::reload()
{
    // The list and its trust come from one read, so they describe the same state of the file.
    const StoreFiles::ConnectionsState state = m_services.store.connectionsState();
    m_all = state.info;
    m_trusted = state.trusted;
    // A review problem matters only while the file is untrusted. review() therefore sets it before
    // calling reload(), which clears it if the file turns out to be trusted after all.
    if (m_trusted)
        m_reviewProblem.reset();
    // The detail lives while its record is shown; a record that comes back loads afresh.
    const JSONValue* record = m_selected ? m_all.find(*m_selected) : nullptr;
    // A record was found only if m_selected has a value, so the branches below may dereference it.
    // While adding, the pane goes even if something were selected.
    if (!record || m_adding) {
        m_detail.reset();
    } else if (!m_detail || m_detail->name != *m_selected) {
        m_detail = std::make_shared<ConnectionDetail>();
        m_detail->name = *m_selected;
        m_detail->info = *record;
        loadDetail();
    } else {
        // A reloaded record doesn't overwrite what is being edited.
        m_detail->info = *record;
    }
    changed();
}

// Needs m_detail to be set. It overwrites the fields that mirror the record, clears the test URL
// and asks the keyring again, but leaves newKey, newUser, the message and the test result alone.
void ConnectionsModel::loadDetail()
{
    ConnectionDetail& d = *m_detail;
    d.kind = textMember(&d.info, QStringLiteral("kind")).value_or(bearer);
    d.host = textMember(&d.info, QStringLiteral("host")).value_or(QString());
    d.header = textMember(&d.info, QStringLiteral("header")).value_or(QString());
    d.query = textMember(&d.info, QStringLiteral("query")).value_or(QString());
    d.testURL.clear();
    d.keySaved = m_services.secrets && m_services.secrets->exists(d.name);
}

void ConnectionsModel::select(const std::optional<QString>& name)
{
    // Choosing the same name again keeps the pane with its unsaved edits. While adding it goes on
    // even for an equal value, because select(none) must still close the form.
    if (name == m_selected && !m_adding)
        return;
    m_adding = false;
    m_selected = name;
    // Without the pane, reload() builds a fresh one for the new name, and it also tells the
    // observers.
    m_detail.reset();
    reload();
}

void ConnectionsModel::startAdding()
{
    m_adding = true;
    m_selected.reset();
    m_form = AddConnectionForm();
    m_detail.reset();
    changed();
}

// The question may stay open for long, and the model may be gone by the time it is answered. So
// the weak pointer is taken before the wait, and after it the members are reached through `self`
// alone.
QCoro::Task<void> ConnectionsModel::review()
{
    const std::weak_ptr<ConnectionsModel> weak = weak_from_this();
    if (!m_services.ask)
        co_return;
    // This copy is both what the question shows and what the file is compared with after the
    // answer.
    const JSONObject shown = m_services.store.unverifiedConnections();
    ConnectionsAlert alert{QStringLiteral("Accept these connection details?"),
                           reviewText(shown),
                           {QStringLiteral("Accept"), QStringLiteral("Not Now")}};
    const std::optional<int> answer = co_await m_services.ask(std::move(alert));
    const std::shared_ptr<ConnectionsModel> self = weak.lock();
    // An empty answer also differs from 0, so closing the question counts as "Not Now".
    if (!self || answer != 0)
        co_return;
    // Accepting signs the file as it stands: only what the question showed is trusted.
    if (self->m_services.store.unverifiedConnections() != shown) {
        self->m_reviewProblem = QStringLiteral("connections.json changed again while you looked, so nothing was "
                                               "accepted. Review it again.");
        self->reload();
        co_return;
    }
    if (self->m_services.store.acceptConnections()) {
        self->logEvent(QStringLiteral("integrity.reviewed"), QString(StoreFiles::connectionsFileName));
        self->m_reviewProblem.reset();
    } else {
        // Nothing was trusted: what the file holds wasn't there to look at.
        self->m_reviewProblem = QStringLiteral("connections.json can't be read, so nothing was accepted. "
                                               "Fix or remove the file, then review it again.");
    }
    self->reload();
}

QDateTime ConnectionsModel::now() const
{
    // The clock can be handed in; without one the system's local time is used.
    return m_services.now ? m_services.now() : QDateTime::currentDateTime();
}

// The event carries a name and never a key, and it is recorded as the user's own doing.
void ConnectionsModel::logEvent(const QString& type, const QString& name) const
{
    m_services.store.events().append(type, std::nullopt, name, JSONValue(), Origin::user().text(), now());
}

// Turns a missing keyring and a ConnectionFailure into a sentence for the form or pane. An
// exception of another type passes through to the caller.
std::optional<QString> ConnectionsModel::writeKey(const QString& name, const QString& value) const
{
    if (!m_services.secrets)
        return noKeyringFailure(name);
    try {
        m_services.secrets->write(name, value);
    } catch (const ConnectionFailure& failure) {
        return failure.message;
    }
    return std::nullopt;
}

// ---- the add form ----

void ConnectionsModel::editForm(const std::function<void(AddConnectionForm&)>& edit)
{
    edit(m_form);
    changed();
}

void ConnectionsModel::cancelAdding()
{
    // startAdding() already cleared the selection, so nothing is selected after this. reload()
    // redraws.
    m_adding = false;
    reload();
}

// Works in two parts: first the checks that change nothing, then the writes, key before record. A
// refusal puts its sentence in the form, which stays open with what was typed.
bool ConnectionsModel::save()
{
    AddConnectionForm& f = m_form;
    const auto refuse = [&](const QString& problem) {
        f.problem = problem;
        changed();
        return false;
    };
    // The name and host are lowercased before they are checked, so "GitHub-Work" is accepted and
    // stored as "github-work".
    const QString name = Unicode::trimmed(f.name).toLower();
    const QString host = Unicode::trimmed(f.host).toLower();
    const QString key = Unicode::trimmedWithLineBreaks(f.key);
    const bool isBasic = f.kind == basic;
    const QString user = Unicode::trimmed(f.user);

    if (!Connections::isName(name))
        return refuse(QStringLiteral("Name it in lowercase with dashes, like github-work"));
    // The keyring is asked as well as the store: a key left there without a record would otherwise
    // be overwritten, and the undo below would then remove a key that this call didn't create.
    if (m_services.store.connections().contains(name) || (m_services.secrets && m_services.secrets->exists(name)))
        return refuse(u'\'' + name + QStringLiteral("' already exists: select it to replace its key"));
    if (!host.isEmpty() && !Permission::isHost(host))
        return refuse(u'\'' + host + QStringLiteral("' isn't a host name"));
    if (key.isEmpty())
        return refuse(emptyKeyProblem(f.kind));
    if (isBasic && user.isEmpty())
        return refuse(QStringLiteral("Enter the username"));
    if (f.kind == headers && !isHeadersObject(key))
        return refuse(headersMessage);
    // Asked before the key is written, so that a file which can't be changed now leaves the
    // keyring untouched.
    if (const std::optional<QString> problem = m_services.store.connectionsChangeProblem())
        return refuse(*problem);
    // A username and password are stored as one value with a colon between them: "ann" and "pw1"
    // become "ann:pw1".
    if (const std::optional<QString> failure = writeKey(name, isBasic ? user + u':' + key : key))
        return refuse(*failure);

    // Empty fields are left out of the record rather than stored as empty text. A header typed
    // before the kind was changed away from api_key is dropped too.
    JSONObject record{{QStringLiteral("kind"), JSONValue(f.kind)}};
    if (!host.isEmpty())
        record.insert(QStringLiteral("host"), JSONValue(host));
    const QString header = Unicode::trimmed(f.header);
    if (f.kind == apiKey && !header.isEmpty())
        record.insert(QStringLiteral("header"), JSONValue(header));
    // With the key written first, a failure here is undone by removing it. `secrets` has a value
    // at this point, since writeKey() would have refused without one.
    if (!m_services.store.saveConnection(name, record, now())) {
        // A key without its record would be a connection nobody can see or remove here. The
        // name was checked to have no item before, so the one removed is the one just written.
        m_services.secrets->remove(name);
        return refuse(QStringLiteral("Couldn't save '") + name
                      + QStringLiteral("' to connections.json, so its key wasn't kept either"));
    }
    logEvent(QStringLiteral("connection.saved"), name);
    if (m_services.refreshMissing)
        m_services.refreshMissing();

    // m_adding has to be cleared before reload(), which drops the pane while adding. With the new
    // name selected, reload() then builds the pane of the record just saved.
    m_adding = false;
    m_selected = name;
    m_detail.reset();
    reload();
    return true;
}

// ---- the detail ----

const ConnectionsModel::ConnectionDetail* ConnectionsModel::detail() const
{
    // The pane can briefly lag behind the selection or the list, so it is handed out only when
    // both still agree with its name. The pointer is good until the pane is replaced, so don't
    // keep it across a reload.
    if (m_adding || !m_selected || !m_detail || m_detail->name != *m_selected || !m_all.contains(*m_selected))
        return nullptr;
    return m_detail.get();
}

void ConnectionsModel::editDetail(const std::function<void(ConnectionDetail&)>& edit)
{
    if (!m_detail)
        return;
    edit(*m_detail);
    changed();
}

// Without an app list nothing is reported as a user. An app whose document has no text under
// "name" is listed by its id.
QStringList ConnectionsModel::usedBy(const QString& name) const
{
    QStringList users;
    if (!m_services.apps)
        return users;
    for (const ConnectionsApp& app : m_services.apps())
        if (Connections::uses(name, app.document, app.settings, std::nullopt))
            users.append(app.document["name"].stringValue().value_or(app.id));
    return users;
}

// Builds the record anew from the fields. The header and query belong to api_key alone, so
// changing the kind to another one drops them. A host typed as " API.Example.com " becomes
// "api.example.com".
JSONObject ConnectionsModel::editedInfo(const ConnectionDetail& d)
{
    JSONObject info{{QStringLiteral("kind"), JSONValue(d.kind)}};
    if (const QString host = Unicode::trimmed(d.host).toLower(); !host.isEmpty())
        info.insert(QStringLiteral("host"), JSONValue(host));
    if (d.kind == apiKey) {
        if (const QString header = Unicode::trimmed(d.header); !header.isEmpty())
            info.insert(QStringLiteral("header"), JSONValue(header));
        if (const QString query = Unicode::trimmed(d.query); !query.isEmpty())
            info.insert(QStringLiteral("query"), JSONValue(query));
    }
    return info;
}

std::optional<QString> ConnectionsModel::detailsProblem(const ConnectionDetail& detail) const
{
    // Comes before the host check, because correcting the host wouldn't help while the connections
    // can't be changed.
    if (std::optional<QString> problem = m_services.store.connectionsChangeProblem())
        return problem;
    if (const QString host = Unicode::trimmed(detail.host).toLower(); !host.isEmpty() && !Permission::isHost(host))
        return hostProblem(host);
    return std::nullopt;
}

void ConnectionsModel::saveDetails()
{
    if (!m_detail)
        return;
    ConnectionDetail& d = *m_detail;
    const auto say = [&](const QString& message) {
        d.message = message;
        changed();
    };
    if (const std::optional<QString> problem = detailsProblem(d))
        return say(*problem);
    // On failure the pane keeps its edits and reload() isn't called, so the user can try again.
    if (!m_services.store.setConnectionInfo(d.name, editedInfo(d)))
        return say(QStringLiteral("Couldn't save the details: connections.json couldn't be written"));
    logEvent(QStringLiteral("connection.saved"), d.name);
    // The message outlives the reload() below, which renews only `info` in a pane whose record is
    // still selected.
    d.message = QStringLiteral("Saved.");
    reload();
}

void ConnectionsModel::saveKey()
{
    if (!m_detail)
        return;
    // Holds the pane for the whole call: `d` is used after observers and refreshMissing have run,
    // and either could lead to m_detail being replaced.
    const std::shared_ptr<ConnectionDetail> held = m_detail;
    ConnectionDetail& d = *held;
    const auto say = [&](const QString& message) {
        d.message = message;
        changed();
    };
    // The details are saved with the key, so they pass the same checks.
    if (const std::optional<QString> problem = detailsProblem(d))
        return say(*problem);
    const QString secret = Unicode::trimmedWithLineBreaks(d.newKey);
    // A key of white space only would be saved as nothing and read as no key at all.
    if (secret.isEmpty())
        return say(emptyKeyProblem(d.kind));
    if (d.kind == headers && !isHeadersObject(secret))
        return say(headersMessage);
    // As in save(), the basic kind stores "user:password". The old username isn't filled in
    // anywhere, so replacing the password means typing both.
    QString value = secret;
    if (d.kind == basic) {
        const QString user = Unicode::trimmed(d.newUser);
        if (user.isEmpty())
            return say(QStringLiteral("Enter the username too"));
        value = user + u':' + secret;
    }
    // The key goes first, and the details are written only once it is stored. If it fails, the
    // typed key stays in the pane for another try.
    if (const std::optional<QString> failure = writeKey(d.name, value))
        return say(*failure);
    // A failure here doesn't take the key back, unlike in save(): the record already exists, and
    // writing may have replaced an earlier key that is no longer at hand. The message tells the
    // two outcomes apart.
    const bool recorded = m_services.store.setConnectionInfo(d.name, editedInfo(d));
    logEvent(QStringLiteral("connection.saved"), d.name);
    if (m_services.refreshMissing)
        m_services.refreshMissing();
    // The typed key and username are cleared once stored, whether or not the details were saved
    // too.
    d.newKey.clear();
    d.newUser.clear();
    d.keySaved = true;
    d.message = recorded ? QStringLiteral("Key saved in the keyring.")
                         : QStringLiteral("Key saved in the keyring, but the details couldn't be saved: "
                                          "connections.json couldn't be written");
    reload();
}

// Checks that the file can be changed before it asks, then removes the key first and the record
// second. If the record can't go, what is left is a visible connection without a key, and it can
// be deleted again.
QCoro::Task<void> ConnectionsModel::confirmDelete()
{
    if (!m_detail)
        co_return;
    const std::weak_ptr<ConnectionsModel> weak = weak_from_this();
    // While the question is open the user may select something else. The name is copied so that
    // the deletion still concerns the connection asked about, and the pane is held weakly so that
    // it isn't kept alive for this.
    const std::weak_ptr<ConnectionDetail> pane = m_detail;
    const QString name = m_detail->name;
    if (const std::optional<QString> problem = m_services.store.connectionsChangeProblem()) {
        m_detail->message = *problem;
        changed();
        co_return;
    }
    // With nobody to ask, nothing is deleted.
    if (!m_services.ask)
        co_return;
    const QStringList users = usedBy(name);
    QString informative = QStringLiteral("Its key is removed from the keyring.");
    if (!users.isEmpty())
        informative +=
            u' ' + users.join(QStringLiteral(", ")) + QStringLiteral(" will stop working until you add it again.");
    ConnectionsAlert alert{QStringLiteral("Delete the connection '") + name + QStringLiteral("'?"),
                           informative,
                           {QStringLiteral("Delete"), QStringLiteral("Cancel")},
                           true};
    const std::optional<int> answer = co_await m_services.ask(std::move(alert));
    const std::shared_ptr<ConnectionsModel> self = weak.lock();
    // Index 0 is "Delete"; "Cancel" and a question closed unanswered both end here.
    if (!self || answer != 0)
        co_return;
    if (self->m_services.secrets)
        self->m_services.secrets->remove(name);
    const bool removed = self->m_services.store.removeConnection(name);
    // Apps that used the key miss it now, whether or not its record could go.
    if (self->m_services.refreshMissing)
        self->m_services.refreshMissing();
    // The record is still there, so the pane stays if it is still open, with its key marked as
    // gone. No deletion is logged in this case.
    if (!removed) {
        if (const std::shared_ptr<ConnectionDetail> d = pane.lock()) {
            d->keySaved = false;
            d->message = QStringLiteral("Its key was removed from the keyring, but '") + name
                         + QStringLiteral("' couldn't be removed from connections.json");
        }
        self->reload();
        co_return;
    }
    self->logEvent(QStringLiteral("connection.deleted"), name);
    // The selection is cleared only if it still names the deleted connection; one made in the
    // meantime stays.
    if (self->m_selected == name) {
        self->m_selected.reset();
        self->m_detail.reset();
    }
    self->reload();
}

// ---- the test ----

void ConnectionsModel::startTest()
{
    // One test at a time for a pane: a second press is ignored until the first one has put its
    // result there.
    if (!m_detail || m_detail->testing)
        return;
    const std::shared_ptr<ConnectionDetail> pane = m_detail;
    ConnectionDetail& d = *pane;
    const auto refuse = [&](const QString& text) {
        d.result = TestResult{false, text};
        changed();
    };
    const QString typed = Unicode::trimmed(d.testURL);
    const QUrl url(typed, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // Strict parsing turns down a malformed URL instead of mending it. A URL with a username or
    // password in it is refused, because the key has to come from the keyring.
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) || url.host().isEmpty()
        || !url.userInfo().isEmpty())
        return refuse(QStringLiteral("Enter an http(s) URL, like https://") + exampleHost + u'/');
    const QString host = url.host().toLower();
    // The typed host counts here, saved or not, and it must match in full: with "example.com" in
    // the field, a URL on "api.example.com" is refused.
    const QString restriction = Unicode::trimmed(d.host).toLower();
    if (!restriction.isEmpty() && restriction != host)
        return refuse(QStringLiteral("This connection is only for ") + restriction + u'.');
    if (!carriesKeyTo(url))
        return refuse(QStringLiteral("A key is sent only over https, or over http to this computer itself, not to ")
                      + url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment));

    // Set before the coroutine starts, because a QCoro task runs at once up to its first wait.
    // With no keyring it can finish inside the call below, and setting the flag afterwards would
    // leave the pane testing for ever.
    d.testing = true;
    d.result.reset();
    changed();
    const std::weak_ptr<ConnectionsModel> weak = weak_from_this();
    const std::weak_ptr<ConnectionDetail> held = pane;
    // The lambda captures nothing and takes everything by value: its parameters live in the
    // coroutine's own frame, while captures would go with `run` when startTest() returns. The
    // result is dropped if the model or this pane is gone by then.
    auto run = [](std::weak_ptr<ConnectionsModel> weak, std::weak_ptr<ConnectionDetail> held,
                  ConnectionsServices services, QString name, JSONObject info, QUrl url, QString host,
                  bool bare) -> QCoro::Task<void> {
        const TestResult result = co_await runTest(std::move(services), name, std::move(info), url, host, bare);
        const std::shared_ptr<ConnectionsModel> self = weak.lock();
        const std::shared_ptr<ConnectionDetail> pane = held.lock();
        if (!self || !pane)
            co_return;
        pane->result = result;
        pane->testing = false;
        self->changed();
    };
    (void)run(weak, held, m_services, d.name, editedInfo(d), url, host, Connections::isBareHost(typed));
}

// Static and given copies, so it never touches a model that may be gone while it waits. It returns
// its failures as results with ok false, which the caller shows like any other answer.
QCoro::Task<ConnectionsModel::TestResult> ConnectionsModel::runTest(ConnectionsServices services, QString name,
                                                                    JSONObject info, QUrl url, QString host,
                                                                    bool bareHost)
{
    std::optional<QString> key;
    if (services.secrets) {
        // The lambda refers to locals of this coroutine, which is fine because they stay in its
        // frame until the wait is over.
        const Secrets secrets = *services.secrets;
        co_await offThread([&] { key = secrets.read(name); });
    }
    if (!key || key->isEmpty())
        co_return TestResult{false, QStringLiteral("No key for '") + name
                                        + QStringLiteral("' on this computer (or the keyring didn't let Merrowby "
                                                         "read it).")};
    // The record is made from the pane's current fields, so unsaved edits of the kind, header or
    // query are tested with the key that is already saved.
    const JSONValue record(std::move(info));
    const std::optional<Connections::Credentials> credentials = Connections::credentials(&record, *key);
    if (!credentials)
        co_return TestResult{false, QStringLiteral("The saved value isn't a JSON object of headers.")};

    // Some credentials travel as a query item instead of a header, so the request and the redirect
    // guard both use this URL rather than the typed one.
    const QUrl target = Connections::withQueryItem(url, credentials->query);
    HTTPRequest request;
    request.url = target;
    request.timeoutSeconds = testTimeoutSeconds;
    request.maxBody = bodyBytes;
    request.keepsStart = true;
    request.cookies = false;
    // Whole header values first, so an echoed "Bearer <key>" is masked whole.
    QStringList secrets;
    for (auto header = credentials->headers.cbegin(); header != credentials->headers.cend(); ++header) {
        request.setHeader(header.key().toUtf8(), header.value().toUtf8());
        secrets.append(header.value());
    }
    // The bare key is listed as well, since a server may repeat it without the rest of the header
    // value, or it may have been sent in the query.
    secrets.append(*key);
    if (!services.send)
        co_return TestResult{false, QStringLiteral("Couldn't connect")};

    // Passed to `send` by reference, so that after the answer it can tell whether a redirect was
    // turned down.
    RedirectGuard guard = RedirectGuard::sameOrigin(target);
    HTTPAnswer answer;
    try {
        answer = co_await services.send(std::move(request), guard);
    } catch (const Error& error) {
        // An error's text may quote the URL, and with it a key sent in the query, so it is masked
        // too.
        co_return TestResult{false, Connections::redact(error.message, secrets)};
    }
    // Looked at before the status: otherwise a redirect that wasn't followed would appear as a
    // bare 3xx answer with no reason given.
    if (const std::optional<QUrl> refused = guard.refused()) {
        // A target without a host is shown whole, and the server that had the key wrote it.
        const QString to = refused->host().isEmpty() ? refused->toString() : refused->host();
        co_return TestResult{false, Connections::redact(host + QStringLiteral(" redirected to ") + to
                                                            + QStringLiteral(". The key isn't sent to another host, "
                                                                             "so the redirect wasn't followed."),
                                                        secrets)};
    }
    const int status = answer.status;
    // The limit counts bytes, not characters, so a character cut in two at byte 2048 shows as a
    // replacement mark.
    const QString body = Connections::redact(QString::fromUtf8(answer.body.left(bodyBytes)), secrets);
    // A 404 from a URL typed without a path says little about the key, hence the note. The text
    // then reads "HTTP 404", the note and the body, each on a line of its own.
    const QString note =
        status == 404 && bareHost ? QStringLiteral("\nThe key was sent; this host needs an endpoint path.") : QString();
    // The whole 2xx range counts as success: 204 is ok even with an empty body, while 304 and 401
    // are not.
    co_return TestResult{status >= 200 && status <= 299,
                         QStringLiteral("HTTP ") + QString::number(status) + note + u'\n' + body};
}

} // namespace merrowby
