// The program's application is a widget one (QApplication, for Qt's tray icon) whose windows are
// all Qt Quick: they answer keys as they do in a plain GUI application. A button's keyboard
// shortcut fires in its own window while that window has the keyboard, and not in another.

#include "core/view/View.h"
#include "tests/app/TestGui.h"
#include "ui/view/ViewHost.h"

#include <QApplication>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace merrowby {

namespace {

class WidgetApplication : public TestGui::Suite<WidgetApplication> {
public:
};

// A window that draws `content`, shown with the keyboard.
std::unique_ptr<QQuickWindow> windowWith(const view::View& content)
{
    auto window = std::make_unique<QQuickWindow>();
    window->resize(300, 200);
    auto* host = new ui::ViewHost(window->contentItem());
    host->setView(content);
    host->flush();
    window->show();
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return window;
}

TEST_F(WidgetApplication, AButtonsKeyboardShortcutAnswersItsKeyInItsOwnWindow)
{
    ASSERT_TRUE(qobject_cast<QApplication*>(QCoreApplication::instance()));
    int runs = 0;
    int saves = 0;
    const std::unique_ptr<QQuickWindow> first = windowWith(view::vstack({
        view::button(QStringLiteral("Run"), [&runs] { ++runs; }).keyboardShortcut(QStringLiteral("Return")),
        view::button(QStringLiteral("Save"), [&saves] { ++saves; })
            .keyboardShortcut(QStringLiteral("S"), view::KeyCtrl),
    }));
    QTest::keyClick(first.get(), Qt::Key_Return);
    QTest::keyClick(first.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(saves, 1);

    // Another window with the keyboard: the first one's shortcuts stay quiet.
    const std::unique_ptr<QQuickWindow> second = windowWith(view::text(QStringLiteral("Elsewhere")));
    QTest::keyClick(second.get(), Qt::Key_Return);
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace merrowby
