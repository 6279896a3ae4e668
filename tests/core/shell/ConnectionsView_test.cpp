/*
 * Draws the connections screen from a model over a store in a temporary directory and an in-memory
 * keyring, then checks which texts, ids and buttons the tree holds. A test typically saves
 * records, makes the model, changes it by a press or an edit, and draws the body again. A drawn
 * body is a snapshot, so an inspector must be given a fresh one after a change before its answers
 * count. Google Test builds a new fixture for each test, so no record or key carries over.
 */
#include "core/shell/ConnectionsView.h"
#include "core/view/Inspect.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

using ConnectionDetail = ConnectionsModel::ConnectionDetail;
using AddConnectionForm = ConnectionsModel::AddConnectionForm;

class ConnectionsViewTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so temp must stay above store, whose path is taken
    // from it. Destruction runs in reverse, so the directory also outlives the store. filePath
    // only composes a name, hence the mkpath.
    ConnectionsViewTest() : store(temp.filePath("Merrowby"), keyed()) { QDir().mkpath(store.root); }

    static Integrity keyed()
    {
        Integrity integrity = Integrity::memory();
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile
        // in a function that returns one.
        EXPECT_TRUE(integrity.makeKey());
        return integrity;
    }

    std::shared_ptr<ConnectionsModel> make()
    {
        auto model = ConnectionsModel::make(ConnectionsServices{store, secrets, {}, {}, {}, {}, {}});
        // With appear() run here, records saved before make() can be selected at once; records
        // saved later need model->reload().
        model->appear();
        return model;
    }

    void save(const QString& name, const char* record) const
    {
        // The record has to be the text of a JSON object, since the parsed result is dereferenced
        // directly.
        store.saveConnection(name, *JSONValue::parse(QByteArray(record))->objectValue(), QDateTime::currentDateTime());
    }

    static view::View body(const std::shared_ptr<ConnectionsModel>& model) { return ConnectionsView{model}.body(); }

    // The text input drawn under the view with that id.
    static const view::TextInput* input(const view::Inspector& ins, const QString& id)
    {
        const view::Element* at = ins.find(id);
        if (!at)
            return nullptr;
        const auto inputs =
            view::findAll(*at, [](const view::Element& e) { return e.as<view::TextInput>() != nullptr; });
        // Null means either that the id is not drawn or that no text input lies under it; of
        // several inputs the first found is taken.
        return inputs.empty() ? nullptr : inputs.front()->as<view::TextInput>();
    }

    QTemporaryDir temp;
    StoreFiles store;
    Secrets secrets = Secrets::memory();
};

TEST_F(ConnectionsViewTest, ThePlaceholderAndTheRows)
{
    auto model = make();
    view::Inspector empty(body(model));
    EXPECT_TRUE(
        empty.texts().contains("No connections yet. Press + to add one, or let an app's setup sheet ask for its key."));
    EXPECT_EQ(empty.find("banner"), nullptr);

    // zeta is saved first to show that the rows are ordered by name. Its host a.b.c.example.com is
    // shortened to c.example.com, and alpha, whose record has no kind, is listed as bearer.
    save("zeta", R"({"kind": "s3", "endpoint": "https://a.b.c.example.com"})");
    save("alpha", R"({"host": "api.example.com"})");
    model->reload();
    view::Inspector ins(body(model));
    const QStringList texts = ins.texts();
    EXPECT_TRUE(texts.contains("Select a connection"));
    const qsizetype alpha = texts.indexOf("alpha");
    ASSERT_GE(alpha, 0);
    EXPECT_EQ(texts.mid(alpha, 4), (QStringList{"alpha", "bearer · api.example.com", "zeta", "s3 · c.example.com"}));

    // A row selects its connection; the add button shows the form in its place.
    ASSERT_TRUE(ins.press("alpha bearer · api.example.com"));
    // The press changes the model, while ins still holds the tree drawn before it.
    ins.update(body(model));
    EXPECT_EQ(model->selected(), "alpha");
    EXPECT_NE(ins.find("detail:alpha"), nullptr);
    ASSERT_TRUE(ins.press("Add a connection"));
    ins.update(body(model));
    // Opening the form drops the selection, so Cancel leads back to the placeholder and not to
    // alpha's detail.
    EXPECT_EQ(model->selected(), std::nullopt);
    EXPECT_NE(ins.find("form"), nullptr);
    ASSERT_TRUE(ins.press("Cancel"));
    ins.update(body(model));
    EXPECT_TRUE(ins.texts().contains("Select a connection"));
}

TEST_F(ConnectionsViewTest, TheBannerShowsWhileTheFileIsChangedOutside)
{
    save("web", R"({"kind": "bearer"})");
    // Writing the file directly goes round saveConnection, which makes this an outside change.
    // close() flushes the text, and the model is made only afterwards so that appear() meets the
    // changed file.
    QFile file(store.root + "/connections.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(R"({"web": {"kind": "bearer", "host": "evil.example"}})");
    file.close();
    auto model = make();
    view::Inspector ins(body(model));
    ASSERT_NE(ins.find("banner"), nullptr);
    EXPECT_TRUE(ins.texts().contains(
        "Your connections were changed outside Merrowby. Fetches that use a key are refused until you look."));
    EXPECT_TRUE(ins.button("Review…").has_value());
    // The connection's row is held back while the banner is up.
    EXPECT_FALSE(ins.texts().contains("web"));
}

TEST_F(ConnectionsViewTest, TheFormShowsTheFieldsOfItsKindAndNeverTheKey)
{
    auto model = make();
    model->startAdding();
    struct Case {
        QString kind;
        QStringList shown;
        QStringList absent;
        QString secretTitle;
    };
    const std::vector<Case> cases{
        {"bearer", {}, {"form.header", "form.user"}, "Paste the key or token"},
        {"api_key", {"form.header"}, {"form.user"}, "Paste the key or token"},
        {"basic", {"form.user"}, {"form.header"}, "Password"},
        {"headers", {}, {"form.header", "form.user"}, "{\"Header\": \"value\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        // One form passes through all the kinds, so a field that lingered from the kind before
        // would be caught by the absent list.
        model->editForm([&](AddConnectionForm& f) {
            f.kind = c.kind;
            f.key = "sk-very-secret";
        });
        view::Inspector ins(body(model));
        for (const QString& id : c.shown)
            EXPECT_NE(ins.find(id), nullptr) << qPrintable(id);
        for (const QString& id : c.absent)
            EXPECT_EQ(ins.find(id), nullptr) << qPrintable(id);
        EXPECT_TRUE(ins.texts().contains(c.secretTitle));
        const view::TextInput* key = input(ins, "form.key");
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->secure);
        // Joining the texts lets one search cover the whole tree: the form holds the key, but no
        // text may show it.
        EXPECT_FALSE(ins.texts().join(' ').contains("sk-very-secret"));
    }
    EXPECT_TRUE(
        view::Inspector(body(model)).texts().contains("Stored only in your keyring. Apps and agents never see it."));
}

TEST_F(ConnectionsViewTest, TheDetailOfABucketOffersNoEditing)
{
    save("files", R"({"kind": "s3", "endpoint": "https://s3.example.com"})");
    auto model = make();
    model->select("files");
    view::Inspector ins(body(model));
    EXPECT_NE(ins.find("detail.bucket"), nullptr);
    EXPECT_TRUE(
        ins.texts().contains("A storage bucket's keys. Change them from the app's ⋯ › Settings… › Use a bucket…."));
    EXPECT_FALSE(ins.button("Save Details").has_value());
    EXPECT_FALSE(ins.button("Send GET").has_value());
    EXPECT_TRUE(ins.button("Delete Connection…").has_value());
    EXPECT_EQ(ins.button("Delete Connection…")->role, view::ButtonRole::Destructive);
    // The test writes no key to secrets for this connection, and this text reports that.
    EXPECT_TRUE(ins.texts().contains("Not on this computer"));
    EXPECT_TRUE(ins.texts().contains("No apps"));
}

TEST_F(ConnectionsViewTest, TheDetailsRowsFollowTheKindBeingEdited)
{
    save("web", R"({"kind": "api_key", "header": "X-Key"})");
    secrets.write("web", "k");
    auto model = make();
    model->select("web");
    view::Inspector ins(body(model));
    EXPECT_TRUE(ins.texts().contains("Saved in the keyring"));
    EXPECT_NE(ins.find("detail.header"), nullptr);
    EXPECT_NE(ins.find("detail.query"), nullptr);
    // A key is already saved, yet both buttons are disabled: no new key has been typed and no test
    // address given.
    EXPECT_FALSE(ins.button("Save Key")->enabled);
    EXPECT_FALSE(ins.button("Send GET")->enabled);

    // Only the detail being edited becomes basic. The test never saves it, so the rows have to
    // follow the edit and not the stored api_key record.
    model->editDetail([](ConnectionDetail& d) {
        d.kind = "basic";
        d.newKey = "pw";
        d.testURL = "https://api.example.com";
    });
    ins.update(body(model));
    EXPECT_EQ(ins.find("detail.header"), nullptr);
    EXPECT_NE(ins.find("detail.newUser"), nullptr);
    EXPECT_TRUE(ins.button("Save Key")->enabled);
    // The address names a host without a path, which brings up the hint; the path /v1/me below
    // removes it.
    EXPECT_TRUE(ins.texts().contains("Add an endpoint path, e.g. https://api.example.com/v1/balance. Most APIs answer "
                                     "404 for the host alone."));

    model->editDetail([](ConnectionDetail& d) {
        d.testURL = "https://api.example.com/v1/me";
        d.testing = true;
    });
    ins.update(body(model));
    EXPECT_EQ(ins.find("detail.hint"), nullptr);
    ASSERT_TRUE(ins.button("Testing…").has_value());
    EXPECT_FALSE(ins.button("Testing…")->enabled);
}

} // namespace
} // namespace merrowby
