#pragma once

// The approval sheet's content: before an app may run, and before a changed app may keep
// running, the person reads what the app is, who sends it, what changes, what it will be able to
// do, what the system may ask for, which scripts it carries and how risky it is, and answers.
// The view is a view tree in one fixed-width column; the program's sheet window draws it. Every
// text that comes from the document or the sender is drawn as plain text (control characters
// made visible); the sentences about permissions are read as Markdown with whatever they take
// from the document escaped and links left out, so nothing on the sheet can be clicked away to.

#include "core/async/Cancellation.h"
#include "core/cards/Themes.h"
#include "core/grants/EventLog.h"
#include "core/grants/SystemAccess.h"
#include "core/json/JSONValue.h"
#include "core/review/AppDiffChanges.h"
#include "core/review/InstallRisk.h"
#include "core/view/View.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

// What the sheet asks about.
struct ApprovalRequest {
    JSONValue document;
    QString from;                          // who sends it: an agent's name, or where a bundle came from
    std::optional<QStringList> newOnly;    // permissions new in this version; none for a first install
    QStringList connections;               // connections the app will use
    std::optional<QByteArray> icon;        // PNG bytes
    bool scratch = false;                  // a throwaway app
    std::optional<QString> verifiedSource; // the source of a verified Directory app
    std::vector<AppDiff::Change> changes;  // from the installed version; empty for a first install
};

struct ApprovalView {
    ApprovalRequest request;
    std::function<void(bool allowed)> done{};
    bool measuring = false; // true: the sections are laid out whole, without a scroll view
    // False while the sheet has only just appeared: its answers show as not yet active.
    bool armed = true;
    // The activity log that records an allow after the risk was acknowledged; none before the
    // library exists.
    std::optional<EventLog> log{};
    std::function<QDateTime()> clock{}; // none: the system clock
    QStringList programFolders{};       // where command-line programs are looked up for captions

    static constexpr double width = 380;
    static constexpr double labelIndent = 26;      // under a label's title, past its symbol
    static constexpr int changesShown = 6;         // differences shown before "Show … more"
    static constexpr double scriptHeight = 180;    // the most an opened script takes; it scrolls inside
    static constexpr double scriptLineHeight = 14; // one line of a script at 11 points

    enum class Section { Header, Description, Changes, Permissions, Scripts, Risk };

    // ---- what the view works out each time it is drawn ----
    InstallRisk::Level risk() const;
    std::vector<Section> sections() const;
    // The document's "name", else its "app", else "App".
    QString appName() const;
    QString allowTitle() const;
    bool allowEnabled(bool understood) const;

    // Permission lines.
    QString permissionHeading() const;
    QStringList shownPermissions() const;
    QStringList signInLines() const;
    // The sentence of a permission, as Markdown.
    QString permissionWords(const QString& permission) const;
    // The permission text; for a command-line program also where it is installed.
    QString permissionCaption(const QString& permission) const;

    // Differences and scripts.
    static std::vector<AppDiff::Change> shownChanges(const std::vector<AppDiff::Change>& changes, bool showingAll);
    // "Show N more" or "Show fewer"; none with fewer than 7 differences.
    static std::optional<QString> moreTitle(std::size_t count, bool showingAll);
    QStringList scriptNames() const;
    QString scriptText(const QString& name) const;
    // Inline Markdown as runs of plain text: links are left out, markup of the text is its style.
    static view::Text markdownText(const QString& markdown);

    // The allow button: records the acknowledgement when it applies, then answers yes.
    void allow(bool understood) const;

    view::View body() const;

    // The sheet around the view.
    // "Add <name>?", or "Update <name>?" when there are differences; "app" without a text name.
    static QString title(const ApprovalRequest& request);
    // The content height: never taller than the content, keeping 160 points of the screen free
    // but never below 240; the whole content without a screen.
    static double contentHeight(double natural, std::optional<double> visibleHeight, double titleBar);
    // The view as the sheet shows it: the sheet's default font and the theme (none: the system
    // look).
    view::View content(const std::optional<Theme>& theme) const;
};

} // namespace merrowby
