// The harness's list of files and selection (opened files, reloads, the detail's identity and
// its model), the menu drawn in both looks, and the window's content as a view.

#include "core/shell/PreviewHarness.h"
#include "core/shell/PreviewModel.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {
namespace {

QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths)
        out << QFileInfo(path).fileName();
    return out;
}

class PreviewHarnessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString file(const QString& name, const QByteArray& bytes = R"({"app": "x", "cards": []})")
    {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

TEST_F(PreviewHarnessTest, OpenedFilesGoToTheEndOnceAndTheFirstIsSelected)
{
    const QString b = file("ex/b.json"), a = file("ex/a.json");
    PreviewHarness harness({a, b});
    int told = 0;
    const Subscription watch = harness.observe([&] { ++told; });
    EXPECT_FALSE(harness.selection());
    harness.appear();
    EXPECT_EQ(harness.selection(), PreviewItem::menu());

    // Cancelled: nothing changes.
    harness.opened(std::nullopt);
    EXPECT_EQ(harness.files(), QStringList({a, b}));
    EXPECT_EQ(harness.selection(), PreviewItem::menu());

    const QString z = file("z.json"), c = file("c.json"), m = file("m.json");
    harness.opened(QStringList{z, c, m});
    EXPECT_EQ(harness.files(), QStringList({a, b, z, c, m}));
    EXPECT_EQ(harness.selection(), PreviewItem::file(z));
    // One already listed gets no second row but is selected.
    harness.opened(QStringList{b});
    EXPECT_EQ(harness.files(), QStringList({a, b, z, c, m}));
    EXPECT_EQ(harness.selection(), PreviewItem::file(b));
    // Confirmed with nothing chosen: nothing is selected.
    harness.opened(QStringList{});
    EXPECT_FALSE(harness.selection());
    EXPECT_EQ(told, 4);
    // Showing again with nothing selected selects the menu.
    harness.appear();
    EXPECT_EQ(harness.selection(), PreviewItem::menu());
    harness.select(PreviewItem::file(c));
    harness.appear();
    EXPECT_EQ(harness.selection(), PreviewItem::file(c));
}

TEST_F(PreviewHarnessTest, ReloadListsExamplesAndOpenedFilesByNameAndReadsTheSelectionAgain)
{
    const QString water = file("ex/water.json"), alpha = file("ex/alpha.json");
    const QString opened = file("mine/Zed.json"), again = file("mine/alpha.json");
    PreviewHarness harness({water, alpha});
    harness.opened(QStringList{opened, again});
    EXPECT_EQ(harness.selection(), PreviewItem::file(opened));
    const std::shared_ptr<PreviewModel> before = harness.model();
    ASSERT_TRUE(before);
    EXPECT_EQ(harness.model(), before); // the same identity keeps its model
    EXPECT_EQ(harness.detailIdentity(), opened + "#0");

    // An example added since, and one gone, are found again; upper case sorts first.
    const QString added = file("ex/Beta.json");
    harness.reload({water, added});
    EXPECT_EQ(names(harness.files()), QStringList({"Beta.json", "Zed.json", "alpha.json", "alpha.json", "water.json"}));
    EXPECT_EQ(harness.files().count(water), 1);
    EXPECT_TRUE(harness.files().contains(alpha));
    EXPECT_EQ(harness.reloads(), 1);
    EXPECT_EQ(harness.selection(), PreviewItem::file(opened));
    EXPECT_EQ(harness.detailIdentity(), opened + "#1");
    // A new identity is a new model: what a field wrote is gone.
    before->context(CardWidth::Default).onWrite("typed", {}, JSONValue("hello"));
    const std::shared_ptr<PreviewModel> after = harness.model();
    EXPECT_NE(after, before);
    EXPECT_FALSE(after->state().contains("typed"));

    // Another file is another identity too; the menu has none.
    harness.select(PreviewItem::file(water));
    EXPECT_NE(harness.model(), after);
    harness.select(PreviewItem::menu());
    EXPECT_FALSE(harness.detailIdentity());
    EXPECT_FALSE(harness.model());
}

TEST_F(PreviewHarnessTest, TheModelsChangesReachTheHarnessesWatchers)
{
    const QString path = file("f.json");
    PreviewHarness harness({path});
    harness.select(PreviewItem::file(path));
    int told = 0;
    const Subscription watch = harness.observe([&] { ++told; });
    harness.model()->context(CardWidth::Narrow).onAction("go", {});
    EXPECT_EQ(told, 1);
}

TEST_F(PreviewHarnessTest, ItemsAreEqualByKindAndPath)
{
    EXPECT_EQ(PreviewItem::menu(), PreviewItem::menu());
    EXPECT_EQ(PreviewItem::file("/a.json"), PreviewItem::file("/a.json"));
    EXPECT_NE(PreviewItem::file("/a.json"), PreviewItem::file("/b.json"));
    EXPECT_NE(PreviewItem::file(""), PreviewItem::menu());
}

TEST_F(PreviewHarnessTest, TheWindowsContentListsTheMenuAndFilesAndShowsTheSelection)
{
    const QString countdown = file("ex/countdown.json", R"({"app": "countdown", "name": "Countdown",
        "cards": [{"id": "main", "layout": {"text": "Soon"}}]})");
    const QString water = file("ex/water.json");
    PreviewHarness harness({countdown, water});
    int opens = 0, reloads = 0;
    PreviewHarnessView view;
    view.harness = &harness;
    view.menu = [] {
        MenuPreview preview;
        preview.menu.hasDelegate = false;
        return preview;
    };
    view.open = [&] { ++opens; };
    view.reload = [&] { ++reloads; };

    view::Inspector inspector(view.body());
    QStringList texts = inspector.texts();
    EXPECT_EQ(texts.mid(0, 6),
              QStringList({"Shell", "Merrowby menu", "Files", "countdown.json", "water.json", "Open…"}));
    EXPECT_EQ(texts.back(), "Pick a JSON file");

    // A row's press selects it; the host draws again on the harness's word.
    ASSERT_TRUE(inspector.press("countdown.json"));
    EXPECT_EQ(harness.selection(), PreviewItem::file(countdown));
    inspector.update(view.body());
    EXPECT_TRUE(inspector.texts().contains("Card \u201Cmain\u201D"));
    EXPECT_EQ(inspector.texts().count("Soon"), 4);
    EXPECT_EQ(inspector.find(PreviewHarnessView::rowID(PreviewItem::file(countdown), 0))->identity.isEmpty(), false);

    ASSERT_TRUE(inspector.press(PreviewHarnessView::menuRow));
    inspector.update(view.body());
    // Two copies of the menu, light then dark, with nothing installed.
    EXPECT_EQ(inspector.texts().count("No cards yet"), 2);
    // Each copy in its look, in a window of either.
    for (const view::ColorScheme window : {view::ColorScheme::Light, view::ColorScheme::Dark}) {
        view::Environment env;
        env.colorScheme = window;
        inspector.setEnvironment(env);
        inspector.refresh();
        for (const auto& [id, look] :
             {std::pair{"menu.light", view::ColorScheme::Light}, std::pair{"menu.dark", view::ColorScheme::Dark}}) {
            const view::Element* copy = inspector.find(id);
            ASSERT_NE(copy, nullptr);
            const auto texts = view::findAll(*copy, [](const view::Element& e) { return e.as<view::Text>(); });
            ASSERT_FALSE(texts.empty());
            for (const view::Element* text : texts)
                EXPECT_EQ(text->env->colorScheme, look) << id;
        }
    }
    // Without a delegate the menu offers neither Apps nor Get Started.
    EXPECT_FALSE(inspector.button("Apps"));
    EXPECT_FALSE(inspector.button("Get Started"));

    ASSERT_TRUE(inspector.press("Open…"));
    ASSERT_TRUE(inspector.press("Reload"));
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(reloads, 1);
    // Reload answers Ctrl+R.
    const view::Element* reload = inspector.find("preview.reload");
    ASSERT_NE(reload, nullptr);
    const auto* shortcut = std::get_if<view::mod::KeyboardShortcut>(reload->children.front().modifier());
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key, "r");
    EXPECT_EQ(shortcut->modifiers, unsigned(view::KeyCtrl));
}

} // namespace
} // namespace merrowby
