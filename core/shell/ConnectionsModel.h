#pragma once

// The state of the Settings window's Connections tab and everything its buttons do, without a
// window: the list of connections read from the store's "connections.json" and the review of
// that file when it was changed outside the program, the add form, the detail of the selected connection (its kind,
// host, header or query parameter, its key), and the test that sends one GET with the saved key.
// The window owns one model and draws ConnectionsView over it; every change tells the
// observers, and the window draws again.
//
// Keys are read and written only through the `Secrets` handed in; nothing here keeps a key
// longer than a button's action, and every text shown from a test passes through
// Connections::redact first. Main thread only; the test's keyring read runs on a thread of its
// own and its request on the main thread's event loop.
//
//   auto model = ConnectionsModel::make(services);
//   model->appear();
//   host.setView(ConnectionsView{model}.body());

#include "core/base/Observers.h"
#include "core/json/JSONValue.h"
#include "core/network/HTTPSession.h"
#include "core/network/Secrets.h"
#include "core/store/StoreFiles.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merrowby {

class RedirectGuard;

// An installed app as the connections read it: who uses a connection.
struct ConnectionsApp {
    QString id;
    JSONValue document;
    JSONObject settings;
};

// A modal question: its message, its informative text and its buttons in order, the first the
// default one.
struct ConnectionsAlert {
    QString message;
    QString informative;
    QStringList buttons;
    bool destructive = false; // the first button deletes something
};

// What the model reads and writes. An empty member is a service this program doesn't have.
struct ConnectionsServices {
    StoreFiles store;
    std::optional<Secrets> secrets; // none: no keyring can be reached here
    // The installed apps, in library order.
    std::function<std::vector<ConnectionsApp>()> apps;
    // Every installed app works out again which connections and sign-ins it lacks.
    std::function<void()> refreshMissing;
    std::function<QDateTime()> now;
    // Runs a modal question and answers the index of the button pressed; none: closed unanswered.
    std::function<QCoro::Task<std::optional<int>>(ConnectionsAlert alert)> ask;
    // Sends a test request, following redirects only as the guard allows.
    std::function<QCoro::Task<HTTPAnswer>(HTTPRequest request, RedirectGuard& guard)> send;
};

// One kind a user can add by hand, as the add form and the detail offer it.
struct ConnectionKindChoice {
    QString kind;
    QString label;
    QString secretTitle;    // the add form's secret field
    QString newSecretTitle; // the detail's "Replace key" field
};

namespace ConnectionKinds {
// In the order of Connections::kinds().
const std::vector<ConnectionKindChoice>& choices();
// The choice of a kind; the bearer choice for a kind not offered.
const ConnectionKindChoice& choice(const QString& kind);
} // namespace ConnectionKinds

class ConnectionsModel : public std::enable_shared_from_this<ConnectionsModel> {
public:
    // The example host the fields and messages show.
    static constexpr QLatin1StringView exampleHost{"api.example.com"};
    // Bytes of a test answer's body that are shown, and its most lines.
    static constexpr int bodyBytes = 2048;
    static constexpr int resultLines = 12;
    static constexpr int testTimeoutSeconds = 20;

    // The add form as typed.
    struct AddConnectionForm {
        QString name;
        QString kind = QStringLiteral("bearer");
        QString host;
        QString header;
        QString user;
        QString key;
        std::optional<QString> problem;
    };

    struct TestResult {
        bool ok = false;
        QString text;
        friend bool operator==(const TestResult&, const TestResult&) = default;
    };

    // The detail pane of one connection: the record it was opened with and what is edited.
    struct ConnectionDetail {
        QString name;
        JSONValue info;
        QString kind = QStringLiteral("bearer");
        QString host;
        QString header;
        QString query;
        QString newKey;
        QString newUser;
        QString testURL;
        std::optional<TestResult> result;
        bool testing = false;
        std::optional<QString> message;
        bool keySaved = false; // the keyring holds a key for the name, as last asked
    };

    static std::shared_ptr<ConnectionsModel> make(ConnectionsServices services);

    const ConnectionsServices& services() const { return m_services; }

    // ---- the list ----
    const JSONObject& all() const { return m_all; }
    bool trusted() const { return m_trusted; }
    const std::optional<QString>& selected() const { return m_selected; }
    bool adding() const { return m_adding; }
    // Why the last accepted review didn't take: the file couldn't be read, or it changed while
    // the question was open.
    const std::optional<QString>& reviewProblem() const { return m_reviewProblem; }
    // The names of `all`, sorted by code point.
    QStringList names() const;
    // "kind · place": the kind ("bearer" when none), the host, else the last three labels of the
    // endpoint's host; the kind alone when there is neither.
    static QString summary(const JSONValue* record);
    // The review's informative text over the records as the file stands.
    static QString reviewText(const JSONObject& records);

    // The window is shown: reads the list again, and the detail loads again.
    void appear();
    // Reads the connections and whether the file is trusted.
    void reload();
    // Selects a name (none: nothing); the detail of another name starts afresh.
    void select(const std::optional<QString>& name);
    // The add button: an empty form in place of the detail, nothing selected.
    void startAdding();
    // Asks whether to accept the file as it stands; on Accept, when it still holds what was shown,
    // signs it, logs the review and reads again.
    QCoro::Task<void> review();

    // ---- the add form ----
    const AddConnectionForm& form() const { return m_form; }
    void editForm(const std::function<void(AddConnectionForm&)>& edit);
    // Checks and saves the form; true when the connection was added (and selected).
    bool save();
    void cancelAdding();

    // ---- the detail of the selected connection ----
    // None while adding, or when the selection names no record.
    const ConnectionDetail* detail() const;
    void editDetail(const std::function<void(ConnectionDetail&)>& edit);
    // The display names of the installed apps that use the connection, in library order.
    QStringList usedBy(const QString& name) const;
    // The record the detail's fields make, saved or not.
    static JSONObject editedInfo(const ConnectionDetail& detail);
    void saveDetails();
    void saveKey();
    QCoro::Task<void> confirmDelete();
    // "Send GET": refuses a URL it can't test at once, else starts the test.
    void startTest();
    // The test's request, with the key read from `secrets` on a thread of its own. Never throws.
    static QCoro::Task<TestResult> runTest(ConnectionsServices services, QString name, JSONObject info, QUrl url,
                                           QString host, bool bareHost);

    Subscription observe(std::function<void()> handler) { return m_observers.add(std::move(handler)); }

    explicit ConnectionsModel(ConnectionsServices services);

private:
    void changed() { m_observers.notify(); }
    void loadDetail();
    QDateTime now() const;
    void logEvent(const QString& type, const QString& name) const;
    // Writes the key; the failure's sentence, or none.
    std::optional<QString> writeKey(const QString& name, const QString& value) const;
    // What keeps the details from being saved (the connections can't change now, or the host
    // isn't one); none when they may be.
    std::optional<QString> detailsProblem(const ConnectionDetail& detail) const;

    ConnectionsServices m_services;
    JSONObject m_all;
    bool m_trusted = true;
    std::optional<QString> m_selected;
    bool m_adding = false;
    std::optional<QString> m_reviewProblem;
    AddConnectionForm m_form;
    std::shared_ptr<ConnectionDetail> m_detail;
    Observers<> m_observers;
};

} // namespace merrowby
