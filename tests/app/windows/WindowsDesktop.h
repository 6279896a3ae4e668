#pragma once

// What the desktop suites of the program's windows share: the session they need (Xvfb and
// openbox from tests/scripts/watch-session.sh --windows), a store of their own with apps
// installed and approved as the user would, the library over it, screenshots to
// MERROWBY_PNG_DIR, and the pointer and keys driven through the X server.

#include "app/library/Library.h"
#include "app/windows/WindowContext.h"
#include "core/review/AppDiff.h"
#include "tests/app/TestGui.h"
#include "ui/view/MenuWindow.h"
#include "ui/view/ViewHost.h"

#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

namespace merrowby::WindowsDesktop {

// An app without permissions whose one card says "hello from <name>": `members` stand before its
// cards (each ending in a comma), `parts` after the hello in the card's column (each after one).
inline QByteArray helloApp(const QString& id, const QString& name, const QString& members = {},
                           const QString& parts = {})
{
    return QStringLiteral(R"({"schema": "merrowby/v0", "app": "%1", "name": "%2", "permissions": [], %3
        "cards": [{"id": "main", "layout": {"column": [{"text": "hello from %2"}%4]}}]})")
        .arg(id, name, members, parts)
        .toUtf8();
}

// Where the X server has a window and whether it is mapped, as xwininfo reads it (-1: unread).
struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool mapped = false;
};

inline Geometry geometryOf(const QWindow* window)
{
    const QString info = TestGui::run("xwininfo", {"-id", QString::number(window->winId())});
    const auto number = [&info](const char* label) {
        const QRegularExpressionMatch match =
            QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
        return match.hasMatch() ? match.captured(1).toInt() : -1;
    };
    return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"),
            info.contains(QStringLiteral("IsViewable"))};
}

// The window as drawn, or with none the whole screen (a window and what opens beside it).
inline void shot(const QWindow* window, const QString& name)
{
    const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QString which = window ? QString::number(window->winId()) : QStringLiteral("root");
    TestGui::run("import", {"-window", which, QDir(dir).filePath(name)});
}

// Clicks the middle of the view with the id in a window's host, as the pointer would, and lets
// the host draw what the click changed. A point the window doesn't show on the screen (a window
// stretched past the screen's edge) fails here, rather than later as a change that never came.
inline void click(QQuickWindow* window, ui::ViewHost* host, const QString& id)
{
    ASSERT_NE(window, nullptr) << qPrintable(id);
    ASSERT_NE(host, nullptr);
    host->flush();
    QQuickItem* item = host->itemFor(id);
    ASSERT_NE(item, nullptr) << qPrintable(id);
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    ASSERT_TRUE(QRectF(QPointF(0, 0), window->size()).contains(middle))
        << qPrintable(id) << " at " << middle.x() << "," << middle.y() << " lies outside its window, "
        << window->width() << "x" << window->height();
    const QPoint at = window->mapToGlobal(middle.toPoint());
    const QRect screen = window->screen() ? window->screen()->geometry() : QRect();
    ASSERT_TRUE(screen.contains(at)) << qPrintable(id) << " at " << at.x() << "," << at.y() << " lies off the screen "
                                     << screen.width() << "x" << screen.height();
    TestGui::pointTo(at);
    // A click that closes a sheet takes its host with it.
    const QPointer<ui::ViewHost> held(host);
    TestGui::run("xdotool", {"click", "1"});
    TestGui::wait(300);
    if (held)
        held->flush();
}

// The row of the open menu (ui::MenuWindow, or its open submenu with `inSubmenu`) that shows
// `text`, as its id "menu.<index>"; empty while there is none on screen.
inline QString menuRow(const QString& text, bool inSubmenu = false)
{
    ui::MenuWindow* menu = ui::MenuWindow::current();
    if (menu && inSubmenu)
        menu = menu->submenu();
    if (!menu || !menu->window()->isExposed())
        return {};
    menu->host().flush();
    for (int index = 0; index < int(menu->items().size()); ++index) {
        const QString id = QStringLiteral("menu.") + QString::number(index);
        if (QQuickItem* row = menu->host().itemFor(id))
            for (QQuickItem* item : row->findChildren<QQuickItem*>())
                if (item->property("text").toString() == text)
                    return id;
    }
    return {};
}

// Clicks the row of the open menu that shows `text`, as the pointer would.
inline void clickMenuRow(const QString& text, bool inSubmenu = false)
{
    const QString id = menuRow(text, inSubmenu);
    ASSERT_FALSE(id.isEmpty()) << "no menu row " << qPrintable(text);
    ui::MenuWindow* menu = ui::MenuWindow::current();
    if (inSubmenu)
        menu = menu->submenu();
    click(menu->window(), &menu->host(), id);
}

// Types the text into whatever has the keyboard.
inline void type(const QString& text)
{
    TestGui::run("xdotool", {"type", "--delay", "30", text});
    TestGui::wait(250);
}

// The suites that need the login keyring too run inside tests/scripts/keyring-session.sh
// session, whose entry hands them the windows session's display again.
inline bool inKeyringSession()
{
    return TestGui::onDesktop("MERROWBY_DESKTOP_TEST")
           && qEnvironmentVariable("MERROWBY_KEYRING_TEST") == QLatin1String("session");
}

template <class Derived>
class Suite : public TestGui::Suite<Derived> {
public:
    static bool wanted() { return TestGui::onDesktop("MERROWBY_DESKTOP_TEST"); }
    static constexpr const char* needs = "needs tests/scripts/watch-session.sh --windows with QT_QPA_PLATFORM=xcb";

protected:
    QString settingsPath() const { return temp.filePath("config/Merrowby.conf"); }

    // The app installed with the user's grants for this very document, so it opens without review.
    void installApproved(const QString& id, const QByteArray& bytes)
    {
        const JSONValue document = *JSONValue::parse(bytes);
        store.install(id, bytes, {}, false);
        store.saveGrants(id, GrantRecord({}, double(QDateTime::currentSecsSinceEpoch()), QStringLiteral("user"), {}, {},
                                         {}, false, AppDiff::fingerprint(document)));
    }

    void openLibrary()
    {
        library = std::make_unique<Library>(
            store, RuntimeServices(), LibraryServices(),
            Library::Defaults{settingsPath(), temp.filePath("config/Former.conf"), temp.filePath("Former")});
        library->reload();
    }

    static void shot(const QWindow* window, const QString& name) { WindowsDesktop::shot(window, name); }

    QTemporaryDir temp;
    Integrity integrity = Integrity::memory();
    StoreFiles store{temp.filePath("Merrowby"), integrity};
    std::unique_ptr<Library> library;
    WindowContext windows;
};

} // namespace merrowby::WindowsDesktop
