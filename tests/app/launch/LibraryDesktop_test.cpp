// The library's changes to an app through the launched program's real windows (Xvfb and openbox,
// started by tests/scripts/watch-session.sh --windows with QT_QPA_PLATFORM=xcb), driven with
// xdotool: an app whose app.json was edited in the store, and then whose script changed, shows
// its notice in its pop-out and doesn't run; its Review… button opens the approval sheet, where
// Allow (the scripts' risks acknowledged) lets it run again. The ⋯ menu's Trusted switch asks
// its question in a panel and turns full access on, then off without asking; a sender is blocked
// from "Apps That Send to It"; "Keep" makes a throwaway app a kept one. Screenshots are kept
// under $MERROWBY_PNG_DIR, else /tmp/merrowby-library. Skips outside that session (the ctest
// entry fails when it skips).

#include "app/launch/AppDelegate.h"
#include "app/launch/PopOutWindows.h"
#include "app/runtime/RunningApp.h"
#include "app/windows/AppCardHost.h"
#include "app/windows/ApprovalSheet.h"
#include "app/windows/PopOutPanel.h"
#include "app/windows/QuestionPanel.h"
#include "core/review/AppDiff.h"
#include "core/store/AppFiles.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "tests/core/TestJson.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace merrowby {

using TestJson::json;

namespace {

using TestGui::run;
using TestGui::wait;
using TestGui::waitFor;

QString pngDir()
{
    const QString dir = qEnvironmentVariableIsEmpty("MERROWBY_PNG_DIR") ? QStringLiteral("/tmp/merrowby-library")
                                                                        : qEnvironmentVariable("MERROWBY_PNG_DIR");
    QDir().mkpath(dir);
    return dir;
}

void screenshot(QQuickWindow* window, const QString& name)
{
    wait(300);
    run(QStringLiteral("import"),
        {QStringLiteral("-window"), QString::number(window->winId()), pngDir() + u'/' + name});
}

bool click(const QQuickItem* item)
{
    if (!item)
        return false;
    const QPointF middle = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2));
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(int(middle.x())),
                                    QString::number(int(middle.y())), QStringLiteral("click"), QStringLiteral("1")});
    return true;
}

// The first item under `root` that draws exactly `text`.
QQuickItem* itemDrawing(QQuickItem* root, const QString& text)
{
    if (!root || !root->isVisible())
        return nullptr;
    if (root->property("text").toString() == text)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = itemDrawing(child, text))
            return found;
    return nullptr;
}

const char* const scripted = R"({"schema": "merrowby/v0", "app": "%1", "name": "%2",
    "permissions": ["script:a.sh"],
    "cards": [{"id": "main", "layout": {"column": [{"text": "Ready"}, {"button": "A", "on": "a"}]}}],
    "actions": {"a": {"steps": [{"script": "a.sh"}]}}})";

class LibraryDesktop : public TestGui::Suite<LibraryDesktop> {
public:
    static bool wanted() { return TestGui::onDesktop("MERROWBY_DESKTOP_TEST"); }
    static constexpr const char* needs =
        "needs the desktop session of tests/scripts/watch-session.sh --windows with QT_QPA_PLATFORM=xcb";

protected:
    void SetUp() override
    {
        Suite::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(folder.isValid());
        root = folder.filePath("Merrowby");
    }
    void TearDown() override
    {
        made.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    StoreFiles store() const { return StoreFiles(root, Integrity::memory()); }

    // Installed with its script pinned and approved, with what `change` adds to the record.
    QByteArray install(const QString& id, const QString& name, const std::function<void(GrantRecord&)>& change = {})
    {
        const QByteArray bytes = QString::fromUtf8(scripted).arg(id, name).toUtf8();
        StoreFiles files = store();
        files.install(id, bytes, {{QStringLiteral("scripts/a.sh"), QByteArray("echo a")}}, false);
        GrantRecord record({QStringLiteral("script:a.sh")}, double(QDateTime::currentSecsSinceEpoch()), "user", {}, {},
                           AppFiles::hashes(files.files(id)), false, AppDiff::fingerprint(*JSONValue::parse(bytes)));
        if (change)
            change(record);
        files.saveGrants(id, record);
        return bytes;
    }

    AppDelegate& launch()
    {
        made = std::make_unique<AppDelegate>(store(), Library::Defaults{folder.filePath("Merrowby.conf"),
                                                                        folder.filePath("Pellinor.conf"),
                                                                        folder.filePath("Pellinor")});
        made->launch();
        return *made;
    }

    // The app's pop-out, shown and drawn.
    ui::ViewHost* popOut(const QString& id)
    {
        RunningApp* app = made->library().app(id);
        if (!app)
            return nullptr;
        made->popOutWindows().open(*app, true);
        const auto found = made->popOutWindows().panels().find(id);
        if (found == made->popOutWindows().panels().end())
            return nullptr;
        ui::ViewHost* host = found->second->host();
        waitFor([&] { return host->rootItem() && host->rootItem()->window()->isExposed(); });
        return host;
    }

    // The app's card with the library's menu entries, as the tray's list and items show it, in a
    // window of its own; it follows the app through reloads.
    struct CardWindow {
        QQuickWindow window;
        std::unique_ptr<ui::ViewHost> host;
        std::unique_ptr<AppCardHost> card;

        CardWindow(AppDelegate& delegate, const QString& id)
        {
            window.setColor(ui::windowColor(view::ColorScheme::Light));
            window.resize(420, 460);
            window.setPosition(40, 40);
            host = std::make_unique<ui::ViewHost>(window.contentItem());
            card = std::make_unique<AppCardHost>(*host, *delegate.library().app(id), &delegate.library(),
                                                 delegate.windows(), AppCardView());
            window.show();
            waitFor([&] { return window.isExposed() && host->itemFor(QStringLiteral("appMenu")); });
        }
    };

    // Whether a menu shows: the card's ⋯ menu opens in a window of its own.
    static bool menuShows() { return ui::MenuWindow::current() != nullptr; }

    // The row titled `title` of the open menu (of its open submenu, `inSubmenu`), or null.
    static QQuickItem* menuEntry(const QString& title, bool inSubmenu = false)
    {
        ui::MenuWindow* menu = ui::MenuWindow::current();
        if (menu && inSubmenu)
            menu = menu->submenu();
        if (!menu)
            return nullptr;
        for (int index = 0; index < int(menu->items().size()); ++index)
            if (QQuickItem* entry = menu->host().itemFor(QStringLiteral("menu.") + QString::number(index));
                entry && itemDrawing(entry, title))
                return entry;
        return nullptr;
    }

    // Opens the ⋯ menu and presses the entry titled `title`.
    bool choose(ui::ViewHost& host, const QString& title)
    {
        if (!click(host.itemFor(QStringLiteral("appMenu")))) {
            ADD_FAILURE() << "no menu button";
            return false;
        }
        if (!waitFor([&] { return menuShows() && ui::MenuWindow::current()->window()->isExposed(); })) {
            screenshot(host.rootItem()->window(), QStringLiteral("menu-closed.png"));
            ADD_FAILURE() << "the menu didn't open";
            return false;
        }
        if (QQuickItem* entry = menuEntry(title))
            return click(entry);
        screenshot(ui::MenuWindow::current()->window(),
                   QStringLiteral("menu-without-") + title + QStringLiteral(".png"));
        return false;
    }

    // Presses Return on the one open sheet once it takes keys.
    bool allowOnSheet()
    {
        if (!waitFor([] { return ApprovalSheet::openSheets().size() == 1; }))
            return false;
        ApprovalSheet* sheet = *ApprovalSheet::openSheets().begin();
        if (!waitFor([&] { return sheet->window()->isExposed() && sheet->armed(); }, 5000))
            return false;
        // An app that runs scripts is allowed only once the person says they understand the risks.
        if (QQuickItem* risks = sheet->host().itemFor(QStringLiteral("understood")))
            click(risks);
        screenshot(sheet->window(), QStringLiteral("review-sheet.png"));
        if (!click(sheet->host().itemFor(QStringLiteral("allow"))))
            return false;
        return waitFor([] { return ApprovalSheet::openSheets().empty(); }, 5000);
    }

    QTemporaryDir folder;
    QString root;
    std::unique_ptr<AppDelegate> made;
};

TEST_F(LibraryDesktop, ReviewButtonsOpenTheSheetAndTheAppRunsAgainOnceAllowed)
{
    QByteArray bytes = install(QStringLiteral("notes"), QStringLiteral("Notes"));
    // Edited in the store behind the program's back: the button's action has another name.
    bytes.replace(R"("on": "a")", R"("on": "run")");
    bytes.replace(R"("a": {"steps")", R"("run": {"steps")");
    QFile edited(root + QStringLiteral("/apps/notes/app.json"));
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly | QIODevice::Truncate));
    edited.write(bytes);
    edited.close();

    AppDelegate& d = launch();
    ASSERT_TRUE(d.library().app("notes"));
    EXPECT_FALSE(d.library().app("notes")->isStarted());
    ui::ViewHost* host = popOut("notes");
    ASSERT_TRUE(host);
    ASSERT_TRUE(waitFor([&] { return host->itemFor(QStringLiteral("review")) != nullptr; }));
    EXPECT_TRUE(view::texts(host->element()).contains(QStringLiteral("Changed outside Merrowby")));
    screenshot(host->rootItem()->window(), QStringLiteral("changed-outside.png"));

    ASSERT_TRUE(click(host->itemFor(QStringLiteral("review"))));
    ASSERT_TRUE(allowOnSheet());
    EXPECT_TRUE(waitFor([&] { return d.library().app("notes")->isStarted(); }));
    EXPECT_TRUE(d.library().app("notes")->approval().changedOutside().isEmpty());

    // Now its script changes on this computer.
    QFile script(root + QStringLiteral("/apps/notes/scripts/a.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("echo changed");
    script.close();
    d.library().reloadApp("notes");
    host = popOut("notes");
    ASSERT_TRUE(host);
    ASSERT_TRUE(waitFor([&] {
        host->flush();
        return view::texts(host->element()).contains(QStringLiteral("Script changed since you approved it"));
    }));
    screenshot(host->rootItem()->window(), QStringLiteral("script-changed.png"));
    ASSERT_TRUE(click(host->itemFor(QStringLiteral("review"))));
    ASSERT_TRUE(allowOnSheet());
    EXPECT_TRUE(waitFor([&] { return d.library().app("notes")->approval().changedFiles().isEmpty(); }));
    EXPECT_EQ(made->store().grants("notes")->files.value("scripts/a.sh"), AppFiles::sha256("echo changed"));
    host = popOut("notes");
    ASSERT_TRUE(host);
    EXPECT_TRUE(waitFor([&] {
        host->flush();
        return view::texts(host->element()).contains(QStringLiteral("Ready"));
    }));
    screenshot(host->rootItem()->window(), QStringLiteral("reviewed.png"));
}

TEST_F(LibraryDesktop, TheTrustedSwitchAsksThenTurnsFullAccessOnAndOffAndASenderIsBlocked)
{
    install(QStringLiteral("helper"), QStringLiteral("Helper"));
    install(QStringLiteral("tools"), QStringLiteral("Tools"), [](GrantRecord& record) {
        record.sandboxedRun = true;
        record.appSenders = QStringList{QStringLiteral("helper")};
    });
    AppDelegate& d = launch();
    CardWindow shown(d, QStringLiteral("tools"));
    ui::ViewHost* host = shown.host.get();
    ASSERT_TRUE(host->itemFor(QStringLiteral("appMenu")));

    ASSERT_TRUE(choose(*host, QStringLiteral("Trusted (Full Access)")));
    ASSERT_TRUE(waitFor([] { return !QuestionPanel::openPanels().empty(); }));
    QQuickWindow* question = QuestionPanel::openPanels().back()->window();
    ASSERT_TRUE(waitFor([&] { return question->isExposed(); }));
    QQuickItem* title = nullptr;
    ASSERT_TRUE(waitFor([&] {
        return (title = itemDrawing(question->contentItem(),
                                    QStringLiteral("Run Tools with full access to your computer?")))
               != nullptr;
    }));
    screenshot(question, QStringLiteral("full-access-question.png"));
    ASSERT_TRUE(click(itemDrawing(question->contentItem(), QStringLiteral("Run with Full Access"))));
    ASSERT_TRUE(waitFor([&] { return d.library().app("tools")->approval().isTrusted(); }, 30000));
    EXPECT_TRUE(made->store().grants("tools")->trusted);

    ASSERT_TRUE(waitFor([&] { return host->itemFor(QStringLiteral("appMenu")) != nullptr; }));
    ASSERT_TRUE(click(host->itemFor(QStringLiteral("appMenu"))));
    ASSERT_TRUE(waitFor([&] { return menuEntry(QStringLiteral("Trusted: Full Access to Your Computer")); }));
    screenshot(ui::MenuWindow::current()->window(), QStringLiteral("trusted-menu.png"));
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
    ASSERT_TRUE(waitFor([&] { return !menuShows(); }));

    // Off again: no question.
    ASSERT_TRUE(choose(*host, QStringLiteral("Trusted: Full Access to Your Computer")));
    ASSERT_TRUE(waitFor([&] { return !d.library().app("tools")->approval().isTrusted(); }, 30000));
    EXPECT_FALSE(made->store().grants("tools")->trusted);

    // The sender's entry, on while it may send, blocks it when pressed.
    ASSERT_TRUE(waitFor([&] { return host->itemFor(QStringLiteral("appMenu")) != nullptr; }));
    ASSERT_TRUE(choose(*host, QStringLiteral("Apps That Send to It")));
    QQuickItem* sender = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sender = menuEntry(QStringLiteral("Helper"), true)) != nullptr; }));
    screenshot(ui::MenuWindow::current()->submenu()->window(), QStringLiteral("senders-menu.png"));
    ASSERT_TRUE(click(sender));
    EXPECT_TRUE(waitFor([&] {
        const std::optional<GrantRecord> record = made->store().grants("tools");
        return record && record->blockedApps == QStringList{QStringLiteral("helper")};
    }));
    EXPECT_EQ(d.library().app("tools")->approval().grants()->blockedApps, QStringList{QStringLiteral("helper")});
}

TEST_F(LibraryDesktop, KeepInTheMenuMakesAThrowawayAppAKeptOne)
{
    StoreFiles files = store();
    const QByteArray bytes = QString::fromUtf8(scripted).arg("draft", "Draft").toUtf8();
    files.install("draft", bytes, {{QStringLiteral("scripts/a.sh"), QByteArray("echo a")}}, true);
    files.saveGrants("draft", GrantRecord({QStringLiteral("script:a.sh")}, 1, "user", {}, {},
                                          AppFiles::hashes(files.files("draft")), false,
                                          AppDiff::fingerprint(*JSONValue::parse(bytes))));
    AppDelegate& d = launch();
    CardWindow shown(d, QStringLiteral("draft"));
    ASSERT_TRUE(shown.host->itemFor(QStringLiteral("appMenu")));
    ASSERT_TRUE(choose(*shown.host, QStringLiteral("Keep")));
    EXPECT_TRUE(waitFor([&] { return !d.store().isScratch("draft"); }));
    ASSERT_TRUE(d.library().app("draft"));
    EXPECT_TRUE(waitFor([&] { return d.library().app("draft")->isStarted(); }));
    screenshot(&shown.window, QStringLiteral("kept.png"));
}

} // namespace
} // namespace merrowby
