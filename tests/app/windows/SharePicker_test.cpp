// The share step's own menu: its rows for each kind of item and the tools this machine has, what
// each row hands to xdg-email, xdg-open and kdeconnect-cli (fakes first on PATH that record
// their arguments), the clipboard's copy and the saved copy, and the answer of a share whose menu is
// chosen from or closed, in windows of the offscreen platform.

#include "app/windows/SharePicker.h"
#include "core/async/ActionErrors.h"
#include "tests/app/TestBus.h"
#include "tests/app/TestGui.h"
#include "tests/app/files/FakeFileChooser.h"
#include "tests/app/system/FakeTool.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/ViewHost.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace merrowby {

namespace {

using SharePicker::Choice;
using SharePicker::Device;
using SharePicker::Tools;
using TestGui::waitFor;

// What the copies wrote.
class RecordingClipboard final : public ClipboardService {
public:
    QCoro::Task<void> write(ClipboardItem item) override
    {
        written.push_back(std::move(item));
        co_return;
    }
    std::vector<ClipboardItem> written;
};

// The three tools the menu hands items to, first on PATH.
struct FakeTools {
    FakeTool email{QStringLiteral("xdg-email")};
    FakeTool browser{QStringLiteral("xdg-open")};
    FakeTool devices{QStringLiteral("kdeconnect-cli")};

    FakeTool& named(const QString& tool)
    {
        return tool == u"xdg-email" ? email : tool == u"xdg-open" ? browser : devices;
    }
};

// PATH holding none of the tools while it lives.
struct NoTools {
    QTemporaryDir empty;
    QByteArray path = qgetenv("PATH");
    NoTools() { qputenv("PATH", empty.path().toUtf8()); }
    ~NoTools() { qputenv("PATH", path); }
};

// A task's end: its value, or the sentence it failed with.
template <typename Value>
struct Outcome {
    std::optional<Value> value;
    std::optional<QString> failure;
    bool done = false;
};

template <typename Value>
QCoro::Task<void> await(QCoro::Task<Value> task, std::shared_ptr<Outcome<Value>> outcome)
{
    try {
        outcome->value = co_await std::move(task);
    } catch (const ActionFailure& failure) {
        outcome->failure = failure.message;
    }
    outcome->done = true;
}

// Runs a task to its end, the event loop turning meanwhile.
template <typename Value>
Outcome<Value> finish(QCoro::Task<Value> task)
{
    auto outcome = std::make_shared<Outcome<Value>>();
    QCoro::Task<void> running = await(std::move(task), outcome);
    EXPECT_TRUE(waitFor([&] { return outcome->done; }, 30000)) << "the task never ended";
    return *outcome;
}

QStringList labels(const std::vector<Choice>& rows)
{
    QStringList out;
    for (const Choice& row : rows)
        out << row.label;
    return out;
}

class SharePickerTest : public TestGui::Suite<SharePickerTest> {
protected:
    void TearDown() override { ui::MenuWindow::closeAll(); }
};

} // namespace

// The rows follow what the item holds and what this machine has: Copy always, Save As… for a
// file, Email… where xdg-email is, Open in Browser for a link where xdg-open is, a Send row
// for each device KDE Connect reaches.
TEST_F(SharePickerTest, RowsForEachKindOfItem)
{
    const Tools everything{.email = true, .browser = true, .devices = {{"a1", "Pixel 7"}, {"b2", "Work Laptop"}}};
    const Tools bare{};
    const ShareItem text{.text = QStringLiteral("Tea at four")};
    const ShareItem link{.url = QStringLiteral("https://example.com/tea")};
    const ShareItem file{.file = QStringLiteral("/home/someone/tea.png")};
    const ShareItem all{.file = QStringLiteral("/home/someone/tea.png"),
                        .url = QStringLiteral("https://example.com"),
                        .text = QStringLiteral("Tea")};
    const struct {
        const char* what;
        ShareItem item;
        Tools tools;
        QStringList rows;
    } cases[] = {
        {"a text", text, everything, {"Copy", "Email…", "Send to Pixel 7", "Send to Work Laptop"}},
        {"a link", link, everything, {"Copy", "Email…", "Open in Browser", "Send to Pixel 7", "Send to Work Laptop"}},
        {"a file", file, everything, {"Copy", "Save As…", "Email…", "Send to Pixel 7", "Send to Work Laptop"}},
        {"all three",
         all,
         everything,
         {"Copy", "Save As…", "Email…", "Open in Browser", "Send to Pixel 7", "Send to Work Laptop"}},
        {"a link without tools", link, bare, {"Copy"}},
        {"a file without tools", file, bare, {"Copy", "Save As…"}},
        {"nothing", ShareItem{}, everything, {}},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(labels(SharePicker::choices(entry.item, entry.tools)), entry.rows) << entry.what;
    // A Send row names its device by the id KDE Connect knows it by.
    EXPECT_EQ(SharePicker::choices(text, everything).back(),
              (Choice{Choice::Way::Send, QStringLiteral("Send to Work Laptop"), QStringLiteral("b2")}));
}

// The tools are those on PATH; the devices those kdeconnect-cli lists as reachable, by id and
// name, and none when it fails or isn't there.
TEST_F(SharePickerTest, ToolsComeFromPathAndTheDevicesFromKdeConnect)
{
    {
        FakeTools tools;
        tools.devices.setOutput("0a1b2c Pixel 7\nd4e5f6 Work Laptop\n\n");
        const Outcome<Tools> found = finish(SharePicker::available());
        ASSERT_TRUE(found.value);
        EXPECT_TRUE(found.value->email);
        EXPECT_TRUE(found.value->browser);
        EXPECT_EQ(found.value->devices, (std::vector<Device>{{"0a1b2c", "Pixel 7"}, {"d4e5f6", "Work Laptop"}}));
        EXPECT_EQ(tools.devices.arguments(), (QStringList{"--list-available", "--id-name-only"}));

        tools.devices.setStatus(1);
        EXPECT_TRUE(finish(SharePicker::available()).value->devices.empty());
    }
    {
        NoTools none;
        const Outcome<Tools> found = finish(SharePicker::available());
        ASSERT_TRUE(found.value);
        EXPECT_FALSE(found.value->email);
        EXPECT_FALSE(found.value->browser);
        EXPECT_TRUE(found.value->devices.empty());
    }
}

// Each row hands the item to its tool, each value an argument of its own (a KDE Connect value
// joined to its option, so a text that starts with dashes is still the text).
TEST_F(SharePickerTest, EachRowHandsTheItemToItsTool)
{
    FakeTools tools;
    const QString file = QStringLiteral("/home/someone/tea leaves.png");
    // A link as an app wrote it, and as every tool is handed it.
    const QString url = QStringLiteral("https://example.com/tea time?cup=2");
    const QString link = QStringLiteral("https://example.com/tea%20time?cup=2");
    const Choice email{Choice::Way::Email, QStringLiteral("Email…")};
    const Choice browser{Choice::Way::Browser, QStringLiteral("Open in Browser")};
    const Choice send{Choice::Way::Send, QStringLiteral("Send to Pixel 7"), QStringLiteral("0a1b2c")};
    const struct {
        const char* what;
        Choice choice;
        ShareItem item;
        QString tool;
        QStringList arguments;
    } cases[] = {
        {"an email of a text",
         email,
         {.text = QStringLiteral("Tea at four")},
         "xdg-email",
         {"--utf8", "--body", "Tea at four"}},
        {"an email of everything",
         email,
         {.file = file, .url = url, .text = QStringLiteral("Tea — at four")},
         "xdg-email",
         {"--utf8", "--body", "Tea — at four\n" + url, "--attach", file}},
        {"an email of a file", email, {.file = file}, "xdg-email", {"--utf8", "--attach", file}},
        {"a link in the browser", browser, {.url = url, .text = QStringLiteral("Tea")}, "xdg-open", {link}},
        {"a file sent",
         send,
         {.file = file, .text = QStringLiteral("Tea")},
         "kdeconnect-cli",
         {"--device=0a1b2c", "--share=" + file}},
        {"a link sent",
         send,
         {.url = url, .text = QStringLiteral("Tea")},
         "kdeconnect-cli",
         {"--device=0a1b2c", "--share=" + link}},
        {"a text sent",
         send,
         {.text = QStringLiteral("--list-devices")},
         "kdeconnect-cli",
         {"--device=0a1b2c", "--share-text=--list-devices"}},
    };
    for (const auto& entry : cases) {
        tools.named(entry.tool).clear();
        const Outcome<bool> ran = finish(SharePicker::run(entry.choice, entry.item, nullptr));
        EXPECT_EQ(ran.value, true) << entry.what << ": " << ran.failure.value_or(QString()).toStdString();
        EXPECT_EQ(tools.named(entry.tool).arguments(), entry.arguments) << entry.what;
    }

    // A tool that fails says so, and the share isn't counted as done.
    const struct {
        Choice choice;
        QString tool;
        QString sentence;
    } failing[] = {
        {email, "xdg-email", "The desktop couldn't start an email"},
        {browser, "xdg-open", "The desktop couldn't open the link"},
        {send, "kdeconnect-cli", "Couldn't send it to the device: KDE Connect didn't take it"},
    };
    for (const auto& entry : failing) {
        tools.named(entry.tool).setStatus(3);
        const Outcome<bool> ran = finish(SharePicker::run(entry.choice, {.url = url}, nullptr));
        EXPECT_FALSE(ran.value) << entry.tool.toStdString();
        EXPECT_EQ(ran.failure, entry.sentence);
    }
}

// Copy puts the file on the clipboard, else the link, else the text.
TEST_F(SharePickerTest, CopyPutsTheFileElseTheLinkElseTheText)
{
    auto clipboard = std::make_shared<RecordingClipboard>();
    const Choice copy{Choice::Way::Copy, QStringLiteral("Copy")};
    const QString file = QStringLiteral("/home/someone/tea.png");
    const QString url = QStringLiteral("https://example.com/tea");
    for (const ShareItem& item :
         {ShareItem{.file = file, .url = url, .text = QStringLiteral("Tea")},
          ShareItem{.url = url, .text = QStringLiteral("Tea")}, ShareItem{.text = QStringLiteral("Tea")}})
        EXPECT_EQ(finish(SharePicker::run(copy, item, clipboard)).value, true);
    EXPECT_EQ(clipboard->written, (std::vector<ClipboardItem>{{ClipboardItem::Files{{file}}},
                                                              {ClipboardItem::Text{url}},
                                                              {ClipboardItem::Text{QStringLiteral("Tea")}}}));
}

// Save As… asks the portal where, proposing the file's name, and writes a whole copy there over
// what was there; a cancel saves nothing and answers false.
TEST_F(SharePickerTest, SaveAsWritesACopyWhereThePersonChose)
{
    TestBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    // Names of this run's own: a connection's name outlives the bus it was to.
    static int runs = 0;
    const QString name = QString::number(++runs);
    QDBusConnection portalBus = bus.connect(QStringLiteral("share-portal-") + name);
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    FakeFileChooser portal;
    ASSERT_TRUE(portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
    const QDBusConnection chooserBus = bus.connect(QStringLiteral("share-chooser-") + name);

    QTemporaryDir folder;
    const QString from = folder.filePath(QStringLiteral("tea notes.txt"));
    const QString to = folder.filePath(QStringLiteral("kept.txt"));
    const QByteArray bytes = QByteArray(3 << 20, 'x') + "end";
    for (const auto& [path, content] : {std::pair{from, bytes}, std::pair{to, QByteArray("old")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const Choice save{Choice::Way::SaveAs, QStringLiteral("Save As…")};
    portal.uris = {QUrl::fromLocalFile(to).toString()};
    EXPECT_EQ(finish(SharePicker::run(save, {.file = from}, nullptr, nullptr, chooserBus)).value, true);
    EXPECT_EQ(portal.method, "SaveFile");
    EXPECT_EQ(portal.options.value("current_name").toString(), "tea notes.txt");
    QFile kept(to);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
    kept.close();

    portal.code = 1;
    QFile::remove(to);
    EXPECT_EQ(finish(SharePicker::run(save, {.file = from}, nullptr, nullptr, chooserBus)).value, false);
    EXPECT_FALSE(QFile::exists(to));

    // A place that can't be written fails with the reason.
    portal.code = 0;
    portal.uris = {QUrl::fromLocalFile(folder.filePath(QStringLiteral("no such folder/kept.txt"))).toString()};
    const Outcome<bool> refused = finish(SharePicker::run(save, {.file = from}, nullptr, nullptr, chooserBus));
    ASSERT_TRUE(refused.failure);
    EXPECT_TRUE(refused.failure->startsWith("Couldn't save the file: ")) << refused.failure->toStdString();
}

// The menu opens at the pointer over the program's window: a choice runs its row and answers
// true, Escape answers false, a second share while one is open answers false at once, and
// without a window of the program there is nowhere to show it.
TEST_F(SharePickerTest, TheMenuAnswersWhetherARowWasChosen)
{
    FakeTools tools;
    tools.devices.setOutput("0a1b2c Pixel 7\n");
    auto clipboard = std::make_shared<RecordingClipboard>();
    const ShareItem item{.url = QStringLiteral("https://example.com/tea"), .text = QStringLiteral("Tea")};

    QQuickWindow card;
    card.setGeometry(100, 100, 320, 240);
    card.setTitle(QStringLiteral("Tea"));
    card.show();
    card.requestActivate();
    ASSERT_TRUE(waitFor([&] { return card.isExposed(); }));
    QCursor::setPos(180, 160);

    // Closed without a choice.
    auto escaped = std::make_shared<Outcome<bool>>();
    QCoro::Task<void> first = await(SharePicker::share(item, clipboard), escaped);
    ASSERT_TRUE(waitFor([] { return TestGui::openMenu() != nullptr; }, 30000)) << "no menu opened";
    ui::MenuWindow* menu = ui::MenuWindow::current();
    QStringList rows;
    for (const view::MenuItem& entry : menu->items())
        rows << (entry.divider ? QStringLiteral("—") : entry.label);
    EXPECT_EQ(rows, (QStringList{"Copy", "Email…", "Open in Browser", "—", "Send to Pixel 7"}));
    EXPECT_EQ(menu->window()->position(), QPoint(180, 160));
    // Another share while this one is open: false, and this menu stays.
    EXPECT_EQ(finish(SharePicker::share(item, clipboard)).value, false);
    EXPECT_EQ(ui::MenuWindow::current(), menu);
    QTest::keyClick(menu->window(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return escaped->done; }));
    EXPECT_EQ(escaped->value, false);
    EXPECT_TRUE(clipboard->written.empty());

    // Copy chosen with the mouse.
    auto copied = std::make_shared<Outcome<bool>>();
    QCoro::Task<void> second = await(SharePicker::share(item, clipboard), copied);
    ASSERT_TRUE(waitFor([] { return TestGui::openMenu() != nullptr; }, 30000));
    menu = ui::MenuWindow::current();
    QQuickItem* copy = menu->host().itemFor(QStringLiteral("menu.0"));
    ASSERT_TRUE(copy);
    QTest::mouseClick(menu->window(), Qt::LeftButton, {},
                      copy->mapToScene(QPointF(copy->width() / 2, copy->height() / 2)).toPoint());
    ASSERT_TRUE(waitFor([&] { return copied->done; }));
    EXPECT_EQ(copied->value, true) << copied->failure.value_or(QString()).toStdString();
    EXPECT_EQ(clipboard->written, (std::vector<ClipboardItem>{{ClipboardItem::Text{item.url.value()}}}));

    // An empty item shows nothing.
    EXPECT_EQ(finish(SharePicker::share(ShareItem{}, clipboard)).value, false);
    EXPECT_EQ(ui::MenuWindow::current(), nullptr);

    card.hide();
    ASSERT_TRUE(waitFor([&] { return !card.isVisible(); }));
    EXPECT_EQ(finish(SharePicker::share(item, clipboard)).failure,
              "Open the card and click Share again: there's no Merrowby window to show the share menu in");
}

} // namespace merrowby
