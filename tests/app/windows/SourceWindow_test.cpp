// The source viewer over a real store in a temporary folder, offscreen: the files it lists and
// marks, one window per app kept across shows, its commands (copy, the folder through a fake
// file manager) and the bytes it lets go of when closed. Set MERROWBY_PNG_DIR to keep a picture.

#include "app/runtime/RunningApp.h"
#include "app/windows/SourceWindow.h"
#include "app/windows/WindowContext.h"
#include "core/store/AppFiles.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/app/runtime/RuntimeFixture.h"
#include "tests/core/pictures/TestPictures.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using namespace RuntimeFixture;

void keep(const QImage& image, const QString& name)
{
    if (!qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR"))
        ui::writePng(image, QDir(qEnvironmentVariable("MERROWBY_PNG_DIR")).filePath(name));
}

QStringList pathsOf(const SourceWindow::Model& model)
{
    QStringList paths;
    for (const SourceWindow::File& file : model.files())
        paths << file.path + (file.changed ? QStringLiteral(" (changed)") : QString());
    return paths;
}

class SourceWindowTest : public TestGui::Suite<SourceWindowTest, StoreFixture> {
protected:
    const AppFiles::FileSet carried{
        {"scripts/run.sh", "echo hello\n"},
        {"scripts/Zed.sh", "echo zed\n"},
        {"assets/data.json", R"({"cups":[1,2.50],"ok":true})"},
        {"assets/a.txt", "small a"},
        {"assets/B.txt", "capital B"},
    };

    // Installed with what it carries and its icon, approved with the hashes of two of its files;
    // then one pinned script is edited, as an outside change would.
    std::unique_ptr<RunningApp> installTeapot(const QString& id, bool scratch = false)
    {
        const JSONValue document =
            json(QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "Teapot", "permissions": [],
                "cards": [{"id": "main", "layout": {"column": [{"text": "Brewing"}]}}]})")
                     .arg(id)
                     .toUtf8()
                     .constData());
        store.install(id, document.encoded(), carried, scratch);
        store.saveIcon(id, TestPictures::png(64, 64, QColor("#2F6FEB")));
        const QMap<QString, QString> pins{{"scripts/run.sh", AppFiles::sha256(carried["scripts/run.sh"])},
                                          {"assets/data.json", AppFiles::sha256(carried["assets/data.json"])}};
        store.saveGrants(id, GrantRecord({}, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"), {}, {},
                                         pins, false, AppDiff::fingerprint(document)));
        QFile script(QDir(*store.folder(id)).filePath("scripts/run.sh"));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("echo changed\n");
        script.close();
        return load(id);
    }

    SourceWindow::Desktop desktop()
    {
        return {[this](const QString& folder) { shownFolders << folder; }};
    }

    // Clicks the middle of the view with the id in the app's viewer.
    void click(const QString& id, const QString& view)
    {
        ui::ViewHost* host = SourceWindow::host(id);
        ASSERT_NE(host, nullptr);
        host->flush();
        QQuickItem* item = host->itemFor(view);
        ASSERT_NE(item, nullptr) << qPrintable(view);
        QTest::mouseClick(SourceWindow::window(id), Qt::LeftButton, Qt::NoModifier,
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        host->flush();
    }

    WindowContext windows;
    QStringList shownFolders;
};

TEST_F(SourceWindowTest, ListsTheDocumentThenTheCarriedFilesWithTheirMarks)
{
    const std::unique_ptr<RunningApp> app = installTeapot(QStringLiteral("teapot-list"));
    ASSERT_TRUE(app);
    SourceWindow::Model model;
    SourceWindow::load(*app, model);
    // Under assets (capitals first), then the icon, then the scripts; only a pinned file whose
    // bytes changed is marked, never one without a pin.
    EXPECT_EQ(pathsOf(model), QStringList({"app.json", "assets/B.txt", "assets/a.txt", "assets/data.json", "icon.png",
                                           "scripts/Zed.sh", "scripts/run.sh (changed)"}));
    EXPECT_EQ(model.files().front().data, store.document(app->id()));
    EXPECT_EQ(model.files()[4].data, TestPictures::png(64, 64, QColor("#2F6FEB")));

    // Without carried files only the document; without a grant nothing is marked.
    const QString bare = QStringLiteral("teapot-bare");
    install(json(R"({"schema": "merrowby/v0", "app": "teapot-bare", "name": "Bare", "permissions": [],
        "cards": [{"id": "main", "layout": {"column": [{"text": "x"}]}}]})"),
            false);
    SourceWindow::Model only;
    SourceWindow::load(*load(bare), only);
    EXPECT_EQ(pathsOf(only), QStringList({"app.json"}));

    // An app without a store: its document as it is held, compact.
    const JSONValue document = json(R"({"app": "preview-only", "name": 7, "b": 1.5, "a": [true]})");
    RunningApp preview(document, ValidationResult(std::vector<Issue>()), JSONObject(), std::nullopt, RuntimeServices());
    SourceWindow::Model held;
    held.setSelected(QStringLiteral("scripts/run.sh"));
    SourceWindow::load(preview, held);
    ASSERT_EQ(held.files().size(), 1u);
    EXPECT_EQ(held.files().front(), (SourceWindow::File{"app.json", document.encoded(false), false}));
    EXPECT_EQ(held.selected(), "scripts/run.sh"); // left as it was

    // Titles: the name, or the id when the name is no text.
    EXPECT_EQ(SourceWindow::title(*app), "Teapot: Source");
    EXPECT_EQ(SourceWindow::title(preview), "preview-only: Source");
}

TEST_F(SourceWindowTest, OneWindowPerAppItsCommandsAndWhatClosingLetsGo)
{
    const QString id = QStringLiteral("teapot-window");
    const std::unique_ptr<RunningApp> app = installTeapot(id);
    ASSERT_TRUE(app);
    SourceWindow::show(*app, windows, desktop());
    QQuickWindow* window = SourceWindow::window(id);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), "Teapot: Source");
    EXPECT_EQ(window->size(), QSize(760, 560));
    EXPECT_EQ(window->minimumSize(), QSize(480, 280));
    SourceWindow::Model* model = SourceWindow::model(id);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->selected(), "app.json");

    // The edited script: its row and, chosen, the bar say so.
    click(id, SourceView::rowID(QStringLiteral("scripts/run.sh")));
    EXPECT_EQ(model->selected(), "scripts/run.sh");
    EXPECT_TRUE(view::texts(SourceWindow::host(id)->element()).contains(SourceView::changedText));
    keep(window->grabWindow(), "source-window-changed.png");
    // The icon: its picture and its size, nothing to copy.
    click(id, SourceView::rowID(QStringLiteral("icon.png")));
    EXPECT_NE(SourceWindow::host(id)->itemFor(QStringLiteral("source.picture")), nullptr);
    EXPECT_FALSE(SourceWindow::host(id)->itemFor(QStringLiteral("source.copy"))->isEnabled());
    keep(window->grabWindow(), "source-window-icon.png");
    click(id, SourceView::rowID(QStringLiteral("assets/data.json")));
    EXPECT_EQ(model->selected(), "assets/data.json");
    EXPECT_FALSE(view::texts(SourceWindow::host(id)->element()).contains(SourceView::changedText));
    keep(window->grabWindow(), "source-window.png");

    // "Copy" puts the laid-out text on the clipboard; the folder goes to the file manager.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    click(id, QStringLiteral("source.copy"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "{\n  \"cups\": [\n    1,\n    2.50\n  ],\n  \"ok\": true\n}");
    click(id, QStringLiteral("source.showInFolder"));
    EXPECT_EQ(shownFolders, QStringList({QDir(store.appsFolder()).filePath(id)}));

    // Closed: hidden, the bytes let go, the choice kept.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(model->files().empty());
    EXPECT_EQ(model->selected(), "assets/data.json");

    // Shown again: the same window and model, the files read anew, the choice kept.
    const QPoint moved(window->x() + 30, window->y() + 20);
    window->setPosition(moved);
    SourceWindow::show(*app, windows, desktop());
    EXPECT_EQ(SourceWindow::window(id), window);
    EXPECT_EQ(SourceWindow::model(id), model);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->position(), moved);
    EXPECT_EQ(model->files().size(), 7u);
    EXPECT_EQ(model->selected(), "assets/data.json");

    // The chosen file gone meanwhile: back to the document.
    AppFiles::FileSet fewer = carried;
    fewer.remove("assets/data.json");
    store.writeFiles(id, fewer);
    window->close();
    SourceWindow::show(*app, windows, desktop());
    EXPECT_EQ(model->selected(), "app.json");
    EXPECT_EQ(model->files().size(), 6u);
    window->close();
}

TEST_F(SourceWindowTest, TheFolderShownIsTheAppsOwn)
{
    const struct {
        const char* id;
        bool scratch;
        const char* under;
    } cases[] = {{"teapot-kept", false, "apps"}, {"teapot-scratch", true, "scratch"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const QString id = QString::fromLatin1(c.id);
        const std::unique_ptr<RunningApp> app = installTeapot(id, c.scratch);
        ASSERT_TRUE(app);
        shownFolders.clear();
        SourceWindow::show(*app, windows, desktop());
        click(id, QStringLiteral("source.showInFolder"));
        EXPECT_EQ(shownFolders, QStringList({QDir(store.root).filePath(QString::fromLatin1(c.under) + u'/' + id)}));
        SourceWindow::window(id)->close();
    }
    // Without a store there is no folder and no button.
    RunningApp preview(json(R"({"app": "preview-window", "name": "P"})"), ValidationResult(std::vector<Issue>()),
                       JSONObject(), std::nullopt, RuntimeServices());
    SourceWindow::show(preview, windows, desktop());
    SourceWindow::host(preview.id())->flush();
    EXPECT_EQ(SourceWindow::host(preview.id())->itemFor(QStringLiteral("source.showInFolder")), nullptr);
    EXPECT_NE(SourceWindow::host(preview.id())->itemFor(QStringLiteral("source.copy")), nullptr);
    SourceWindow::window(preview.id())->close();
}

} // namespace
} // namespace merrowby
