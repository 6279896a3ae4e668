#pragma once

// The source viewer's content: what one installed app is made of, read only. A sidebar lists
// its files ("app.json" first, then the files it carries), each marked when its bytes no longer
// match the hash pinned when the person approved the app; beside it the chosen file, JSON laid
// out and coloured, other text as it is, a picture with its size, or only the size; and a bar
// with "Show in File Manager" and "Copy". The window (app/windows/SourceWindow.h) fills the model
// and does what the commands ask; "Copy" puts the shown text on the clipboard the environment
// gives (CardEnvironment::copyText).
//
//   SourceView view{&model, [folder] { showFolder(folder); }};
//   host.setView(view.body());

#include "core/base/Observers.h"
#include "core/view/View.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

namespace SourceWindow {

// The path of the app's document, listed first and chosen at first.
inline const QString documentPath = QStringLiteral("app.json");

// One file of the app: its path in the app's folder ("app.json", "icon.png", or under "scripts/"
// or "assets/"), its bytes, and whether the approval pinned a hash for it that they no longer
// match.
struct File {
    QString path;
    QByteArray data;
    bool changed = false;
    friend bool operator==(const File&, const File&) = default;
};

// The files one viewer shows and the one chosen. Main thread only.
class Model {
public:
    Model() = default;
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    const std::vector<File>& files() const { return m_files; }
    // The chosen file's path: documentPath at first.
    const QString& selected() const { return m_selected; }
    // The file chosen now; none when no file has its path.
    const File* selectedFile() const;

    // Each tells the observers only when something changed.
    void setFiles(std::vector<File> files);
    // An empty path chooses nothing and is ignored, so one file always stays chosen.
    void setSelected(const QString& path);
    // Lets go of the files' bytes (the viewer's window closed); the choice is kept for the next
    // show, which reads the files anew.
    void dropFiles();

    Subscription observe(std::function<void()> changed) { return m_observers.add(std::move(changed)); }

private:
    std::vector<File> m_files;
    QString m_selected = documentPath;
    Observers<> m_observers;
};

} // namespace SourceWindow

struct SourceView {
    SourceWindow::Model* model = nullptr;
    // Shows the app's folder in the file manager; none: the app has no folder, and the button
    // isn't there.
    std::function<void()> showInFolder;

    static constexpr double minWidth = 480, minHeight = 280;
    static constexpr double sidebarWidth = 200;
    // The window's first content size.
    static constexpr double width = 760, height = 560;
    static constexpr double codeSize = 12;
    // Texts from this many bytes of UTF-8 on are shown without colours.
    static constexpr qsizetype longestColoured = 200000;
    // The largest side of a file's picture.
    static constexpr double pictureSide = 240;

    static inline const QString changedText = QStringLiteral("Changed since you approved it");
    static inline const QString showInFolderTitle = QStringLiteral("Show in File Manager");
    static inline const QString copyTitle = QStringLiteral("Copy");

    // The text shown for a file: a ".json" file laid out (as it is when it isn't JSON), any
    // other file as UTF-8 text; none for bytes that are no UTF-8.
    static std::optional<QString> displayText(const SourceWindow::File& file);
    // The text coloured by its JSON tokens when the path ends in ".json" and it is short enough;
    // otherwise one plain run.
    static std::vector<view::TextRun> highlighted(const QString& text, const QString& path);
    // What "Copy" puts on the clipboard: the chosen file's text; empty without one.
    QString copiedText() const;

    // The id of a file's row in the sidebar.
    static QString rowID(const QString& path);

    view::View body() const;
    view::View sidebar() const;
    view::View content() const;
    view::View bottomBar() const;
};

} // namespace merrowby
