#pragma once

// Cards as desktop applications: each is a `.desktop` launcher `merrowby-card-<id>.desktop` in
// `$XDG_DATA_HOME/applications` with its 512-pixel icon in `$XDG_DATA_HOME/icons/hicolor/512x512/apps`,
// which starts the program with the card's link, so the running program opens that card, and
// whose menu offers the exposed actions the app can run now. Its text is core/store's
// CardLaunchers': Exec is the running program, `--open` and the card link of the validated id,
// so no name reaches it. This owns those files: it writes them, lists them, rewrites them when
// an app's name or look changes or it comes to offer other actions (turned off or on, set up or
// not, approved or not), and moves them to GIO's trash. Every file is written to a temporary
// sibling and renamed over the old one (QSaveFile), so the desktop's menu never reads half a
// launcher. Launchers are named by id, so a rename never moves a file. On the event loop's
// thread only.

#include "core/base/Result.h"
#include "core/platform/Expose.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

namespace merrowby {

class JSONValue;
class Library;
class RunningApp;

class CardDesktopApps : public QObject {
    Q_OBJECT
public:
    // Where launchers go and what they start.
    struct Places {
        QString applications; // $XDG_DATA_HOME/applications
        QString icons;        // the folder of the launchers' icons
        QString program;      // the running program's absolute path
        bool sandbox = false; // MERROWBY_SANDBOX is set: nothing is written, moved or trashed; `ids` stays empty
        // This process's places.
        static Places current();
    };
    // (title, text, accepting button, declining button): true for the accepting one.
    using Ask = std::function<QCoro::Task<bool>(QString title, QString text, QString accept, QString decline)>;
    // (message, informative text).
    using Alert = std::function<void(QString message, QString detail)>;
    // Shows a file selected in the desktop's file manager.
    using Reveal = std::function<void(QString path)>;

    // The program's one, made on first use over this process's places.
    static CardDesktopApps& shared();
    explicit CardDesktopApps(Places places, QObject* parent = nullptr);

    bool outsideSandboxMode() const { return !m_places.sandbox; }
    // The app ids that have a launcher; filled from the folder when made outside sandbox mode.
    const QSet<QString>& ids() const { return m_ids; }
    // The launcher's path for an id; none when it has none.
    std::optional<QString> launcherPath(const QString& id) const;

    // Sets the person's question (the launch hands it the question panel), the alert and the
    // file manager's reveal; none: questions are declined, alerts logged and reveals do nothing.
    void setPrompts(Ask ask, Alert alert, Reveal reveal);

    // Fingerprints the library's apps (`cardLook`: a picture read again with the same bytes
    // changes nothing) and, when they changed since the last call, rewrites the launchers that
    // must change on the next turn of the event loop (`update`). From then on a change of an
    // app's settings, connections or sign-ins refreshes again; the launch refreshes on the
    // library's `appsChanged` and `disabledChanged`. Nothing while the library waits for the
    // keyring: no app's approval can be read yet, so none would offer its actions, and a start
    // doesn't strip the menus.
    void refresh(Library& library);
    // Rewrites now the launchers whose card's display name or look changed
    // (`CardLaunchers::plan`); nothing in sandbox mode.
    void update(Library& library);
    // Makes the app's launcher; a failure says "Couldn't add <name> to Applications". Nothing
    // for an app without a store or a scratch app.
    void add(const Library& library, const RunningApp& app);
    void reveal(const QString& id);
    // Moves the id's launcher and its icon to the trash; with `alert`, a failure is shown
    // ("Couldn't move <name> to the Trash").
    void moveToTrash(const QString& id, bool alert);
    // The launcher of an app that is being archived goes to the trash, without an alert (the
    // library's `LibraryServices::removeCardApp`).
    void remove(const QString& id);
    // Asks whether to move the launcher of an app that is no longer installed to the trash
    // ("Move to Trash" or "Keep").
    QCoro::Task<void> askToTrash(QString id);
    // Asks whether to turn the turned-off app (its name) on and open it.
    QCoro::Task<bool> confirmTurnOn(QString name);
    void refreshIDs();

    // An installed launcher: its file, its display name and its look.
    struct Installed {
        QString path;
        QString name;
        QString look;
    };
    // The launchers of the folder, by app id; of two naming one id, the first by file name.
    QMap<QString, Installed> installed() const;

    // The app's display name: its document's "name" when a text, else its id.
    static QString appName(const RunningApp& app);
    // Symbol and accent: "<symbol>|<accent>".
    static QString iconLook(const JSONValue& document);
    // "v1|" + icon look + "|" + the first 8 bytes of the icon.png's SHA-256 in hex ("" without),
    // then, for an app that offers actions, "|" and what its launcher's menu offers
    // (CardLaunchers::actionsLook).
    static QString cardLook(const Library& library, const RunningApp& app);
    // The exposed actions the launcher's menu offers: those this computer runs, while the app
    // offers them (`CardActionQuery::offers`); none otherwise, so the menu never offers a run
    // that would be refused.
    static std::vector<Expose::Item> actions(const Library& library, const RunningApp& app);
    // The launcher's icon: the app's icon.png filling a rounded square, else its symbol in white
    // on its accent's gradient. None without a GUI application to draw with; the launcher then
    // names the program's own icon.
    static QImage renderIcon(const RunningApp& app);

    // Writes the app's launcher under the display name, at its id's file name (the listed launcher of
    // the id moves there first); its path, or why it failed. A file at that name that isn't the
    // card's own launcher is never written over: writing fails instead.
    Result<QString> write(const Library& library, const RunningApp& app, const QString& name);

Q_SIGNALS:
    void idsChanged();

private:
    void setIDs(QSet<QString> ids);
    QString iconPath(const QString& id) const;
    QString fingerprint(const Library& library, const RunningApp& app) const;
    // Refreshes when the app's setup changes (each app object once).
    void watch(Library& library, RunningApp& app);

    Places m_places;
    QSet<QString> m_ids;
    QMap<QString, QString> m_lastCards;
    QHash<QString, QPointer<RunningApp>> m_watched;
    Ask m_ask;
    Alert m_alert;
    Reveal m_reveal;
};

} // namespace merrowby
