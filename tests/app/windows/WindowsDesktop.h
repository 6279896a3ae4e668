#pragma once

// What the desktop suites of the program's windows share: the session they need (Xvfb and
// openbox from tests/scripts/watch-session.sh --windows), a store of their own with apps
// installed and approved as the user would, the library over it, and screenshots to
// MERROWBY_PNG_DIR.

#include "app/library/Library.h"
#include "app/windows/WindowContext.h"
#include "core/review/AppDiff.h"
#include "tests/app/TestGui.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

namespace merrowby::WindowsDesktop {

template <class Derived>
class Suite : public TestGui::Suite<Derived> {
public:
    static constexpr unsigned options = TestGui::Fonts;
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

    // The window as drawn, or with none the whole screen (a window and what opens beside it).
    static void shot(const QWindow* window, const QString& name)
    {
        const QString dir = qEnvironmentVariable("MERROWBY_PNG_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        const QString which = window ? QString::number(window->winId()) : QStringLiteral("root");
        TestGui::run("import", {"-window", which, QDir(dir).filePath(name)});
    }

    QTemporaryDir temp;
    Integrity integrity = Integrity::memory();
    StoreFiles store{temp.filePath("Merrowby"), integrity};
    std::unique_ptr<Library> library;
    WindowContext windows;
};

} // namespace merrowby::WindowsDesktop
