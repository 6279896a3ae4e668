#pragma once

// The preview harness's window content without its window: the sidebar of what can be shown
// (the program's own apps menu, then the example documents and the JSON files opened here), the
// toolbar's Open… and Reload, and the detail of the selection: the menu in both looks, or a file's
// `PreviewDetail` over a `PreviewModel` that lives as long as the detail's identity (the file's
// path, "#" and the reload count), so a reload or another file reads the file again.
//
// Main thread only. The host redraws whenever `PreviewHarness::observe` tells of a change.

#include "core/base/Observers.h"
#include "core/shell/StatusMenu.h"
#include "core/view/View.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class PreviewModel;

// What the sidebar can select: a file by its path, or the apps menu.
struct PreviewItem {
    enum class Kind { Menu, File };
    Kind kind = Kind::Menu;
    QString path{}; // a file's; empty for the menu

    static PreviewItem menu() { return {}; }
    static PreviewItem file(QString path) { return {Kind::File, std::move(path)}; }
    friend bool operator==(const PreviewItem& a, const PreviewItem& b)
    {
        return a.kind == b.kind && (a.kind == Kind::Menu || a.path == b.path);
    }
};

class PreviewHarness {
public:
    // `files` start the "Files" section (the example files); nothing is selected.
    explicit PreviewHarness(QStringList files);

    const QStringList& files() const { return m_files; }
    const std::optional<PreviewItem>& selection() const { return m_selection; }
    int reloads() const { return m_reloads; }

    void select(std::optional<PreviewItem> item);
    // The view came on screen: with nothing selected, the menu is.
    void appear();
    // What the open chooser answered: none when it was cancelled, which changes nothing. Each
    // path not listed yet goes to the end in the chooser's order, and the first is selected
    // (none chosen: nothing is).
    void opened(const std::optional<QStringList>& chosen);
    // The examples listed again with the files listed now after them, each once, sorted by file
    // name in plain code-point order; the count grows, so the selected file is read again.
    void reload(const QStringList& examples);

    // The selected file's detail identity: its path, "#" and the reload count; none otherwise.
    std::optional<QString> detailIdentity() const;
    // The selected file's model, read when the identity last changed; null for no file.
    std::shared_ptr<PreviewModel> model();

    // How many of the selected file's card sections are drawn: the first at once, then twice as
    // many each time the host asks for more, so a document of many cards shows its first card
    // without waiting for the others.
    static constexpr int firstSections = 1;
    int shownSections() const { return m_shownSections; }
    // More sections drawn; false when every one is drawn already (or no file is selected).
    bool showMore();

    Subscription observe(std::function<void()> changed) { return m_changed.add(std::move(changed)); }

private:
    void changed();

    QStringList m_files;
    std::optional<PreviewItem> m_selection;
    int m_reloads = 0;
    QString m_modelIdentity;
    std::shared_ptr<PreviewModel> m_model;
    int m_shownSections = firstSections;
    int m_cardCount = 0; // of m_model
    Subscription m_modelWatch;
    Observers<> m_changed;
};

// The program's apps menu drawn twice, in the light and then the dark look, side by side.
struct MenuPreview {
    static constexpr double spacing = 24;
    static constexpr double padding = 24;
    static constexpr double topPadding = 40; // more, above the padding
    static constexpr double radius = 12;

    AppsMenuView menu; // the same menu for both copies: they share its model

    // The look's fill behind a copy: white at level 0.97, or 0.16 in the dark look.
    static view::Color background(view::ColorScheme scheme);
    view::View body() const;
};

struct PreviewHarnessView {
    static constexpr double width = 1240;
    static constexpr double height = 820;
    static constexpr double minWidth = 900;
    static constexpr double minHeight = 560;
    static constexpr double sidebarWidth = 210;
    inline static const QString menuRow = QStringLiteral("Merrowby menu");

    PreviewHarness* harness = nullptr;
    std::function<MenuPreview()> menu; // the installed apps' menu, made when it shows
    std::function<void()> open;        // "Open…"
    std::function<void()> reload;      // "Reload", Ctrl+R

    // The id of a sidebar row: "preview.row.menu", or "preview.row." and the file's place.
    static QString rowID(const PreviewItem& item, int place = 0);
    view::View sidebar() const;
    view::View toolbar() const;
    view::View detail() const;
    view::View body() const;
};

} // namespace merrowby
