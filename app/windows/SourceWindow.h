#pragma once

// The source viewer: a read-only window of what one installed app is made of (core/shell's
// SourceView over its SourceWindow::Model). There is one window and one model per app id, made
// by the first show and kept for the run; closing the window only hides it and lets go of the
// file bytes the model holds. Every show reads the app's files and their marks again, keeps the
// chosen file while it still exists, titles the window anew and brings it back where it was.
//
// Main thread only; a window needs a QGuiApplication.
//
//   SourceWindow::show(app, windows);

#include "core/shell/SourceView.h"

#include <QString>

#include <functional>

class QQuickWindow;

namespace merrowby {

class RunningApp;
struct WindowContext;

namespace ui {
class ViewHost;
}

namespace SourceWindow {

inline const QString titleSuffix = QStringLiteral(": Source");

// What the viewer asks of the desktop; an empty member: the desktop's own.
struct Desktop {
    // Shows a folder in the file manager (DesktopOpener::showFolder).
    std::function<void(const QString& folder)> showFolder;
};

// Shows the app's viewer in front with the keyboard ("Show Source" in the card's ⋯ menu and the
// gallery's menu, which the launch hands in as AppCardServices::showSource). The desktop and
// context of the first show
// of an app are the ones its window keeps. Without a GUI application only the model is filled.
void show(RunningApp& app, const WindowContext& windows, Desktop desktop = {});

// Refills the model from the app: without a store, its document alone as "app.json"; else
// "app.json" as stored, then the files it carries ("icon.png" among them) in path order, each
// marked when a hash pinned at approval no longer matches its bytes. The choice moves back to
// "app.json" when its file is gone.
void load(const RunningApp& app, Model& model);

// The window's title: the document's "name", or the app id when it has no text there, then
// ": Source".
QString title(const RunningApp& app);

// The model, window and view host kept for an app id; null before its first show.
Model* model(const QString& id);
QQuickWindow* window(const QString& id);
ui::ViewHost* host(const QString& id);

} // namespace SourceWindow
} // namespace merrowby
