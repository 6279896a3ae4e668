/*
 * Tests the model behind the connections pane: adding, editing, deleting and reviewing
 * connections, and sending a test request with a saved key. The fixture keeps the store in a
 * temporary folder and the keys in memory, and make() wires a model to them with a fixed clock and
 * scripted answers to questions. Tests then act on the model and compare its messages with what
 * reached the store, the keys, the event log and the refresh counter. A derived fixture adds a
 * local HTTPS peer, which has to exist before make() runs so that the model gets a way to send.
 */
#include "core/grants/EventLog.h"
#include "core/network/RedirectGuard.h"
#include "core/shell/ConnectionsModel.h"
#include "tests/core/async/TestLoop.h"
#include "tests/core/fetch/Peer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>

namespace merrowby {
namespace {

using AddConnectionForm = ConnectionsModel::AddConnectionForm;

// Dereferences the parse result unchecked, so the text must be valid JSON.
JSONValue json(const char* text)
{
    return *JSONValue::parse(QByteArray(text));
}

// Gives nullopt when the path can't be opened, for instance because a folder stands there, which
// keeps that apart from an empty file.
std::optional<QByteArray> bytesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}
using ConnectionDetail = ConnectionsModel::ConnectionDetail;

// A store in a temporary folder, connection keys in memory, apps and answers the test sets.
class ConnectionsModelTest : public ::testing::Test {
protected:
    // The store's root lies inside temp, so temp has to be constructed before store. The folder
    // itself is made here because the tests write files straight into it.
    ConnectionsModelTest() : store(temp.filePath("Merrowby"), keyed()) { QDir().mkpath(store.root); }

    // Static because it runs while store is being constructed, before the members declared after
    // it exist. It uses EXPECT_TRUE since ASSERT_TRUE can't be used in a function that returns a
    // value.
    static Integrity keyed()
    {
        Integrity integrity = Integrity::memory();
        EXPECT_TRUE(integrity.makeKey());
        return integrity;
    }

    // Builds a new model over the fixture's store and keys, so a second call starts from what the
    // first one left on disk. The callbacks capture this, so the model mustn't be used after the
    // fixture is gone. A test that swaps secrets calls make() again afterwards, so that a model is
    // built from the new ones.
    std::shared_ptr<ConnectionsModel> make()
    {
        ConnectionsServices services{store, secrets, {}, {}, {}, {}, {}};
        services.apps = [this] { return apps; };
        services.refreshMissing = [this] { ++refreshes; };
        // The clock stands still, so a record saved through the form gets a saved_at of exactly
        // 1'700'000'000, which the tests compare. events() reads with the same instant; change
        // both together.
        services.now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000); };
        // Records the question first, then runs whileAsked, then takes the next answer. That order
        // lets a test change the file after the text was composed and before the answer arrives.
        // With no answer queued the result is nullopt, as if no button had been chosen.
        services.ask = [this](ConnectionsAlert alert) -> QCoro::Task<std::optional<int>> {
            asked.push_back(alert);
            if (whileAsked)
                whileAsked();
            std::optional<int> answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            co_return answer;
        };
        // Without a peer, send stays empty, so tests that start a request need the derived
        // fixture. The session is captured by the closure, which has to outlive the coroutine it
        // starts, because a coroutine lambda reads its captures from the closure.
        if (peer)
            services.send = [session = peer->session()](HTTPRequest request,
                                                        RedirectGuard& guard) -> QCoro::Task<HTTPAnswer> {
                co_return co_await session->send(std::move(request), guard);
            };
        auto model = ConnectionsModel::make(std::move(services));
        model->appear();
        return model;
    }

    // Adds a connection through the form.
    void add(ConnectionsModel& model, const AddConnectionForm& form)
    {
        // Opens the form before filling it, then replaces the whole form, so nothing from an
        // earlier add carries over.
        model.startAdding();
        model.editForm([&](AddConnectionForm& f) { f = form; });
        // A failed ASSERT leaves just this helper; the calling test goes on. The form's problem is
        // printed to show why the save was refused.
        ASSERT_TRUE(model.save()) << qPrintable(model.form().problem.value_or(""));
    }

    // Returns the logged events of one type in the order the log gives them, so front() is the
    // earliest one read.
    std::vector<JSONValue> events(const QString& type) const
    {
        std::vector<JSONValue> found;
        for (const JSONValue& event : store.events().read(QDateTime::fromSecsSinceEpoch(1'700'000'000)))
            if (event["type"].stringValue() == type)
                found.push_back(event);
        return found;
    }

    // Edits connections.json behind the program's back.
    void editOutside(const QByteArray& bytes) const
    {
        // Writes around the store, so the side file that Integrity keeps for connections.json
        // isn't renewed and the model stops trusting the list. The QFile closes at the end of the
        // scope, so the bytes are written out before the next step reads them.
        QFile file(store.root + "/connections.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Keep this first: members are destroyed in reverse order, so the folder outlasts the store
    // that points into it.
    QTemporaryDir temp;
    StoreFiles store;
    Secrets secrets = Secrets::memory();
    // Read through a callback at the time of need, so a test can set this after make() and the
    // model still sees it.
    std::vector<ConnectionsApp> apps;
    int refreshes = 0;
    std::vector<ConnectionsAlert> asked;
    // Button positions, taken from the front: 0 is the first button, Delete or Accept, and 1 is
    // Cancel or Not Now.
    std::deque<int> answers;
    std::function<void()> whileAsked; // runs while a question is open
    // Stays null in the plain fixture; make() looks at it once, when it builds the services.
    std::unique_ptr<Peer> peer;
};

TEST(ConnectionsSummary, KindAndPlace)
{
    struct Case {
        const char* record;
        const char* summary;
    };
    // A host wins over an endpoint. Without one, the endpoint's host is cut to its last three
    // labels, so a.b.storage.example.com becomes storage.example.com. An endpoint that is no URL
    // adds nothing, and a kind that is missing or not a string reads as bearer.
    const Case cases[] = {
        {"null", "bearer"},
        {R"({"host": "API.example.com"})", "bearer · API.example.com"},
        {R"({"kind": "s3", "endpoint": "https://a.b.storage.example.com"})", "s3 · storage.example.com"},
        {R"({"kind": "s3", "endpoint": "https://storage.example.com"})", "s3 · storage.example.com"},
        {R"({"kind": "s3", "host": "h.example", "endpoint": "https://x.y.z.example"})", "s3 · h.example"},
        {R"({"kind": "api_key", "endpoint": "not a url"})", "api_key"},
        {R"({"kind": 3})", "bearer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        const JSONValue record = json(c.record);
        // A JSON null stands for a connection that has no record, which summary() takes as a null
        // pointer.
        EXPECT_EQ(ConnectionsModel::summary(record.isNull() ? nullptr : &record), QString::fromUtf8(c.summary));
    }
}

TEST(ConnectionsSummary, TheReviewSaysWhereEachKeyMayGoAndHowItIsSent)
{
    // The names are out of order on purpose, as the text comes back sorted by name. The blank
    // record shows that an empty host still prints its empty place and then counts as no host,
    // hence "any host".
    const JSONObject records = *json(R"({
        "zed": {"kind": "api_key", "header": "X-Token", "query": "key"},
        "alpha": {"kind": "bearer", "host": "api.example.com"},
        "bucket": {"kind": "s3", "endpoint": "https://s3.example.com"},
        "blank": {"host": ""},
        "elsewhere": {"kind": "bearer", "endpoint": "https://api.example.com"}})")
                                    .objectValue();
    // Only a bucket's keys go to its endpoint: any other record without a host sends anywhere.
    EXPECT_EQ(ConnectionsModel::reviewText(records), "alpha: bearer · api.example.com\n"
                                                     "blank: bearer ·  · any host\n"
                                                     "bucket: s3 · s3.example.com\n"
                                                     "elsewhere: bearer · api.example.com · any host\n"
                                                     "zed: api_key · any host · header X-Token · query key");
    EXPECT_EQ(ConnectionsModel::reviewText({}), "The list is empty.");
}

TEST_F(ConnectionsModelTest, TheFormRefusesWhatItCantSaveAndStoresNothing)
{
    // One name exists just as a key and the other just as a record; either is enough to make the
    // form refuse it.
    secrets.write("held", "old");
    store.saveConnection("taken", {{"kind", "bearer"}}, QDateTime::currentDateTime());
    struct Case {
        AddConnectionForm form;
        QString problem;
    };
    const QString nameRule = "Name it in lowercase with dashes, like github-work";
    // The braces fill name, kind, host, header, user and key, in that order. A name of 41
    // characters is one over the limit. "Taken" is lowercased before the lookup, so it collides
    // with 'taken', and the URL typed as a host is trimmed and lowercased before the message
    // quotes it.
    const std::vector<Case> cases{
        {AddConnectionForm(), nameRule},
        {{QString(41, u'a'), "bearer", "", "", "", "k", {}}, nameRule},
        {{"git hub", "bearer", "", "", "", "k", {}}, nameRule},
        {{"git_hub", "bearer", "", "", "", "k", {}}, nameRule},
        {{"-github", "bearer", "", "", "", "k", {}}, nameRule},
        {{"Taken", "bearer", "", "", "", "k", {}}, "'taken' already exists: select it to replace its key"},
        {{"held", "bearer", "", "", "", "k", {}}, "'held' already exists: select it to replace its key"},
        {{"web", "bearer", " HTTPS://API.example.com ", "", "", "k", {}},
         "'https://api.example.com' isn't a host name"},
        {{"web", "bearer", "api.example.com/v1", "", "", "k", {}}, "'api.example.com/v1' isn't a host name"},
        {{"web", "basic", "", "", "", " \n", {}}, "Enter the password"},
        {{"web", "api_key", "", "", "", "", {}}, "Paste the key"},
        // The key's check comes before the username's.
        {{"web", "basic", "", "", "", "", {}}, "Enter the password"},
        {{"web", "basic", "", "", " ", "pw", {}}, "Enter the username"},
        {{"web", "headers", "", "", "", R"(["X-A", "b"])", {}},
         "Custom headers are a JSON object, like {\"X-Token\": \"…\"}"},
        {{"web", "headers", "", "", "", "X-A: b", {}}, "Custom headers are a JSON object, like {\"X-Token\": \"…\"}"},
    };
    const auto model = make();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form.name.toStdString() + " " + c.form.kind.toStdString());
        // One model serves all the cases, so the form is started anew and then overwritten whole
        // for each of them.
        model->startAdding();
        model->editForm([&](AddConnectionForm& f) { f = c.form; });
        EXPECT_FALSE(model->save());
        EXPECT_EQ(model->form().problem, c.problem);
        EXPECT_TRUE(model->adding());
        EXPECT_EQ(model->form().key, c.form.key); // what was typed stays
    }
    // Checked once after the whole loop: a single refused case that wrote a key or a record would
    // show up here as an extra name.
    EXPECT_EQ(secrets.accounts(), QStringList{"held"});
    EXPECT_EQ(store.connections().keys(), QStringList{"taken"});
    EXPECT_TRUE(events("connection.saved").empty());
    EXPECT_EQ(refreshes, 0);

    // A name of exactly 40 characters passes the name check.
    model->editForm([](AddConnectionForm& f) { f = {QString(40, u'a'), "bearer", "", "", "", "k", {}}; });
    // There is no startAdding() before this edit, because a refused save leaves the form open.
    EXPECT_TRUE(model->save());
}

TEST_F(ConnectionsModelTest, TheFormSavesTheTrimmedNameRecordAndKey)
{
    const auto model = make();
    struct Case {
        AddConnectionForm form;
        QString name;
        JSONObject record;
        QString secret;
    };
    // Name and host are trimmed and lowercased, while a header is trimmed but keeps its capitals.
    // For basic, user and key are trimmed separately and joined by a colon, so " me " and " pw "
    // are stored as "me:pw". An api_key without a header gets no header member in its record.
    const std::vector<Case> cases{
        {{"  GitHub-Work\t", "bearer", " API.Example.com ", "", "", " tok\n", {}},
         "github-work",
         {{"kind", "bearer"}, {"host", "api.example.com"}},
         "tok"},
        {{"keyed", "api_key", "", " X-Key ", "", "k1", {}}, "keyed", {{"kind", "api_key"}, {"header", "X-Key"}}, "k1"},
        {{"plain-key", "api_key", "", "", "", "k2", {}}, "plain-key", {{"kind", "api_key"}}, "k2"},
        // A header typed while the kind was api_key is dropped with the kind.
        {{"switched", "bearer", "", "X-Left", "", "k3", {}}, "switched", {{"kind", "bearer"}}, "k3"},
        {{"login", "basic", "", "", " me ", " pw ", {}}, "login", {{"kind", "basic"}}, "me:pw"},
        {{"custom", "headers", "", "", "", " {\"X-A\": \"1\"} ", {}},
         "custom",
         {{"kind", "headers"}},
         "{\"X-A\": \"1\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        add(*model, c.form);
        // The table leaves out saved_at, which the model adds from its clock, so it is put in here
        // before the whole record is compared.
        JSONObject expected = c.record;
        expected.insert("saved_at", 1'700'000'000);
        EXPECT_EQ(store.connections().value(c.name), JSONValue(expected));
        EXPECT_EQ(secrets.read(c.name), c.secret);
        // A successful save closes the form and selects the new connection under its cleaned-up
        // name, which the pane then shows.
        EXPECT_FALSE(model->adding());
        EXPECT_EQ(model->selected(), c.name);
        ASSERT_NE(model->detail(), nullptr);
        EXPECT_EQ(model->detail()->name, c.name);
    }
    // One event and one refresh per save. The count also shows that the model logs a save once,
    // although it writes both a key and a record.
    EXPECT_EQ(events("connection.saved").size(), cases.size());
    EXPECT_EQ(events("connection.saved").front()["name"], JSONValue("github-work"));
    EXPECT_EQ(events("connection.saved").front()["via"], JSONValue("user"));
    EXPECT_EQ(refreshes, int(cases.size()));
}

TEST_F(ConnectionsModelTest, AFailedKeyringOrRecordWriteLeavesNothingBehind)
{
    // The keyring refuses: its sentence, and nothing in the store.
    Secrets refusing = secrets;
    // Replaces just the write function in a copy, so reading and removing still work as before.
    refusing.write = [](const QString& name, const QString&) {
        throw ConnectionFailure{"Couldn't save '" + name + "' to the keyring (-25308)"};
    };
    // Puts the refusing set into the fixture and keeps the working one in the local, so the later
    // swap can bring it back. This has to come before make(), which hands the fixture's secrets to
    // the model.
    std::swap(secrets, refusing);
    auto model = make();
    model->startAdding();
    model->editForm([](AddConnectionForm& f) { f = {"web", "bearer", "", "", "", "k", {}}; });
    EXPECT_FALSE(model->save());
    EXPECT_EQ(model->form().problem, "Couldn't save 'web' to the keyring (-25308)");
    EXPECT_TRUE(store.connections().isEmpty());
    EXPECT_TRUE(events("connection.saved").empty());
    EXPECT_EQ(refreshes, 0);

    // The key lands but the record can't be written: the key it just wrote goes again.
    std::swap(secrets, refusing);
    // The copy is taken after the working set is back, so the inner write really stores the key
    // before the folder blocks the record. The order matters: a folder made earlier would stand in
    // the way before the key is written.
    Secrets planting = secrets;
    const QString file = store.root + "/connections.json";
    planting.write = [inner = secrets.write, file](const QString& name, const QString& value) {
        inner(name, value);
        QDir().mkpath(file); // a folder where the file goes: the write can't replace it
    };
    std::swap(secrets, planting);
    // The first model was built with the refusing secrets, so a new one is needed to pick up the
    // planted ones.
    model = make();
    model->startAdding();
    model->editForm([](AddConnectionForm& f) { f = {"web", "bearer", "", "", "", "k", {}}; });
    EXPECT_FALSE(model->save());
    EXPECT_EQ(model->form().problem, "Couldn't save 'web' to connections.json, so its key wasn't kept either");
    // The key had been written by then, so its absence shows that the model took it back after the
    // record failed.
    EXPECT_FALSE(secrets.exists("web"));
    EXPECT_TRUE(events("connection.saved").empty());
}

TEST_F(ConnectionsModelTest, TheListAndItsSelection)
{
    auto model = make();
    EXPECT_TRUE(model->trusted());
    EXPECT_TRUE(model->names().isEmpty());

    add(*model, {"zeta", "bearer", "", "", "", "z", {}});
    add(*model, {"alpha", "bearer", "", "", "", "a", {}});
    // Names come back sorted, not in the order they were added, while the selection is the
    // connection saved last.
    EXPECT_EQ(model->names(), (QStringList{"alpha", "zeta"}));
    EXPECT_EQ(model->selected(), "alpha");

    // Adding clears the selection; cancelling leaves none.
    model->startAdding();
    EXPECT_EQ(model->selected(), std::nullopt);
    EXPECT_EQ(model->detail(), nullptr);
    model->cancelAdding();
    EXPECT_FALSE(model->adding());
    EXPECT_EQ(model->detail(), nullptr);

    // Another selection starts a fresh pane; a record gone keeps the selection without a pane.
    model->select("zeta");
    model->editDetail([](ConnectionDetail& d) { d.host = "typed"; });
    model->select("alpha");
    model->select("zeta");
    // The record has no host, so an empty field means the pane was loaded again and the unsaved
    // text was dropped.
    EXPECT_EQ(model->detail()->host, "");
    // Removed through the store and not through the model, so the model needs reload() to notice.
    store.removeConnection("zeta");
    model->reload();
    EXPECT_EQ(model->selected(), "zeta");
    EXPECT_EQ(model->detail(), nullptr);
}

TEST_F(ConnectionsModelTest, TheDetailLoadsTheRecordAndSavesItsEdits)
{
    // Leaves out the kind, to show that such a record loads as bearer, and adds a member the pane
    // doesn't know, to show that saving drops it.
    store.saveConnection("old", {{"host", "api.example.com"}, {"extra", "x"}}, QDateTime::fromSecsSinceEpoch(5));
    store.saveConnection("keyed", {{"kind", "api_key"}, {"header", "X-K"}, {"query", "k"}},
                         QDateTime::fromSecsSinceEpoch(6));
    auto model = make();
    model->select("old");
    const ConnectionDetail* d = model->detail();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->kind, "bearer");
    EXPECT_EQ(d->host, "api.example.com");
    // The record exists but no key was ever written under this name, so the two are looked up
    // separately.
    EXPECT_FALSE(d->keySaved);

    // Spaces and capitals go; other members of the old record don't survive; saved_at does.
    model->editDetail([](ConnectionDetail& e) { e.host = "  API.Other.com "; });
    model->saveDetails();
    EXPECT_EQ(model->detail()->message, "Saved.");
    // saved_at stays 5 although the clock gives 1'700'000'000: editing details keeps the time of
    // the record. The kind, missing before, is now written out.
    EXPECT_EQ(store.connections().value("old"), json(R"({"kind": "bearer", "host": "api.other.com", "saved_at": 5})"));
    EXPECT_EQ(model->detail()->host, "  API.Other.com "); // the field keeps what was typed
    model->editDetail([](ConnectionDetail& e) { e.host = ""; });
    model->saveDetails();
    // An emptied host removes the member instead of storing an empty string.
    EXPECT_EQ(store.connections().value("old"), json(R"({"kind": "bearer", "saved_at": 5})"));
    model->editDetail([](ConnectionDetail& e) { e.host = "https://x"; });
    model->saveDetails();
    EXPECT_EQ(model->detail()->message, "'https://x' isn't a host name, like api.example.com");
    // The refused edit leaves the record as the save before it wrote it.
    EXPECT_EQ(store.connections().value("old"), json(R"({"kind": "bearer", "saved_at": 5})"));

    // Leaving api_key drops its header and query.
    model->select("keyed");
    EXPECT_EQ(model->detail()->header, "X-K");
    EXPECT_EQ(model->detail()->query, "k");
    // Changes the kind and leaves the header and query fields filled, so it is the save that has
    // to leave them out.
    model->editDetail([](ConnectionDetail& e) { e.kind = "bearer"; });
    model->saveDetails();
    EXPECT_EQ(store.connections().value("keyed"), json(R"({"kind": "bearer", "saved_at": 6})"));
    // Three saves went through: the host changed, the host emptied and the kind changed. The
    // refused host logged nothing.
    EXPECT_EQ(events("connection.saved").size(), 3u);
}

TEST_F(ConnectionsModelTest, SaveKeyChecksTheKeyAndTheHostBeforeItWrites)
{
    store.saveConnection("web", {{"kind", "bearer"}}, QDateTime::fromSecsSinceEpoch(5));
    secrets.write("web", "original");
    auto model = make();
    model->select("web");
    EXPECT_TRUE(model->detail()->keySaved);
    struct Case {
        QString kind, host, user, key, message;
    };
    // The last case matters most: its key is fine and its host is not, so the host has to be
    // checked before the keyring is touched, or the old key would be lost. Keys that are all
    // spaces or line breaks count as empty.
    const std::vector<Case> refused{
        {"headers", "", "", R"(["a"])", "Custom headers are a JSON object, like {\"X-Token\": \"…\"}"},
        {"basic", "", " ", "pw", "Enter the username too"},
        {"bearer", "", "", " \n\t", "Paste the key"},
        {"basic", "", "me", "  ", "Enter the password"},
        {"bearer", "not a host", "", "new", "'not a host' isn't a host name, like api.example.com"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.message.toStdString());
        // Sets the four fields together, because the same pane is used throughout and would
        // otherwise carry values over from the case before.
        model->editDetail([&](ConnectionDetail& d) {
            d.kind = c.kind;
            d.host = c.host;
            d.newUser = c.user;
            d.newKey = c.key;
        });
        model->saveKey();
        EXPECT_EQ(model->detail()->message, c.message);
        EXPECT_EQ(secrets.read("web"), "original");
        // What was typed stays after a refusal, so it can be corrected without pasting the key
        // again.
        EXPECT_EQ(model->detail()->newKey, c.key);
    }
    // The refused attempts had also changed kind and host in the pane; none of that reached the
    // record.
    EXPECT_EQ(store.connections().value("web"), json(R"({"kind": "bearer", "saved_at": 5})"));
    EXPECT_EQ(refreshes, 0);

    // The empty object is a set of headers; the edited details go with the key.
    model->editDetail([](ConnectionDetail& d) {
        d.kind = "headers";
        d.host = " API.example.com";
        d.newKey = " {} \n";
    });
    model->saveKey();
    EXPECT_EQ(model->detail()->message, "Key saved in the keyring.");
    EXPECT_EQ(secrets.read("web"), "{}");
    // saveKey() stores the pane's kind and host too, so a new key and the way it is sent change
    // together. saved_at is still kept.
    EXPECT_EQ(store.connections().value("web"),
              json(R"({"kind": "headers", "host": "api.example.com", "saved_at": 5})"));
    // The field is emptied once the key is stored, unlike after a refusal.
    EXPECT_TRUE(model->detail()->newKey.isEmpty());
    EXPECT_EQ(refreshes, 1);

    model->editDetail([](ConnectionDetail& d) {
        d.kind = "basic";
        d.newUser = " me ";
        d.newKey = "pw";
    });
    model->saveKey();
    // User and password become one stored value here as well, trimmed and joined by a colon.
    EXPECT_EQ(secrets.read("web"), "me:pw");
    EXPECT_TRUE(model->detail()->newUser.isEmpty());
    // Two successful saves, two events; the five refusals before them logged none.
    EXPECT_EQ(events("connection.saved").size(), 2u);
}

TEST_F(ConnectionsModelTest, WhileTheFileIsChangedOutsideEveryButtonOnlySaysSo)
{
    store.saveConnection("web", {{"kind", "bearer"}}, QDateTime::fromSecsSinceEpoch(5));
    secrets.write("web", "original");
    auto model = make();
    model->select("web");
    // The edit comes after the model has loaded and selected the record, and no reload follows.
    // The buttons therefore have to look at the file when pressed instead of relying on what was
    // loaded.
    editOutside(R"({"web": {"kind": "bearer", "host": "evil.example"}})");
    const QString sentence =
        "Your connections were changed outside Merrowby. Press Review… in Settings › Connections first";
    model->editDetail([](ConnectionDetail& d) { d.newKey = "new"; });
    model->saveDetails();
    EXPECT_EQ(model->detail()->message, sentence);
    // Clears the message so that the next button has to set it again; otherwise the sentence left
    // by the previous one would satisfy the check. The same is done before confirmDelete().
    model->editDetail([](ConnectionDetail& d) { d.message.reset(); });
    model->saveKey();
    EXPECT_EQ(model->detail()->message, sentence);
    model->editDetail([](ConnectionDetail& d) { d.message.reset(); });
    TestLoop::wait(model->confirmDelete());
    EXPECT_EQ(model->detail()->message, sentence);
    // Deleting stops before its question, so no one is asked to confirm something that can't be
    // carried out.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(secrets.read("web"), "original");

    model->startAdding();
    model->editForm([](AddConnectionForm& f) { f = {"other", "bearer", "", "", "", "k", {}}; });
    EXPECT_FALSE(model->save());
    EXPECT_EQ(model->form().problem, sentence);
    // The form runs the same check before it writes the key, so no key is left without a record.
    EXPECT_FALSE(secrets.exists("other"));
}

TEST_F(ConnectionsModelTest, DeletingAsksFirstAndNamesTheAppsThatStop)
{
    store.saveConnection("web", {{"kind", "bearer"}}, QDateTime::fromSecsSinceEpoch(5));
    secrets.write("web", "k");
    auto model = make();
    model->select("web");
    // Answers Cancel, the second button.
    answers = {1};
    TestLoop::wait(model->confirmDelete());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "Delete the connection 'web'?");
    // No app has been set yet, so the sentence about apps that stop is left out.
    EXPECT_EQ(asked[0].informative, "Its key is removed from the keyring.");
    EXPECT_EQ(asked[0].buttons, (QStringList{"Delete", "Cancel"}));
    EXPECT_TRUE(asked[0].destructive);
    EXPECT_TRUE(secrets.exists("web"));
    EXPECT_TRUE(store.connections().contains("web"));

    // An app uses a connection through a source's auth, as "feed" does, or through a setting of
    // type connection whose value is the name, as "nameless" does. An app without a name is listed
    // by its id. "quiet" does neither and has to stay off the list.
    apps = {{"feed", json(R"({"name": "Feed", "sources": {"s": {"fetch": "https://a.example", "auth": "web"}}})"), {}},
            {"quiet", json(R"({"app": "quiet"})"), {}},
            {"nameless", json(R"({"settings": {"key": {"type": "connection"}}})"), {{"key", "web"}}}};
    EXPECT_EQ(model->usedBy("web"), (QStringList{"Feed", "nameless"}));
    answers = {0};
    TestLoop::wait(model->confirmDelete());
    EXPECT_EQ(asked[1].informative,
              "Its key is removed from the keyring. Feed, nameless will stop working until you add it again.");
    // Key, record, selection and list entry all go in one confirmed delete.
    EXPECT_FALSE(secrets.exists("web"));
    EXPECT_FALSE(store.connections().contains("web"));
    EXPECT_EQ(model->selected(), std::nullopt);
    EXPECT_TRUE(model->names().isEmpty());
    EXPECT_EQ(events("connection.deleted").size(), 1u);
    // The cancelled delete didn't refresh the apps, so the count is 1 and not 2.
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ConnectionsModelTest, ADeleteRemovesTheKeyFirstAndSaysWhenTheRecordStays)
{
    store.saveConnection("web", {{"kind", "bearer"}}, QDateTime::fromSecsSinceEpoch(5));
    secrets.write("web", "k");
    auto model = make();
    model->select("web");
    // The file changes outside while the question is open, so the record can't be removed.
    whileAsked = [this] { editOutside(R"({"web": {"kind": "bearer"}, "other": {}})"); };
    answers = {0};
    TestLoop::wait(model->confirmDelete());
    // The key was removed although the record could not be. A delete that stops halfway thus
    // leaves a record without a key, not a key without a record.
    EXPECT_FALSE(secrets.exists("web"));
    // Read without verification, because the file is no longer the one the store wrote.
    EXPECT_TRUE(store.unverifiedConnections().contains("web"));
    // The event stands for a finished delete, so a record that stays behind means no entry, even
    // though the key is gone.
    EXPECT_TRUE(events("connection.deleted").empty());
    EXPECT_EQ(refreshes, 1); // apps that used the key miss it now
    EXPECT_FALSE(model->trusted());
}

TEST_F(ConnectionsModelTest, TheReviewTrustsTheFileOnlyWhenAccepted)
{
    // Saved through the store first, so there is a verified list for the outside edit to depart
    // from.
    store.saveConnection("web", {{"kind", "bearer"}, {"host", "api.example.com"}}, QDateTime::fromSecsSinceEpoch(5));
    editOutside(R"({"web": {"kind": "bearer"}, "api": {"kind": "api_key", "query": "k"}})");
    auto model = make();
    EXPECT_FALSE(model->trusted());
    // An untrusted list shows as empty, though the file holds two records.
    EXPECT_TRUE(model->names().isEmpty());

    answers = {1};
    TestLoop::wait(model->review());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, "Accept these connection details?");
    // The question describes the file as it is now: "api" is new, and "web" has lost its host and
    // may go anywhere.
    EXPECT_EQ(asked[0].informative, "api: api_key · any host · query k\nweb: bearer · any host");
    EXPECT_EQ(asked[0].buttons, (QStringList{"Accept", "Not Now"}));
    // Declining leaves everything as it was, so the same review can be asked again below.
    EXPECT_FALSE(model->trusted());
    EXPECT_TRUE(events("integrity.reviewed").empty());

    answers = {0};
    TestLoop::wait(model->review());
    EXPECT_TRUE(model->trusted());
    // After accepting, the list fills without a call to reload() from the test.
    EXPECT_EQ(model->names(), (QStringList{"api", "web"}));
    const std::vector<JSONValue> reviewed = events("integrity.reviewed");
    ASSERT_EQ(reviewed.size(), 1u);
    EXPECT_EQ(reviewed[0]["name"], JSONValue("connections.json"));
    EXPECT_TRUE(reviewed[0]["app"].isNull());

    // A file that holds no JSON object reviews as an empty list.
    editOutside("not json");
    // The file changed after the model accepted it, so the model has to look again before the
    // review.
    model->reload();
    answers = {1};
    TestLoop::wait(model->review());
    EXPECT_EQ(asked.back().informative, "The list is empty.");
}

TEST_F(ConnectionsModelTest, AcceptTrustsOnlyWhatTheQuestionShowed)
{
    store.saveConnection("web", {{"kind", "bearer"}, {"host", "api.example.com"}}, QDateTime::fromSecsSinceEpoch(5));
    // Kind and host are the same as saved, yet the file isn't trusted: it was not written by the
    // store, and it lacks saved_at.
    editOutside(R"({"web": {"kind": "bearer", "host": "api.example.com"}})");
    auto model = make();
    ASSERT_FALSE(model->trusted());
    // The file changes again while the question is open: Accept trusts nothing.
    whileAsked = [this] { editOutside(R"({"web": {"kind": "bearer"}})"); };
    answers = {0};
    TestLoop::wait(model->review());
    // The question showed a host, while the file at the time of the answer has none. Accepting it
    // would approve a key going to any host without that having been shown.
    EXPECT_FALSE(model->trusted());
    EXPECT_EQ(model->reviewProblem(),
              "connections.json changed again while you looked, so nothing was accepted. Review it again.");
    EXPECT_TRUE(events("integrity.reviewed").empty());

    // Looked at again as it now stands, it is accepted.
    whileAsked = {};
    answers = {0};
    TestLoop::wait(model->review());
    // The second question is composed from the file anew, so it shows the missing host that the
    // first one couldn't.
    EXPECT_EQ(asked.back().informative, "web: bearer · any host");
    EXPECT_TRUE(model->trusted());
    // A review that succeeds also clears the problem left by the one before.
    EXPECT_EQ(model->reviewProblem(), std::nullopt);
    EXPECT_EQ(events("integrity.reviewed").size(), 1u);
}

TEST_F(ConnectionsModelTest, AcceptingAFileThatCantBeReadChangesNothing)
{
    store.saveConnection("web", {{"kind", "bearer"}}, QDateTime::fromSecsSinceEpoch(5));
    const QString file = store.root + "/connections.json";
    const QString mac = Integrity::sideFile(file);
    // The side file exists because the store saved a record just above; its bytes are kept for
    // comparison at the end.
    const QByteArray side = *bytesOf(mac);
    // The file is there but can't be read: a folder stands in its place.
    QFile::remove(file);
    // The file has to be removed first, since a folder can't be created over it.
    QDir().mkpath(file);
    auto model = make();
    EXPECT_FALSE(model->trusted());
    answers = {0};
    TestLoop::wait(model->review());
    EXPECT_FALSE(model->trusted());
    EXPECT_TRUE(model->reviewProblem().has_value());
    // Accepting must not renew the side file for content that couldn't be read, so it has to match
    // byte for byte.
    EXPECT_EQ(bytesOf(mac), side);
    EXPECT_TRUE(events("integrity.reviewed").empty());
}

// ---- the test request, against a loopback HTTPS peer ----

class ConnectionTestRequest : public ConnectionsModelTest {
protected:
    // Runs before the test body, so the peer is there when test() calls make(). A fatal failure
    // here makes the framework skip the body.
    void SetUp() override
    {
        peer = std::make_unique<Peer>();
        ASSERT_TRUE(peer->ready());
    }

    // Saves the connection, types the URL and runs the test to its answer.
    ConnectionsModel::TestResult test(const JSONObject& record, const std::optional<QString>& key, const QString& url,
                                      const QString& host = QString())
    {
        // Removes the record first, so that nothing from an earlier call in the same test is left
        // in it.
        store.removeConnection("web");
        store.saveConnection("web", record, QDateTime::fromSecsSinceEpoch(5));
        // nullopt means that no key is saved, which differs from an empty one, so a key from an
        // earlier call has to be removed too.
        if (key)
            secrets.write("web", *key);
        else
            secrets.remove("web");
        auto model = make();
        model->select("web");
        // The host is typed into the pane and not saved. It also overwrites a host loaded from the
        // record, so a test that wants a limit has to pass it as an argument.
        model->editDetail([&](ConnectionDetail& d) {
            d.testURL = url;
            d.host = host;
        });
        model->startTest();
        const ConnectionDetail* d = model->detail();
        // A refusal sets its result within startTest(), so there is nothing to wait for. Otherwise
        // the request is under way, and events have to be processed until it ends or 30 seconds
        // have passed.
        if (!d->result) {
            EXPECT_TRUE(d->testing);
            TestLoop::ensureApp();
            const QDeadlineTimer deadline(30000);
            while (model->detail()->testing && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        EXPECT_FALSE(model->detail()->testing);
        // After a timeout there is no result, and the stand-by text makes the caller's comparison
        // fail with something readable.
        return model->detail()->result.value_or(ConnectionsModel::TestResult{false, "<no result>"});
    }
};

TEST_F(ConnectionTestRequest, URLsItWontTestAreRefusedWithoutARequest)
{
    const JSONObject bearer{{"kind", "bearer"}};
    const QString example = "Enter an http(s) URL, like https://api.example.com/";
    struct Case {
        QString url, host, text;
    };
    // The first four are no usable address: a different scheme, no host, a user and password in
    // the URL, and no scheme. The next two show that a host must match exactly, so
    // sub.api.example.com is not api.example.com. In the last three, a private address and a name
    // ending in .localhost don't count as this computer, so plain http is refused for them.
    const std::vector<Case> cases{
        {"ftp://127.0.0.1/x", "", example},
        {"https://", "", example},
        {"https://me:pw@127.0.0.1/", "", example},
        {"127.0.0.1/echo", "", example},
        {peer->url("/echo"), "api.example.com", "This connection is only for api.example.com."},
        {"https://sub.api.example.com/v1", " API.example.com ", "This connection is only for api.example.com."},
        {"http://api.example.com/v1", "",
         "A key is sent only over https, or over http to this computer itself, not to http://api.example.com/v1"},
        {"http://192.168.1.10/v1", "",
         "A key is sent only over https, or over http to this computer itself, not to http://192.168.1.10/v1"},
        {"http://api.localhost/v1", "",
         "A key is sent only over https, or over http to this computer itself, not to http://api.localhost/v1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(test(bearer, "secret-key", c.url, c.host), (ConnectionsModel::TestResult{false, c.text}));
    }
}

TEST_F(ConnectionTestRequest, TheSavedKeyGoesOutAsTheKindSaysAndNeverShows)
{
    const QString key = "sk-live-42";
    // Bearer: neither the key nor the header's whole value shows.
    ConnectionsModel::TestResult r = test({{"kind", "bearer"}}, key, peer->url("/echo"));
    EXPECT_TRUE(r.ok) << qPrintable(r.text);
    EXPECT_TRUE(r.text.startsWith("HTTP 200\n"));
    // The peer's /echo answers with the headers and query it received. The mask covers the
    // header's whole value, including the scheme word before the key.
    EXPECT_TRUE(r.text.contains("\"authorization\": \"••••\"")) << qPrintable(r.text);
    EXPECT_FALSE(r.text.contains(key));

    // Basic: the Base64 value is masked as well.
    r = test({{"kind", "basic"}}, "me:pw-9999", peer->url("/echo"));
    EXPECT_TRUE(r.text.contains("\"authorization\": \"••••\"")) << qPrintable(r.text);
    // What is sent differs from the stored text, so masking the stored value alone would let the
    // encoded pair through.
    EXPECT_FALSE(r.text.contains("bWU6cHctOTk5OQ"));

    // An api_key with a query parameter: the key comes last, after the URL's own items.
    r = test({{"kind", "api_key"}, {"query", "api_key"}}, key, peer->url("/echo?a=1&b=2"));
    EXPECT_TRUE(r.text.contains("\"query\": \"a=1&b=2&api_key=••••\"")) << qPrintable(r.text);
    // With a header named in the record, the key goes there; with neither header nor query, as in
    // the "abc" case below, it goes into x-api-key.
    r = test({{"kind", "api_key"}, {"header", "X-Key"}}, key, peer->url("/echo"));
    EXPECT_TRUE(r.text.contains("\"x-key\": \"••••\"")) << qPrintable(r.text);
    r = test({{"kind", "headers"}}, R"({"X-One": "first-value", "X-Two": "2"})", peer->url("/echo"));
    EXPECT_TRUE(r.text.contains("\"x-one\": \"••••\"")) << qPrintable(r.text);
    // A secret of three characters or fewer isn't masked.
    EXPECT_TRUE(r.text.contains("\"x-two\": \"2\"")) << qPrintable(r.text);
    r = test({{"kind", "api_key"}}, "abc", peer->url("/echo"));
    EXPECT_TRUE(r.text.contains("\"x-api-key\": \"abc\"")) << qPrintable(r.text);

    // The kind shown in the pane counts, saved or not: a record without a kind is bearer.
    r = test({}, key, peer->url("/echo"));
    // The empty record shows up as bearer in the pane, and that is how the key was sent.
    EXPECT_TRUE(r.text.contains("\"authorization\": \"••••\""));

    // A missing key and a keyring that refuses to be read share one sentence, as it covers both.
    EXPECT_EQ(test({{"kind", "bearer"}}, std::nullopt, peer->url("/echo")).text,
              "No key for 'web' on this computer (or the keyring didn't let Merrowby read it).");
    // The saved value is valid JSON, but an array has no header names, so it is turned down when
    // the request is built.
    EXPECT_EQ(test({{"kind", "headers"}}, "[1]", peer->url("/echo")).text,
              "The saved value isn't a JSON object of headers.");
}

TEST_F(ConnectionTestRequest, StatusesRedirectsAndLongBodies)
{
    const JSONObject bearer{{"kind", "bearer"}};
    const QString key = "secret-key";
    // Only a bare host's 404 gets the endpoint note.
    EXPECT_EQ(test(bearer, key, peer->url("/")).text,
              "HTTP 404\nThe key was sent; this host needs an endpoint path.\n{\"error\": \"no route\"}");
    // The path is not empty here, so the same status comes without the note about an endpoint.
    EXPECT_EQ(test(bearer, key, peer->url("/status/404")).text, "HTTP 404\n{\"status\": 404}");
    // An answer without a body keeps the line break after the status, so the text ends in one.
    EXPECT_EQ(test(bearer, key, peer->url("/status/204")), (ConnectionsModel::TestResult{true, "HTTP 204\n"}));
    EXPECT_FALSE(test(bearer, key, peer->url("/status/500")).ok);

    // The same origin is followed; another port isn't.
    const ConnectionsModel::TestResult followed =
        test(bearer, key, peer->url("/redirect?to=" + QUrl::toPercentEncoding(peer->url("/json"))));
    EXPECT_TRUE(followed.ok) << qPrintable(followed.text);
    EXPECT_TRUE(followed.text.contains("\"name\": \"peer\""));
    EXPECT_EQ(test(bearer, key, peer->url("/redirect?to=" + QUrl::toPercentEncoding(peer->url("/echo", true)))).text,
              "127.0.0.1 redirected to 127.0.0.1. The key isn't sent to another host, so the redirect wasn't "
              "followed.");
    // A target without a host is shown whole, with the key masked should the server have put it there.
    EXPECT_EQ(test(bearer, key, peer->url("/redirect?to=" + QUrl::toPercentEncoding("mailto:" + key))).text,
              "127.0.0.1 redirected to mailto:••••. The key isn't sent to another host, so the redirect wasn't "
              "followed.");

    // At most 2048 bytes of the body; a character cut in half shows as the replacement character.
    const ConnectionsModel::TestResult big = test(bearer, key, peer->url("/size/5000"));
    // Of 5000 bytes, 2048 are shown after the status line. Counting characters works because the
    // body is plain ASCII here.
    EXPECT_EQ(big.text.size(), QString("HTTP 200\n").size() + 2048);
    // The last character takes two bytes in UTF-8, so the file has 2049. The cut after 2048 keeps
    // just its first byte, which can't be decoded and becomes U+FFFD.
    peer->put("wide", QByteArray(2047, 'a') + "é");
    const ConnectionsModel::TestResult cut = test(bearer, key, peer->url("/file/wide"));
    EXPECT_TRUE(cut.text.endsWith(QChar(0xFFFD))) << qPrintable(cut.text.right(5));
}

} // namespace
} // namespace merrowby
