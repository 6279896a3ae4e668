#pragma once

// What the question panel's tests read of it and do to it: the one panel open once it is drawn
// and takes input, its visible items in tree order and the texts it draws, top to bottom as laid
// out; a click on one of its items and a picture of it.

#include "app/windows/QuestionPanel.h"
#include "tests/app/TestGui.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace merrowby::QuestionPanels {

inline QQuickWindow* shownPanel()
{
    QQuickWindow* window = nullptr;
    TestGui::waitFor(
        [&] {
            const auto& panels = QuestionPanel::openPanels();
            window = panels.size() == 1 ? panels[0]->window() : nullptr;
            return window && window->isExposed() && panels[0]->takesInput();
        },
        10000);
    return window;
}

inline std::vector<QQuickItem*> itemsOf(QQuickWindow* window)
{
    std::vector<QQuickItem*> items;
    const std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        items.push_back(item);
        for (QQuickItem* child : item->childItems())
            visit(child);
    };
    visit(window->contentItem());
    return items;
}

// The typed field's text is the person's, not the panel's.
inline QStringList texts(QQuickWindow* window)
{
    QStringList shown;
    for (QQuickItem* item : itemsOf(window))
        if (!item->inherits("QQuickTextInput") && !item->property("text").toString().isEmpty())
            shown << item->property("text").toString();
    return shown;
}

// On the display the person's clicks and keys go through the X server, as xdotool sends them;
// offscreen, straight to the window.
inline bool onDisplay()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// A click in the middle of the item.
inline void clickAt(QQuickWindow* window, QQuickItem* item)
{
    ASSERT_NE(item, nullptr);
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    if (!onDisplay()) {
        QTest::mouseClick(window, Qt::LeftButton, {}, centre);
        TestGui::wait(50);
        return;
    }
    const QPoint at = window->mapToGlobal(centre);
    TestGui::pointTo(at);
    TestGui::run("xdotool", {"click", "1"});
    TestGui::wait(150);
}

// On the display, a picture of the window (none: the whole screen) in MERROWBY_PNG_DIR when it
// is set.
inline void shot(const QWindow* window, const QString& name)
{
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (!onDisplay() || dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QString which = window ? QString::number(window->winId()) : QStringLiteral("root");
    TestGui::run("import", {"-window", which, QDir(dir).filePath(name)});
}

} // namespace merrowby::QuestionPanels
