// The approval sheet as a window, offscreen: answers, the first second without input, its
// height on a small screen, and pictures of it in light and dark. Set MERROWBY_PNG_DIR to keep
// the pictures.

#include "app/windows/ApprovalSheet.h"
#include "core/view/Inspect.h"
#include "tests/app/TestGui.h"
#include "ui/view/Offscreen.h"
#include "ui/view/ViewHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace merrowby {

namespace {

using TestGui::waitFor;

class ApprovalSheetTest : public TestGui::Suite<ApprovalSheetTest> {
protected:
    // A test that stopped early leaves no sheet on the screen for the next one: what is still
    // open is closed (answering no) and goes.
    void TearDown() override
    {
        const std::set<ApprovalSheet*> open = ApprovalSheet::openSheets();
        for (ApprovalSheet* sheet : open)
            sheet->window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(ApprovalSheet::openSheets().empty());
        TestGui::Suite<ApprovalSheetTest>::TearDown();
    }
};

JSONValue doc(const char* json)
{
    return *JSONValue::parse(QByteArray(json));
}

// Clicks the middle of the view with that id, as the pointer would.
void click(ApprovalSheet* sheet, const QString& id)
{
    QQuickItem* item = sheet->host().itemFor(id);
    ASSERT_NE(item, nullptr) << qPrintable(id);
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, at, sheet->window()->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(sheet->window(), &e);
    }
    QCoreApplication::processEvents();
}

// Scrolls the sheet's sections so the view with that id sits at the top of what they show, as
// the person scrolls to a row before clicking it: on a short screen it starts below the answers.
void reveal(ApprovalSheet* sheet, const QString& id)
{
    QQuickItem* item = sheet->host().itemFor(id);
    ASSERT_NE(item, nullptr) << qPrintable(id);
    QQuickItem* area = item->parentItem();
    while (area && !area->inherits("QQuickFlickable"))
        area = area->parentItem();
    ASSERT_NE(area, nullptr) << qPrintable(id) << " is in no scrolling area";
    auto* content = area->property("contentItem").value<QQuickItem*>();
    ASSERT_NE(content, nullptr);
    const double top = item->mapToItem(content, QPointF()).y();
    const double most = std::max(0.0, area->property("contentHeight").toDouble() - area->height());
    area->setProperty("contentY", std::min(top, most));
    const QPointF middle = item->mapToItem(area, QPointF(item->width() / 2, item->height() / 2));
    ASSERT_TRUE(QRectF(QPointF(), area->size()).contains(middle)) << qPrintable(id) << " is still out of sight";
}

PendingApproval pending(const char* json, std::vector<int>* answers)
{
    PendingApproval p;
    p.request.document = doc(json);
    p.request.from = QStringLiteral("Helper Agent");
    p.completion = [answers](bool allowed) { answers->push_back(allowed ? 1 : 0); };
    return p;
}

TEST_F(ApprovalSheetTest, IgnoresInputForItsFirstSecondThenAnswersOnce)
{
    std::vector<int> answers;
    QElapsedTimer asked;
    asked.start();
    QPointer<ApprovalSheet> sheet = ApprovalSheet::ask(pending(R"({"name":"Tea","app":"tea"})", &answers));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->window()->title(), "Add Tea?");
    EXPECT_TRUE(ApprovalSheet::openSheets().count(sheet));
    EXPECT_FALSE(sheet->armed());

    // A click and Return straight away: nothing happens.
    click(sheet, "allow");
    QTest::keyClick(sheet->window(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(sheet->window()->isVisible());

    // A second from when it showed, however long a loaded machine takes to get there.
    ASSERT_TRUE(waitFor([&] { return sheet && sheet->armed(); }, 30000));
    EXPECT_GE(asked.elapsed(), 1000);
    click(sheet, "allow");
    EXPECT_EQ(answers, std::vector<int>{1});
    // The answer closed the sheet, and the close that followed did not answer again.
    if (sheet) {
        EXPECT_TRUE(sheet->answered());
        EXPECT_FALSE(sheet->window()->isVisible());
        sheet->finish(false);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_FALSE(sheet);
}

TEST_F(ApprovalSheetTest, NotNowEscapeAndClosingAnswerNo)
{
    std::vector<int> first, second, third;
    ApprovalSheet::Options now;
    now.armDelayMs = 0;
    QPointer<ApprovalSheet> a = ApprovalSheet::ask(pending(R"({"name":"A"})", &first), now);
    QPointer<ApprovalSheet> b = ApprovalSheet::ask(pending(R"({"name":"B"})", &second), now);
    QPointer<ApprovalSheet> c = ApprovalSheet::ask(pending(R"({"name":"C"})", &third), now);
    ASSERT_TRUE(waitFor([&] { return a && b && c && a->armed() && b->armed() && c->armed(); }));
    EXPECT_EQ(ApprovalSheet::openSheets().size(), 3u);

    click(a, "notNow");
    EXPECT_EQ(first, std::vector<int>{0});
    // The other sheets still wait.
    EXPECT_TRUE(second.empty());
    EXPECT_TRUE(third.empty());

    b->window()->requestActivate();
    QCoreApplication::processEvents();
    QTest::keyClick(b->window(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(second, std::vector<int>{0});

    c->window()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(third, std::vector<int>{0});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(ApprovalSheet::openSheets().empty());
    EXPECT_FALSE(a || b || c);
}

TEST_F(ApprovalSheetTest, AcknowledgedRiskIsRecordedInTheActivityLog)
{
    QTemporaryDir dir;
    std::vector<int> answers;
    ApprovalSheet::Options options;
    options.armDelayMs = 0;
    options.eventsFolder = dir.path();
    QPointer<ApprovalSheet> sheet =
        ApprovalSheet::ask(pending(R"({"name":"Tools","app":"tools","permissions":["cli:ls"]})", &answers), options);
    ASSERT_TRUE(waitFor([&] { return sheet && sheet->armed(); }));
    click(sheet, "allow"); // disabled until the box is ticked
    EXPECT_TRUE(answers.empty());
    click(sheet, "understood");
    click(sheet, "allow");
    EXPECT_EQ(answers, std::vector<int>{1});
    const std::vector<JSONValue> records = EventLog(dir.path()).read(QDateTime::currentDateTime());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["type"].stringValue(), "install.acknowledged");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ApprovalSheetTest, TallContentScrollsAboveTheButtons)
{
    std::vector<int> answers;
    PendingApproval p = pending(R"({"name":"Many"})", &answers);
    QStringList many;
    for (int i = 0; i < 80; ++i)
        many.append(QStringLiteral("send:app%1/inbox").arg(i));
    p.request.newOnly = many;
    p.request.icon = QByteArray("not a picture");
    ApprovalSheet::Options now;
    now.armDelayMs = 0;
    QPointer<ApprovalSheet> sheet = ApprovalSheet::ask(std::move(p), now);
    ASSERT_TRUE(waitFor([&] { return sheet && sheet->armed(); }));
    EXPECT_FALSE(sheet->view().request.icon); // drawn as the symbol tile

    const double screen = QGuiApplication::primaryScreen()->availableGeometry().height();
    const int height = sheet->window()->height();
    EXPECT_LE(height, std::max(240.0, screen - 160));
    EXPECT_GE(height, 240);
    // The buttons stay inside the window, below the scrolling sections.
    QQuickItem* allow = sheet->host().itemFor("allow");
    ASSERT_NE(allow, nullptr);
    const QPointF bottom = allow->mapToScene(QPointF(0, allow->height()));
    EXPECT_LE(bottom.y(), height);
    EXPECT_GT(bottom.y(), height - 80);
    sheet->finish(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ApprovalSheetTest, WorksOutTheDifferencesFromTheInstalledVersion)
{
    std::vector<int> answers;
    PendingApproval p = pending(R"({"name":"Tea","app":"tea","permissions":["notify","clipboard.write"]})", &answers);
    p.old = doc(R"({"name":"Tea","app":"tea","permissions":["notify"]})");
    p.request.newOnly = QStringList{"clipboard.write"};
    QPointer<ApprovalSheet> sheet = ApprovalSheet::ask(std::move(p));
    EXPECT_FALSE(sheet->view().request.changes.empty());
    EXPECT_EQ(sheet->window()->title(), "Update Tea?");
    sheet->finish(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(answers, std::vector<int>{0});
}

TEST_F(ApprovalSheetTest, AScriptOpensUnderItsNameInTheSystemsType)
{
    // With the card font installed, the sheet's own styles differ from the system's: the opened
    // script is drawn in the system's monospaced type, and its button now closes it.
    ApprovalView v;
    v.request.document = doc(R"({"scripts":{"backup":"tar c ."}})");
    view::Inspector ins(v.body());
    ASSERT_TRUE(ins.press("View"));
    const auto found = view::findAll(ins.root(), [](const view::Element& e) {
        return e.kind() == view::Kind::Text && view::texts(e) == QStringList{"tar c ."};
    });
    ASSERT_EQ(found.size(), 1u);
    view::Font code = view::Font::system(11);
    code.monospaced = true;
    EXPECT_EQ(found.back()->env->font, code);
    EXPECT_TRUE(ins.texts().contains("Hide"));
    ASSERT_TRUE(ins.press("Hide"));
    EXPECT_FALSE(ins.texts().contains("tar c ."));
}

// A sheet with every section, its texts taken from an awkward document.
PendingApproval everything(std::vector<int>* answers)
{
    PendingApproval p = pending(R"json({
        "name": "Release <b>helper</b> [docs](https://evil.example)",
        "app": "release-helper",
        "icon": "shippingbox",
        "description": "Builds and tags releases.\nLine two with a control \u0007 character.",
        "permissions": ["cli:git", "script:deploy", "net:api.example.com", "notify", "mic.record",
                        "files.read:notes", "net:pics.example.com"],
        "settings": {"notes": {"type": "file", "default": "~/Notes/release.md"}},
        "cards": {"main": {"layout": {"type": "image", "image": "https://pics.example.com/logo.png"}}},
        "sources": {"feed": {"fetch": "https://api.example.com/releases"}},
        "scripts": {
    "deploy" : "#!/bin/sh\necho deploy", "build" : "make all"}
    })json",
                                answers);
    p.request.from = QStringLiteral("Claude\u202E Agent");
    p.request.connections = QStringList{"github"};
    p.request.changes = {
        {QStringLiteral("Runs `git` [on a timer](https://evil.example)"), QStringLiteral("sources.tick: every 5 min")},
        {QStringLiteral("Sends *notifications*"), QStringLiteral("Sends *notifications*")}};
    p.request.newOnly = QStringList{"cli:git", "script:deploy", "net:pics.example.com", "mic.record"};
    return p;
}

// A script opened from its row stays inside the sheet's width, above the answers, and a click
// on those answers is never spent closing it: ticking the risk box and Allow answer at once.
TEST_F(ApprovalSheetTest, AnOpenedScriptLeavesTheAnswersInReach)
{
    std::vector<int> answers;
    ApprovalSheet::Options now;
    now.armDelayMs = 0;
    now.useTheme = false;
    QPointer<ApprovalSheet> sheet = ApprovalSheet::ask(everything(&answers), now);
    // Under a window manager, framed too: the sheet fits itself below its title bar once it
    // knows it, which moves the answers.
    const bool managed = QGuiApplication::platformName() != QLatin1String("offscreen");
    ASSERT_TRUE(
        waitFor([&] { return sheet && sheet->armed() && (!managed || sheet->window()->frameMargins().top() > 0); }));
    QCoreApplication::processEvents();
    QQuickItem* allow = sheet->host().itemFor("allow");
    ASSERT_NE(allow, nullptr);
    const QRectF allowBefore = allow->mapRectToScene(QRectF(QPointF(), allow->size()));

    reveal(sheet, "view:deploy");
    click(sheet, "view:deploy");
    ASSERT_TRUE(waitFor([&] { return sheet->host().itemFor("scriptText:deploy") != nullptr; }));
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!dir.isEmpty())
        ui::writePng(sheet->window()->grabWindow(), QDir(dir).filePath("approval-sheet-script-open.png"));
    QQuickItem* script = sheet->host().itemFor("scriptText:deploy");
    ASSERT_NE(script, nullptr);
    const QRectF box = script->mapRectToScene(QRectF(QPointF(), script->size()));
    EXPECT_GE(box.left(), 0);
    EXPECT_LE(box.right(), sheet->window()->width());
    EXPECT_LE(box.height(), 180);
    // The answers stay where they were, drawn over by nothing.
    allow = sheet->host().itemFor("allow");
    ASSERT_NE(allow, nullptr);
    EXPECT_EQ(allow->mapRectToScene(QRectF(QPointF(), allow->size())), allowBefore);

    click(sheet, "understood");
    click(sheet, "allow");
    EXPECT_EQ(answers, std::vector<int>{1});
    if (sheet)
        sheet->finish(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The answer Return gives is drawn as the default: filled with the tint, the other not.
TEST_F(ApprovalSheetTest, TheDefaultAnswerIsDrawnFilled)
{
    std::vector<int> answers;
    ApprovalSheet::Options now;
    now.armDelayMs = 0;
    now.useTheme = false;
    QPointer<ApprovalSheet> sheet = ApprovalSheet::ask(pending(R"({"name":"Tea","app":"tea"})", &answers), now);
    ASSERT_TRUE(waitFor([&] { return sheet && sheet->armed(); }));
    const QImage shown = sheet->window()->grabWindow().convertToFormat(QImage::Format_RGB32);
    const auto saturated = [&](const char* id) {
        QQuickItem* item = sheet->host().itemFor(id);
        EXPECT_NE(item, nullptr) << id;
        if (!item)
            return 0;
        const QRect r = item->mapRectToScene(QRectF(QPointF(), item->size())).toAlignedRect();
        const double ratio = double(shown.width()) / sheet->window()->width();
        int count = 0;
        for (int y = int(r.top() * ratio); y < int(r.bottom() * ratio); ++y)
            for (int x = int(r.left() * ratio); x < int(r.right() * ratio); ++x)
                count += QColor(shown.pixel(x, y)).hsvSaturation() > 120 ? 1 : 0;
        return count;
    };
    EXPECT_GT(saturated("allow"), 200);
    EXPECT_EQ(saturated("notNow"), 0);
    sheet->finish(false);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ApprovalSheetTest, PicturesInLightAndDark)
{
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    for (auto scheme : {view::ColorScheme::Light, view::ColorScheme::Dark}) {
        const bool dark = scheme == view::ColorScheme::Dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        std::vector<int> answers;
        ApprovalSheet::Options options;
        options.scheme = scheme;
        options.useTheme = false;
        QPointer<ApprovalSheet> sheet = ApprovalSheet::ask(everything(&answers), options);
        ASSERT_TRUE(waitFor([&] { return sheet && sheet->window()->isExposed(); }));
        ASSERT_FALSE(sheet->armed());
        const QImage waiting = sheet->window()->grabWindow();
        ASSERT_TRUE(waitFor([&] { return sheet && sheet->armed(); }, 30000));
        const QImage armed = sheet->window()->grabWindow();
        ASSERT_FALSE(armed.isNull());
        if (!dir.isEmpty()) {
            const QString name = dark ? QStringLiteral("approval-sheet-dark") : QStringLiteral("approval-sheet-light");
            ui::writePng(waiting, QDir(dir).filePath(name + QStringLiteral("-waiting.png")));
            ui::writePng(armed, QDir(dir).filePath(name + QStringLiteral(".png")));
        }
        // The window's own colour behind the content.
        const QColor corner = armed.pixelColor(2, 2);
        EXPECT_EQ(corner.lightness() < 100, dark);
        // The answers look different once the sheet takes input.
        QQuickItem* notNow = sheet->host().itemFor("notNow");
        ASSERT_NE(notNow, nullptr);
        const QRect r = notNow->mapRectToScene(QRectF(QPointF(), notNow->size())).toAlignedRect();
        EXPECT_NE(waiting.copy(r), armed.copy(r));
        // The whole content, unscrolled, as the measuring pass lays it out.
        if (!dir.isEmpty()) {
            ApprovalView whole = sheet->view();
            whole.measuring = true;
            whole.armed = true;
            view::Environment env;
            env.colorScheme = scheme;
            const QString name = dark ? QStringLiteral("approval-sheet-dark") : QStringLiteral("approval-sheet-light");
            ui::writePng(
                ui::renderImage(whole.content(std::nullopt), {.width = ApprovalView::width, .environment = env}),
                QDir(dir).filePath(name + QStringLiteral("-whole.png")));
        }
        sheet->finish(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
} // namespace merrowby
