/*
 * Reads what GalleryPeek draws from the element tree that body() returns, so no window is needed.
 * The peeked id lives in a GalleryModel: a test sets it, builds a peek over pointers to that model
 * and a GalleryLibrary, and looks parts up through view::Inspector by id, text or button label.
 * settle() and the buttons write back to the same model, which is why the outcome is checked
 * there. The header's menu is tested apart, as it takes only an app, its handlers and an optional
 * library face.
 */
#include "core/shell/GalleryPeek.h"
#include "core/view/Inspect.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

// Two installed apps alike but for id and name, such as "The notes": one card, main, holding a
// single text. Both are valid and runnable, so a difference between them in a test comes from
// disabled.
GalleryLibrary twoApps()
{
    GalleryLibrary library;
    for (const char* id : {"notes", "clock"}) {
        AppFace app;
        app.id = QString::fromUtf8(id);
        app.document =
            JSONValue(JSONObject{{QStringLiteral("name"), JSONValue(QStringLiteral("The ") + app.id)},
                                 {QStringLiteral("cards"),
                                  JSONValue(JSONArray{JSONValue(JSONObject{
                                      {QStringLiteral("id"), JSONValue(QStringLiteral("main"))},
                                      {QStringLiteral("layout"),
                                       JSONValue(JSONArray{JSONValue(JSONObject{
                                           {QStringLiteral("type"), JSONValue(QStringLiteral("text"))},
                                           {QStringLiteral("text"), JSONValue(QStringLiteral("Card body"))}})})}})})}});
        app.valid = true;
        app.canRun = true;
        library.apps.push_back(app);
    }
    // Turning off goes by id and leaves the app in apps, so clock still counts as installed and
    // can be peeked at.
    library.disabled = {QStringLiteral("clock")};
    return library;
}

TEST(GalleryPeek, DrawsOnlyForAnInstalledApp)
{
    GalleryModel model;
    const GalleryLibrary library = twoApps();
    // The peek is given the addresses of the model and the library, so both must outlive it. No id
    // is set yet, and that alone draws nothing.
    GalleryPeek peek{&model, &library, {}, {}};
    EXPECT_EQ(view::Inspector(peek.body()).find(QStringLiteral("gallery.peek")), nullptr);
    model.setPeeking(QStringLiteral("gone"));
    EXPECT_EQ(view::Inspector(peek.body()).find(QStringLiteral("gallery.peek")), nullptr);
    // Settling clears an id whose app went away, and keeps one that is there.
    GalleryPeek::settle(model, library);
    EXPECT_FALSE(model.peeking());
    model.setPeeking(QStringLiteral("notes"));
    GalleryPeek::settle(model, library);
    EXPECT_EQ(model.peeking(), QStringLiteral("notes"));
}

TEST(GalleryPeek, ShowsTheCardOrTheNoteAndOpensOrCloses)
{
    struct Case {
        const char* id;
        const char* press;
        bool card;
        QStringList opened;
    };
    const std::vector<Case> cases = {
        {"notes", "Open", true, {"notes"}},
        {"notes", "Close", true, {}},
        // A turned-off app shows the note; Open hands it to the owner, which turns it on.
        {"clock", "Open", false, {"clock"}},
    };
    for (const Case& c : cases) {
        GalleryModel model;
        const GalleryLibrary library = twoApps();
        QStringList opened;
        model.setPeeking(QString::fromUtf8(c.id));
        GalleryPeek peek{&model, &library, {}, [&opened](const AppFace& app) { opened << app.id; }};
        view::Inspector inspector(peek.body());
        ASSERT_NE(inspector.find(QStringLiteral("gallery.peek")), nullptr) << c.id;
        // Card and note exclude each other, so the one flag c.card decides both this check and the
        // next.
        EXPECT_EQ(inspector.find(QStringLiteral("peek.card")) != nullptr, c.card) << c.id;
        EXPECT_EQ(inspector.texts().contains("It's turned off. Open turns it on."), !c.card) << c.id;
        // The key cap after the title names the key that does the same.
        QString label;
        // A label is the word, a space and the key cap, so the search goes by "Open " and the
        // press then uses the whole label found.
        for (const view::ButtonInfo& button : inspector.buttons())
            if (button.label.startsWith(QString::fromUtf8(c.press) + " "))
                label = button.label;
        ASSERT_TRUE(inspector.press(label)) << c.id << " " << c.press << " " << label.toStdString();
        // Either button ends the peek, but only Open reaches the callback: the Close row expects
        // no ids.
        EXPECT_FALSE(model.peeking()) << c.id;
        EXPECT_EQ(opened, c.opened) << c.id;
    }
}

// The header's ⋯ menu is the app's own: what the library knows and the handlers do. Without
// the library its "Settings…" stays disabled.
TEST(GalleryPeek, TheHeadersMenuIsTheAppsOwn)
{
    AppFace app = twoApps().apps.front();
    app.hasStore = true;
    app.hasSetup = true;
    AppHandlers handlers;
    QStringList calls;
    handlers.showSetup = [&calls] { calls << "setup"; };
    handlers.showSource = [&calls] { calls << "source"; };
    // Returns a pointer into the vector it is given, so bare and full are named locals that stay
    // alive while the entry is read.
    const auto settings = [](const std::vector<AppMenuItem>& items) -> const AppMenuItem* {
        for (const AppMenuItem& item : items)
            if (item.title == QStringLiteral("Settings…"))
                return &item;
        return nullptr;
    };
    const std::vector<AppMenuItem> bare = AppMenu::items(GalleryPeek::header(app, handlers, std::nullopt));
    ASSERT_NE(settings(bare), nullptr);
    EXPECT_TRUE(settings(bare)->disabled);
    const std::vector<AppMenuItem> full = AppMenu::items(GalleryPeek::header(app, handlers, AppLibraryFace{}));
    ASSERT_NE(settings(full), nullptr);
    // ASSERT and not EXPECT, because the next step calls the entry's action, which must not happen
    // for a disabled one.
    ASSERT_FALSE(settings(full)->disabled);
    settings(full)->action();
    EXPECT_EQ(calls, QStringList{"setup"});
}

TEST(GalleryPeek, TheCardAreaIs120HighUntilMeasuredWithinTheMaximum)
{
    GalleryModel model;
    const GalleryLibrary library = twoApps();
    model.setPeeking(QStringLiteral("notes"));
    // Each pair is a maximum and the height expected: 120 fits under 320 and stays, while a
    // maximum of 80 cuts it to 80.
    for (const auto& [most, height] : std::vector<std::pair<double, double>>{{320, 120}, {80, 80}}) {
        GalleryPeek peek{&model, &library, {}, {}, 340, most};
        const view::Inspector inspector(peek.body());
        const view::Element* card = inspector.find(QStringLiteral("peek.card"));
        ASSERT_NE(card, nullptr);
        // An element may have no modifier, hence the null test before the variant is read. Of the
        // frames found, the first in findAll's order is compared.
        const auto frames = view::findAll(*card, [](const view::Element& e) {
            return e.modifier() && std::holds_alternative<view::Frame>(*e.modifier());
        });
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(std::get<view::Frame>(*frames.front()->modifier()).height, height);
    }
}

} // namespace
} // namespace merrowby
