// An app card's drag source over a real running app and real files: what a drag offers (the
// app's readable files as file URLs, never a folder, or the text), the refusal it logs, how the
// end of a drag reaches the app and the part, and an app that is gone.

#include "app/files/DragSource.h"
#include "core/grants/EventLog.h"
#include "tests/app/runtime/RuntimeFixture.h"

#include <QFile>

namespace merrowby {

using namespace RuntimeFixture;

namespace {

// Asks for no permissions, so the drags below need none. The tests pass their own payloads to
// DragSource instead of using the card's "files" text.
const char* shelf = R"({"schema": "merrowby/v0", "app": "shelf", "name": "Shelf", "permissions": [],
    "state": {"n": {"type": "number", "default": 0}},
    "cards": [{"id": "main", "layout": {"column": [{"text": "Files", "drag": {"text": "files"}}]}}],
    "actions": {"noop": {"steps": [{"increment": {"n": 1}}]}}})";

class DragSourceTest : public StoreFixture {
protected:
    // The caller owns the app and so decides when it goes. A failed validation is reported with
    // its JSON but doesn't end the test, as a fatal assertion can't be used in a function that
    // returns a value.
    std::unique_ptr<RunningApp> start()
    {
        install(json(shelf));
        std::unique_ptr<RunningApp> app = load(QStringLiteral("shelf"));
        EXPECT_TRUE(app->validation().ok) << app->validation().json().encoded().toStdString();
        return app;
    }

    // Reads the log afresh on each call and keeps the order of the records, so tests can check
    // both how many there are and which came first.
    std::vector<JSONValue> events(const QString& type) const
    {
        std::vector<JSONValue> found;
        for (const JSONValue& record : store.events().read(QDateTime::currentDateTimeUtc()))
            if (record["type"] == JSONValue(type))
                found.push_back(record);
        return found;
    }
};

// Takes the drag out of the view's modifier so that a test can call items() and ended() itself.
// The result refers into the view's node, so keep the view alive while using it.
const view::DragOut& dragOf(const view::View& v)
{
    const auto* modified = v.node().as<view::Modified>();
    EXPECT_NE(modified, nullptr);
    const auto* out = std::get_if<view::mod::DragOut>(&modified->modifier);
    EXPECT_NE(out, nullptr);
    return out->drag;
}

} // namespace

TEST_F(DragSourceTest, OffersOnlyReadableFilesAsURLs)
{
    const std::unique_ptr<RunningApp> app = start();
    const QString tmp = *store.tmpFolder(QStringLiteral("shelf"));
    // mkpath also creates the app's tmp folder if it is missing, which opening a.txt below relies
    // on.
    QDir().mkpath(tmp + QStringLiteral("/folder"));
    QFile file(tmp + QStringLiteral("/a.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a");
    file.close();
    const view::View v = DragSource::forApp(app.get())(
        DragPayload::ofFiles(
            {tmp + QStringLiteral("/a.txt"), tmp + QStringLiteral("/folder"), QStringLiteral("/etc/passwd")}),
        [] {});
    const std::optional<std::vector<view::DragItem>> items = dragOf(v).items();
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1u);
    // The offered URL holds the canonical path, so the expected one is resolved too; otherwise a
    // symlink on the way to the temporary folder would make them differ.
    EXPECT_EQ(items->front().file, QUrl::fromLocalFile(QFileInfo(tmp + QStringLiteral("/a.txt")).canonicalFilePath()));
    const std::vector<JSONValue> refused = events(QStringLiteral("drag.refused"));
    ASSERT_EQ(refused.size(), 1u);
    // One record covers the whole drag: of the three paths, the folder and /etc/passwd are
    // refused, hence a count of 2.
    EXPECT_EQ(refused[0]["data"], json(R"({"reason": "not_readable", "count": 2})"));

    // Nothing readable: no drag at all.
    const view::View none = DragSource::view(app.get(), DragPayload::ofFiles({tmp + QStringLiteral("/folder")}), [] {});
    EXPECT_FALSE(dragOf(none).items());

    const view::View text = DragSource::view(app.get(), DragPayload::ofText(QStringLiteral("hi")), [] {});
    // A text item carries an empty URL beside its text.
    EXPECT_EQ(dragOf(text).items(), (std::vector<view::DragItem>{{QUrl(), QStringLiteral("hi")}}));
}

TEST_F(DragSourceTest, TheEndReachesTheAppAndThePartOnlyWhenTaken)
{
    const std::unique_ptr<RunningApp> app = start();
    int dragged = 0;
    const view::View v =
        DragSource::view(app.get(), DragPayload::ofText(QStringLiteral("hi")), [&dragged] { ++dragged; });
    dragOf(v).ended(false);
    EXPECT_EQ(dragged, 0);
    dragOf(v).ended(true);
    EXPECT_EQ(dragged, 1);
    const std::vector<JSONValue> out = events(QStringLiteral("drag.out"));
    // Both ends are logged with their taken flag, though the part's callback ran just once, for
    // the taken one.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]["data"], json(R"({"kind": "text", "taken": false})"));
    EXPECT_EQ(out[1]["data"], json(R"({"kind": "text", "taken": true})"));
}

TEST_F(DragSourceTest, AnAppThatIsGoneDragsNothingAndHearsNothing)
{
    std::unique_ptr<RunningApp> app = start();
    const view::View v = DragSource::view(app.get(), DragPayload::ofText(QStringLiteral("hi")), [] {});
    // The view was built while the app lived, so the drag has to notice at the time of each call
    // that the app is gone.
    app.reset();
    EXPECT_FALSE(dragOf(v).items());
    dragOf(v).ended(true);
    // The store belongs to the fixture and outlives the app, so its log can still be read.
    EXPECT_TRUE(events(QStringLiteral("drag.out")).empty());
}

} // namespace merrowby
