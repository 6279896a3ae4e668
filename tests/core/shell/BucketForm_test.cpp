/*
 * Checks the form that connects an S3-compatible bucket: how it opens, checks its fields, saves,
 * tests and draws. A BucketForm's fields hold what was typed, and target() turns them into a
 * trimmed S3Target or a problem text. save() goes on from there to the keyring, then the store's
 * record, and last hands the value to the owner, so a failure at one stage leaves the later ones
 * undone. The fixture supplies a StoreFiles in a temporary folder and a keyring in memory, and
 * records what the two handlers receive.
 */
#include "core/network/HTTPSession.h"
#include "core/shell/BucketForm.h"
#include "core/store/StoreFiles.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"
#include "tests/core/async/TestLoop.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

// A text that doesn't parse fails the test but still returns a default value, so the rest of the
// test can run on.
JSONValue json(const char* text)
{
    const std::optional<JSONValue> value = JSONValue::parse(QByteArray(text));
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

const QDateTime now = QDateTime::fromSecsSinceEpoch(1780000000);

// A store with a trusted connections file, a keyring in memory, and what the form handed back.
class BucketFormTest : public ::testing::Test {
protected:
    BucketFormTest()
    {
        // A test's request starts before it is waited on: the event loop's application must be there.
        TestLoop::ensureApp();
        // The key is made before any test writes through store, which works with this Integrity.
        EXPECT_TRUE(integrity.makeKey());
    }

    // The handlers append and count, so a test can see that one ran twice or not at all. They
    // capture the fixture, so a form is not to be used after its test.
    std::shared_ptr<BucketForm> open(const std::optional<JSONValue>& value, bool withStore = true)
    {
        return std::make_shared<BucketForm>(
            value, withStore ? &store : nullptr, secrets, [this](JSONValue saved) { handed.push_back(saved); },
            [this] { ++cancelled; });
    }
    // A form whose fields are all filled as a person would.
    std::shared_ptr<BucketForm> filled()
    {
        // The values carry blanks, tabs or slashes around them to show the trimming: " /shots/ "
        // is saved as "shots/" and "SECRET\t" as "SECRET". The region is left at its default,
        // "auto".
        auto form = open(std::nullopt);
        form->fields.connection = " r2-shots\t";
        form->fields.endpoint = " https://acct.r2.example.com ";
        form->fields.bucket = " media ";
        form->fields.prefix = " /shots/ ";
        form->fields.accessKeyID = " AKID ";
        form->fields.secret = "SECRET\t";
        return form;
    }
    QByteArray connectionsFile() const
    {
        QFile file(temp.filePath("Merrowby/connections.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir temp;
    Integrity integrity = Integrity::memory();
    // Built from temp's path and integrity, so it must stay declared below them: members are
    // initialised in this order and destroyed in reverse.
    StoreFiles store{temp.filePath("Merrowby"), integrity};
    Secrets secrets = Secrets::memory();
    std::vector<JSONValue> handed;
    int cancelled = 0;
};

TEST_F(BucketFormTest, OpensFromTheSettingAndTheStoredRecord)
{
    store.saveConnection(
        "cloud", {{"kind", "s3"}, {"endpoint", "https://s3.example.com"}, {"region", "eu-2"}, {"path_style", true}},
        now);
    store.saveConnection("odd", {{"kind", "s3"}, {"endpoint", "https://odd.example.com"}, {"path_style", "yes"}}, now);
    // Endpoint, region and path style come from the store's record of the connection; bucket,
    // folder and public base come from the value. A part of the wrong type counts as missing: a
    // plain path or a connection 7 gives the name "s3", and a bucket 4 gives an empty field.
    const struct {
        const char* value; // none when null
        const char* connection;
        const char* endpoint;
        const char* region;
        bool pathStyle;
        const char* bucket;
        const char* prefix;
        const char* publicBase;
    } cases[] = {
        {nullptr, "s3", "", "auto", false, "", "", ""},
        {R"("/home/someone/Pictures")", "s3", "", "auto", false, "", "", ""},
        {R"({"kind": "s3", "bucket": "media", "prefix": "site/", "public_base": "https://cdn.example"})", "s3", "",
         "auto", false, "media", "site/", "https://cdn.example"},
        {R"({"connection": "cloud", "bucket": 4})", "cloud", "https://s3.example.com", "eu-2", true, "", "", ""},
        // A path style that isn't a Boolean is off; a record without a region reads "auto".
        {R"({"connection": "odd"})", "odd", "https://odd.example.com", "auto", false, "", "", ""},
        {R"({"connection": 7})", "s3", "", "auto", false, "", "", ""},
    };
    for (const auto& c : cases) {
        const auto form = open(c.value ? std::optional<JSONValue>(json(c.value)) : std::nullopt);
        SCOPED_TRACE(c.value ? c.value : "none");
        EXPECT_EQ(form->fields.connection, c.connection);
        EXPECT_EQ(form->fields.endpoint, c.endpoint);
        EXPECT_EQ(form->fields.region, c.region);
        EXPECT_EQ(form->fields.pathStyle, c.pathStyle);
        EXPECT_EQ(form->fields.bucket, c.bucket);
        EXPECT_EQ(form->fields.prefix, c.prefix);
        EXPECT_EQ(form->fields.publicBase, c.publicBase);
        EXPECT_TRUE(form->fields.accessKeyID.isEmpty());
        EXPECT_TRUE(form->fields.secret.isEmpty());
    }
}

TEST_F(BucketFormTest, ChecksTheFieldsInOrder)
{
    store.saveConnection("stripe", {{"kind", "bearer"}}, now);
    // A record with no kind at all is refused just like one of another kind.
    store.saveConnection("plain", {}, now);
    const QString kebab = BucketForm::nameProblem();
    const QString https = BucketForm::endpointProblem();
    const struct {
        const char* connection;
        const char* endpoint;
        const char* bucket;
        const char* publicBase;
        QString problem; // empty: valid
    } cases[] = {
        {" r2-shots ", "https://s3.example.com", "b", "", ""},
        {"Shots", "https://s3.example.com", "b", "", kebab},
        {"r2--shots", "https://s3.example.com", "b", "", kebab},
        {"-shots", "https://s3.example.com", "b", "", kebab},
        {"shots-", "https://s3.example.com", "b", "", kebab},
        {"r2_shots", "https://s3.example.com", "b", "", kebab},
        {"r2 shots", "https://s3.example.com", "b", "", kebab},
        {"r2-shots\n", "https://s3.example.com", "b", "", kebab},
        {"  ", "https://s3.example.com", "b", "", kebab},
        // Another kind of connection's name is never taken over by a bucket's keys.
        {"stripe", "https://s3.example.com", "b", "", "'stripe' is a connection of another kind: choose another name"},
        {"plain", "https://s3.example.com", "b", "", "'plain' is a connection of another kind: choose another name"},
        {"s3", "http://s3.example.com", "b", "", https},
        {"s3", "HTTPS://s3.example.com", "b", "", https},
        {"s3", "https://", "b", "", https},
        {"s3", "s3.example.com", "b", "", https},
        {"s3", "https://s3.example.com", " ", "", "Enter the bucket name"},
        {"s3", "https://s3.example.com", "b", "HTTPS://cdn.example.com", ""},
        {"s3", "https://s3.example.com", "b", "http://cdn.example.com", "The public URL base starts with https://"},
    };
    for (const auto& c : cases) {
        const auto form = open(std::nullopt);
        form->fields.connection = c.connection;
        form->fields.endpoint = c.endpoint;
        form->fields.bucket = c.bucket;
        form->fields.publicBase = c.publicBase;
        const auto checked = form->target();
        SCOPED_TRACE(std::string(c.connection) + " " + c.endpoint);
        if (c.problem.isEmpty()) {
            // target() returns either an S3Target or a problem text. The message's std::get runs
            // only when the assertion fails, and then the text is what is held.
            ASSERT_TRUE(std::holds_alternative<S3Target>(checked)) << qPrintable(std::get<QString>(checked));
            EXPECT_EQ(std::get<S3Target>(checked).connection, QString(c.connection).trimmed());
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(checked));
            EXPECT_EQ(std::get<QString>(checked), c.problem);
        }
    }
}

TEST_F(BucketFormTest, SaveWritesTheKeyringTheRecordAndTheValueUnderTheTrimmedName)
{
    const auto form = filled();
    form->save(now);
    EXPECT_EQ(form->problem, std::nullopt);
    ASSERT_EQ(handed.size(), 1u);
    // The value names the bucket and the connection, but holds neither endpoint nor keys: those
    // stay in the record and the keyring. The folder loses its leading slash and keeps one at the
    // end, and "public_base" is left out because none was typed.
    EXPECT_EQ(handed[0], json(R"({"kind": "s3", "connection": "r2-shots", "bucket": "media", "prefix": "shots/"})"));
    // Both halves are trimmed, then joined by S3::secret() into the one entry kept under the
    // connection's name.
    EXPECT_EQ(secrets.read("r2-shots"), S3::secret("AKID", "SECRET"));
    const JSONValue record = store.connections().value("r2-shots");
    EXPECT_EQ(record["kind"], JSONValue("s3"));
    EXPECT_EQ(record["endpoint"], JSONValue("https://acct.r2.example.com"));
    EXPECT_EQ(record["region"], JSONValue("auto"));
    // Written even though it was left off, so the record states the path style outright.
    EXPECT_EQ(record["path_style"], JSONValue(false));
    EXPECT_TRUE(record["saved_at"].isNumber() || record["saved_at"].isString());
    const QByteArray file = connectionsFile();
    // Needed before the two checks below: connectionsFile() returns nothing when the file can't be
    // opened, and an empty text would pass them both.
    EXPECT_FALSE(file.isEmpty());
    EXPECT_FALSE(file.contains("SECRET")) << file.constData();
    EXPECT_FALSE(file.contains("AKID")) << file.constData();
    // Opening again finds the record and the saved key, but never shows the key.
    const auto again = open(handed[0]);
    EXPECT_EQ(again->fields.endpoint, "https://acct.r2.example.com");
    EXPECT_TRUE(again->hasSavedKey());
    EXPECT_TRUE(again->fields.accessKeyID.isEmpty());
    const view::Inspector drawn(BucketForm::view(again, {}, nullptr));
    EXPECT_FALSE(drawn.texts().join(" ").contains("SECRET"));

    // The public base, when typed, goes into the value as typed; an empty folder stays empty.
    again->fields.publicBase = "https://cdn.example.com/x";
    again->fields.prefix = "  ";
    // No keys are typed in the reopened form; the pair saved the first time is enough. A folder of
    // blanks becomes an empty text, not a lone slash.
    again->save(now);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[1], json(R"({"kind": "s3", "connection": "r2-shots", "bucket": "media", "prefix": "",
                                  "public_base": "https://cdn.example.com/x"})"));
}

TEST_F(BucketFormTest, KeysAreBothTypedOrAlreadySaved)
{
    // One of the two typed: nothing is written.
    auto form = filled();
    // Half a pair has its own problem text, distinct from the one for no keys at all. The checks
    // after it cover the three places save() writes to.
    form->fields.secret.clear();
    form->save(now);
    EXPECT_EQ(form->problem, "Enter both the access key ID and the secret");
    EXPECT_TRUE(handed.empty());
    EXPECT_FALSE(secrets.exists("r2-shots"));
    EXPECT_FALSE(store.connections().contains("r2-shots"));

    // Neither typed and none saved under the name.
    form->fields.accessKeyID.clear();
    form->save(now);
    EXPECT_EQ(form->problem, BucketForm::noKeysProblem());
    EXPECT_TRUE(handed.empty());

    // Neither typed, one saved under the trimmed name: the record and the value are written.
    secrets.write("r2-shots", S3::secret("OLD", "KEY"));
    // The pair was put in the keyring after this form was opened, and save() still finds it. A
    // save that works also clears the problem left by the one before.
    form->save(now);
    EXPECT_EQ(form->problem, std::nullopt);
    ASSERT_EQ(handed.size(), 1u);
    // With nothing typed, the saved pair stays as it was.
    EXPECT_EQ(secrets.read("r2-shots"), S3::secret("OLD", "KEY"));
    EXPECT_TRUE(store.connections().contains("r2-shots"));
}

TEST_F(BucketFormTest, NothingIsWrittenWhileTheConnectionsAreUntrustedOrTheKeyringRefuses)
{
    store.saveConnection("cloud", {{"kind", "s3"}, {"endpoint", "https://s3.example.com"}}, now);
    QFile file(temp.filePath("Merrowby/connections.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Written past the store, with another endpoint than the one saved through saveConnection().
    // From here the store reports a change problem until acceptConnections() is called.
    file.write(R"({"cloud": {"kind": "s3", "endpoint": "https://evil.example"}})");
    file.close();
    // The rest of the test depends on the store having noticed, so it stops here if not.
    ASSERT_TRUE(store.connectionsChangeProblem());

    // The untrusted record fills nothing in, and Save stops before the keyring.
    auto form = open(json(R"({"connection": "cloud", "bucket": "b"})"));
    EXPECT_EQ(form->fields.endpoint, "");
    form->fields.endpoint = "https://s3.example.com";
    form->fields.accessKeyID = "AK";
    form->fields.secret = "SK";
    form->save(now);
    // The form shows the store's own sentence. All its fields and both keys are valid, so nothing
    // else could have stopped the save.
    EXPECT_EQ(form->problem, store.connectionsChangeProblem());
    EXPECT_FALSE(secrets.exists("cloud"));
    EXPECT_TRUE(handed.empty());

    // A keyring that refuses the write: its sentence, and no record.
    store.acceptConnections();
    // save() catches the ConnectionFailure and shows its text as the problem. The connections were
    // accepted just before, so the keyring is the one thing that refuses.
    secrets.write = [](const QString& account, const QString&) {
        throw ConnectionFailure{"Couldn't save '" + account + "' to the keyring (-25308)"};
    };
    // Opened after write was replaced, so that this form is built with the refusing keyring.
    form = filled();
    form->save(now);
    EXPECT_EQ(form->problem, "Couldn't save 'r2-shots' to the keyring (-25308)");
    EXPECT_FALSE(store.connections().contains("r2-shots"));
    EXPECT_TRUE(handed.empty());

    // Without a store Save checks the fields and then does nothing.
    form = open(std::nullopt, false);
    form->save(now);
    EXPECT_EQ(form->problem, BucketForm::endpointProblem());
    form->fields.endpoint = "https://s3.example.com";
    form->fields.bucket = "b";
    // No keys are typed and none are saved, yet no problem about keys appears: without a store,
    // save() ends right after the field check, having cleared the earlier problem.
    form->save(now);
    EXPECT_EQ(form->problem, std::nullopt);
    EXPECT_TRUE(handed.empty());
}

TEST_F(BucketFormTest, ARecordTheStoreDoesNotWriteLeavesTheKeyringAsItWas)
{
    // The key lands, then a folder stands where the connections file goes: its write fails.
    const QString file = temp.filePath("Merrowby/connections.json");
    const auto planting = [inner = secrets.write, file](const QString& name, const QString& value) {
        inner(name, value);
        QDir().mkpath(file);
    };
    const struct {
        const char* saved; // the key under the name before, or none
        bool typed;
    } cases[] = {{nullptr, true}, {"OLD", true}, {"OLD", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.saved ? c.saved : "none") << " typed " << c.typed);
        // The path may hold a folder from the case before or a plain file, and each needs its own
        // call to remove it.
        QDir(file).removeRecursively();
        QFile::remove(file);
        secrets = Secrets::memory();
        if (c.saved)
            secrets.write("r2-shots", c.saved);
        Secrets writes = secrets;
        writes.write = planting;
        std::swap(secrets, writes);
        auto form = filled();
        // With no keys typed, save() has no new key to write, so the folder that blocks the record
        // must be put there by hand.
        if (!c.typed) {
            form->fields.accessKeyID.clear();
            form->fields.secret.clear();
            QDir().mkpath(file);
        }
        form->save(now);
        // The sentence mentions the key only when one was typed for this save.
        EXPECT_EQ(form->problem, c.typed ? "Couldn't save 'r2-shots' to connections.json, so its key wasn't kept either"
                                         : "Couldn't save 'r2-shots' to connections.json");
        EXPECT_EQ(secrets.read("r2-shots"), c.saved ? std::optional<QString>(c.saved) : std::nullopt);
        EXPECT_TRUE(handed.empty());
        std::swap(secrets, writes);
    }
}

TEST_F(BucketFormTest, ATestSignsWithTheTypedPairOrElseTheSavedOne)
{
    auto form = filled();
    // Taken while all the fields are valid, and used for all the lookups below although the fields
    // change after it. std::get would throw here if target() had returned a problem.
    const S3Target target = std::get<S3Target>(form->target());
    // The typed pair is used trimmed, together with the form's region, still "auto", and the
    // service name "s3".
    EXPECT_EQ(form->credentials(target), (SigV4::Credentials{"AKID", "SECRET", "auto", "s3"}));

    // One typed field is ignored: the saved key of the name is used, or none.
    form->fields.secret.clear();
    // Half a pair, which save() refuses with a problem, counts here as nothing typed. The keyring
    // has no entry for the name yet, so there are no credentials.
    EXPECT_EQ(form->credentials(target), std::nullopt);
    secrets.write("r2-shots", S3::secret("SAVED", "PAIR"));
    EXPECT_EQ(form->credentials(target), (SigV4::Credentials{"SAVED", "PAIR", "auto", "s3"}));
    secrets.write("r2-shots", "not a pair");
    // An entry that doesn't split into a pair gives no credentials, rather than half-filled ones.
    EXPECT_EQ(form->credentials(target), std::nullopt);

    // Test without keys says so and asks nothing; testResult keeps its text.
    form->testResult = "earlier";
    // The last argument, the change handler, may be left empty.
    TestLoop::wait(BucketForm::test(form, std::make_shared<HTTPSession>(), {}), 10000);
    EXPECT_EQ(form->problem, BucketForm::noKeysProblem());
    EXPECT_EQ(form->testResult, "earlier");
    // An invalid field stops it before anything else.
    form->fields.bucket.clear();
    TestLoop::wait(BucketForm::test(form, std::make_shared<HTTPSession>(), {}), 10000);
    EXPECT_EQ(form->problem, "Enter the bucket name");
}

TEST_F(BucketFormTest, ATestThatGetsNoAnswerSaysTheEndpointWasNotReached)
{
    auto form = filled();
    form->fields.endpoint = "https://127.0.0.1:9"; // nothing listens on the discard port
    form->fields.pathStyle = true;
    int changes = 0;
    // filled() has both keys typed, so the test gets past the key check and on to the request. The
    // wait ends when the answer is in; 60000 is only its upper limit.
    TestLoop::wait(BucketForm::test(form, std::make_shared<HTTPSession>(), [&] { ++changes; }), 60000);
    ASSERT_TRUE(form->testResult);
    // Only the start is compared, because the rest is the network error's own text.
    EXPECT_TRUE(form->testResult->startsWith("Couldn't reach the endpoint: ")) << qPrintable(*form->testResult);
    EXPECT_EQ(changes, 2); // "Testing…", then the answer
    // An endpoint that can't be reached is a test result; problem is kept for the fields, the keys
    // and saving.
    EXPECT_EQ(form->problem, std::nullopt);
}

TEST_F(BucketFormTest, TheViewEditsTheFieldsAndItsButtonsReachTheOwner)
{
    const auto form = open(std::nullopt);
    int redraws = 0;
    view::Inspector drawn(BucketForm::view(
        form, [&] { ++redraws; }, nullptr));
    for (const char* text : {"S3-compatible bucket", "Connection name", "Endpoint", "Region", "Bucket",
                             "Folder in the bucket", "Public URL base", "Access key ID", "Secret access key"})
        EXPECT_TRUE(drawn.texts().contains(text)) << text;
    // Looks the field up in the current drawing, so it can be called again after drawn.update().
    // The id must be one the form draws, with a text input inside.
    const auto input = [&](const char* id) {
        const auto found =
            view::findAll(*drawn.find(id), [](const view::Element& e) { return e.kind() == view::Kind::TextInput; });
        return found.front()->as<view::TextInput>();
    };
    EXPECT_TRUE(input("secret")->secure);
    // Nothing is saved under the default name "s3" yet; the same field is looked at again once a
    // pair is.
    EXPECT_EQ(input("secret")->placeholder, "");
    input("endpoint")->onEdit("https://s3.example.com");
    input("bucket")->onEdit("media");
    EXPECT_EQ(form->fields.endpoint, "https://s3.example.com");
    // Each edit goes straight into the form's fields and asks for one redraw, so two edits make 2.
    EXPECT_EQ(redraws, 2);
    // The default name and the two edits pass the field checks, which leaves the missing keys as
    // what stops the save.
    ASSERT_TRUE(drawn.press("Save"));
    // The problem is held by the form and shows only in a newly drawn view, so the view is built
    // again before looking for it.
    drawn.update(BucketForm::view(form, {}, nullptr));
    EXPECT_EQ(view::texts(*drawn.find("problem")), QStringList{BucketForm::noKeysProblem()});
    ASSERT_TRUE(drawn.press("Cancel"));
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(handed.empty());

    // A saved key for the name now typed shows in the key fields' placeholders.
    secrets.write("s3", S3::secret("A", "B"));
    drawn.update(BucketForm::view(form, {}, nullptr));
    EXPECT_EQ(input("secret")->placeholder, "saved · type to replace");
    EXPECT_EQ(input("access-key-id")->placeholder, "saved · type to replace");
}

} // namespace
} // namespace merrowby
