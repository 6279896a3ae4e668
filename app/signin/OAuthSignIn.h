#pragma once

// An app's sign-in to an outside service in the user's browser. `start` opens the service's
// sign-in page with the desktop's opener (xdg-open) and shows a small window that waits for the
// service to call back; the callback comes back as a `merrowby://oauth/callback` link handed to
// the running program (`callback`), is exchanged for a token by the core sign-in code and kept in
// the keyring. An attempt ends on that reply, on Cancel (the window's button, Escape or closing
// it) or when no reply came within `timeoutSeconds`. At most one attempt runs for each pair of
// app and sign-in. Everything runs on the thread of the event loop.
//
//   OAuthSignIn::start(app, QStringLiteral("github"), [](std::optional<QString> problem) {
//       // none: signed in, or the user cancelled; else one line for the user
//   }, &library, program.showPanel);

#include "app/program/Program.h"
#include "core/fetch/OAuthSignIn.h"
#include "core/shell/SignInNotice.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QQuickWindow;

namespace merrowby {

class Library;
class RunningApp;
namespace BootClock {
class Timer;
}

class OAuthSignIn : public QObject, public std::enable_shared_from_this<OAuthSignIn> {
    Q_OBJECT
public:
    // Called once at the end: none after a success or a sign-in the user cancelled, else the
    // message for the user.
    using Done = std::function<void(std::optional<QString> problem)>;
    // Opens the sign-in address on the desktop; calls `opened` once with whether it could
    // (possibly later, and never after the attempt has gone).
    using Opener = std::function<void(const QUrl& address, std::function<void(bool opened)> opened)>;

    // Starts the sign-in `provider` (its key under "oauth") of the app. Every outcome, refusals
    // before anything opens included, reaches `done` exactly once. `library` holds the app: one
    // it loads afresh meanwhile (an update) takes the sign-in over, and it starts or stops the
    // app once signed in; without one only the object the sign-in began with signs in. The
    // waiting window is a floating panel of `showPanel`'s, which takes the keyboard.
    static void start(RunningApp& app, const QString& provider, Done done, Library* library,
                      const PanelShower& showPanel);

    // A `merrowby://oauth/callback` link opened on the desktop: goes to the attempt whose state
    // it carries. False when no attempt waits for it (it is dropped).
    static bool callback(const QString& link);

    // The card's sign-in notice for the app of `library`: a row per missing sign-in, each button
    // starting one with its waiting window shown by `showPanel`, and the last attempt's problem.
    static SignInNeededView notice(RunningApp& app, Library* library, PanelShower showPanel);

    // The attempts in progress by "<app id>/<sign-in key>".
    static const QHash<QString, std::shared_ptr<OAuthSignIn>>& active();

    // How sign-in addresses are opened: the desktop's opener unless a test replaces it.
    static void setOpener(Opener opener);
    // How long an attempt waits for its reply.
    static constexpr double defaultTimeoutSeconds = 600;
    static void setTimeoutSeconds(double seconds);
    // The window's size, in points.
    static constexpr double windowWidth = 360;

    ~OAuthSignIn() override;

    const QString& key() const { return m_key; }
    const QUuid& ticket() const { return m_ticket; }
    const OAuth::Pending& pending() const { return m_pending; }
    // Waiting for the browser; false once its reply came (during the token exchange).
    bool browsing() const { return m_browsing; }
    // The waiting window; null once the browser's reply came or the attempt ended.
    QQuickWindow* window() const;
    // Ends the attempt as the window's Cancel does.
    void cancel();

private:
    OAuthSignIn(RunningApp& app, Library* library, QString key, OAuth::Pending pending, Done done);
    // The app signing in: the one it began with, else the library's app of that id.
    RunningApp* app() const;
    void showWindow(const PanelShower& showPanel);
    void closeWindow();
    static void finish(const QString& key, const QUuid& ticket, const OAuth::Reply& reply);
    // The attempt under the key with the ticket, taken out of the browser's hands (no time
    // limit, no longer waited for, its window closed); none when that attempt has ended already.
    static std::shared_ptr<OAuthSignIn> endBrowsing(const QString& key, const QUuid& ticket);
    static QCoro::Task<void> exchange(std::shared_ptr<OAuthSignIn> self, QUrl callback);
    static void forget(const QString& key, const OAuthSignIn* signIn);
    void report(std::optional<QString> problem);

    QString m_key;
    QUuid m_ticket;
    QPointer<RunningApp> m_app;
    QPointer<Library> m_library;
    OAuth::Pending m_pending;
    Done m_done;
    bool m_browsing = false;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<BootClock::Timer> m_timeLimit;
};

} // namespace merrowby
