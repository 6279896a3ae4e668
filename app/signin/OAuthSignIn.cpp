/*
 * Runs browser sign-ins from the opened page to the token exchange. Two tables carry the state:
 * `attempts` owns the attempt objects by key, and `waiting` holds what an incoming link is matched
 * against. `start` fills both, then shows the window, sets the time limit and opens the browser. A
 * link, a Cancel, the time limit and a failed opener all pass through `endBrowsing`, which lets
 * just the first of them act. A link then leads to `exchange`, which keeps the entry in `attempts`
 * until its outcome has been reported.
 */
#include "app/signin/OAuthSignIn.h"

#include "app/library/Library.h"
#include "app/runtime/RunningApp.h"
#include "app/signin/Logging.h"
#include "app/system/DesktopOpener.h"
#include "core/async/BootClock.h"
#include "core/cards/Design.h"
#include "core/fetch/GrantsAccess.h"
#include "core/network/Relay.h"
#include "core/network/Secrets.h"
#include "core/text/DrawableText.h"
#include "core/view/View.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <limits>

namespace merrowby {

namespace {

// The map's pointer keeps an attempt alive while it is registered. Code that removes an entry and
// still uses the attempt must hold a pointer of its own, as `finish` and `exchange` do.
QHash<QString, std::shared_ptr<OAuthSignIn>>& attempts()
{
    static QHash<QString, std::shared_ptr<OAuthSignIn>> map;
    return map;
}

// The sign-ins whose browser may still call back; a callback is taken only once, and only while
// its attempt waits for the browser.
OAuth::PendingSignIns& waiting()
{
    static OAuth::PendingSignIns pending;
    return pending;
}

OAuthSignIn::Opener& openerHook()
{
    static OAuthSignIn::Opener opener = [](const QUrl& address, std::function<void(bool)> opened) {
        DesktopOpener::open(address, std::move(opened));
    };
    return opener;
}

// Read once in `start` when the timer is made, so a changed limit applies to later attempts and
// leaves running ones as they are.
double& timeLimit()
{
    static double seconds = OAuthSignIn::defaultTimeoutSeconds;
    return seconds;
}

view::View waitingView(const OAuth::Provider& provider, std::function<void()> cancel)
{
    using namespace view;
    Frame fill;
    fill.maxWidth = std::numeric_limits<double>::infinity();
    fill.alignment = Alignment::leading;
    Frame width;
    width.width = OAuthSignIn::windowWidth;
    return vstack(HAlign::Leading, 10,
                  {text(QStringLiteral("Merrowby")).font(Design::scaled(TextStyle::Caption)).fontWeight(600),
                   text(QStringLiteral("Sign in with ") + Unicode::drawable(provider.name, false))
                       .font(Design::scaled(TextStyle::Headline))
                       .id(QStringLiteral("title")),
                   text(Unicode::drawable(OAuth::words(provider), false))
                       .font(Design::scaled(TextStyle::Callout))
                       .foreground(Color::secondary())
                       .id(QStringLiteral("words")),
                   hstack(VAlign::Center, 8,
                          {spinner(14),
                           text(QStringLiteral("Waiting for your browser…"))
                               .font(Design::scaled(TextStyle::Callout))
                               .id(QStringLiteral("waiting")),
                           spacer(),
                           button(QStringLiteral("Cancel"), std::move(cancel), ButtonRole::Cancel)
                               .keyboardShortcut(QStringLiteral("Escape"))
                               .id(QStringLiteral("cancel"))})})
        .frame(fill)
        .padding(16)
        .frame(width)
        .font(Design::scaled(TextStyle::Body))
        .overlay(rectangle().strokeBorder(Color::separator(), 1));
}

// The app's own errors carry a QString message, which is taken as it is; other exceptions give
// `what()`, read as UTF-8.
QString textOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->message;
    return QString::fromUtf8(error.what());
}

} // namespace

void OAuthSignIn::start(RunningApp& app, const QString& provider, Done done, Library* library,
                        const PanelShower& showPanel)
{
    // App "notes" with provider "github" gives "notes/github". `callback` builds the key again
    // from the pending sign-in, so both places must join the parts the same way.
    const QString key = app.id() + u'/' + provider;
    // Also true during the token exchange, when the window is already closed. Like the refusal
    // below, this calls `done` before `start` returns.
    if (attempts().contains(key)) {
        done(QStringLiteral("Already signing in: finish or close the sign-in window first"));
        return;
    }
    const QMap<QString, OAuth::Provider> providers = OAuth::providers(app.document(), app.setup().settings());
    if (!providers.contains(provider)) {
        done(QStringLiteral("Set up this app first (⋯ › Settings…)"));
        return;
    }
    OAuth::Pending pending = OAuth::begin(providers.value(provider), app.id(), &Relay::newVerifier);
    // The constructor is private, so `make_shared` can't be used. The attempt must be held by a
    // shared_ptr before `showWindow`, which calls `weak_from_this`.
    const std::shared_ptr<OAuthSignIn> signIn(new OAuthSignIn(app, library, key, std::move(pending), std::move(done)));

    // Marked and registered before the window, the timer and the opener exist: their callbacks
    // find the attempt through `endBrowsing`, which ignores one that isn't in the map or isn't
    // browsing.
    signIn->m_browsing = true;
    attempts().insert(key, signIn);
    waiting().add(signIn->m_pending);
    signIn->showWindow(showPanel);
    // The key can be used again by a later attempt, the ticket can't. The callbacks below carry
    // both, so a late timer or opener answer never ends a newer attempt.
    const QUuid ticket = signIn->m_ticket;
    // Ended on the next turn: the end takes down this timer, which must not go from inside its
    // own call.
    signIn->m_timeLimit = std::make_unique<BootClock::Timer>(timeLimit(), [key, ticket] {
        QMetaObject::invokeMethod(
            qApp, [key, ticket] { finish(key, ticket, OAuth::reply(std::nullopt, std::nullopt)); },
            Qt::QueuedConnection);
    });
    // Just the host is logged, not the whole address with its parameters.
    qCInfo(lcSignIn, "Merrowby: %s: opening the sign-in page of %s in the browser", qUtf8Printable(app.id()),
           qUtf8Printable(signIn->m_pending.url.host()));
    // The opener may answer at once or later. The local `signIn` keeps the attempt, and the
    // address passed by reference, alive through this call even if a failure removes the map entry
    // meanwhile.
    openerHook()(signIn->m_pending.url, [key, ticket](bool opened) {
        if (opened)
            return;
        const std::shared_ptr<OAuthSignIn> attempt = endBrowsing(key, ticket);
        if (!attempt)
            return;
        // `endBrowsing` leaves the entry in the map. It goes before the report, so a `done` that
        // starts the same sign-in again isn't refused.
        attempts().remove(key);
        attempt->report(QStringLiteral("Couldn't open the sign-in window"));
    });
}

bool OAuthSignIn::callback(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    // Taking removes the pending sign-in, so the same link opened a second time finds nothing. A
    // link that doesn't parse strictly never reaches the table.
    const std::optional<OAuth::Pending> taken = url.isValid() ? waiting().take(url) : std::nullopt;
    if (!taken) {
        qCWarning(lcSignIn, "Merrowby: a sign-in reply came that no sign-in waits for; it was ignored");
        return false;
    }
    const QString key = taken->app + u'/' + taken->provider.key;
    const std::shared_ptr<OAuthSignIn> attempt = attempts().value(key);
    // The entry under this key must be the very attempt the link belongs to, which the state
    // shows, and it must still wait for the browser.
    if (!attempt || attempt->m_pending.state != taken->state || !attempt->m_browsing)
        return false;
    finish(key, attempt->m_ticket, OAuth::Reply{OAuth::Reply::Kind::callback, url, QString()});
    return true;
}

SignInNeededView OAuthSignIn::notice(RunningApp& app, Library* library, PanelShower showPanel)
{
    // The button may be pressed after the app or the library has gone, so both are held by
    // QPointer. Without the app a press starts nothing; without the library the sign-in starts
    // with a null one.
    return SignInNeededView{app.setup().missingSignIns(), app.document(),
                            [held = QPointer<RunningApp>(&app), in = QPointer<Library>(library),
                             showPanel](const QString& key, SignInNeededView::Report report) {
                                if (RunningApp* still = held.data())
                                    start(*still, key, std::move(report), in.data(), showPanel);
                            }};
}

const QHash<QString, std::shared_ptr<OAuthSignIn>>& OAuthSignIn::active()
{
    return attempts();
}

void OAuthSignIn::setOpener(Opener opener)
{
    // An empty function puts the desktop's opener back.
    openerHook() = opener ? std::move(opener) : [](const QUrl& address, std::function<void(bool)> opened) {
        DesktopOpener::open(address, std::move(opened));
    };
}

void OAuthSignIn::setTimeoutSeconds(double seconds)
{
    timeLimit() = seconds;
}

OAuthSignIn::OAuthSignIn(RunningApp& app, Library* library, QString key, OAuth::Pending pending, Done done)
    : m_key(std::move(key)),
      m_ticket(QUuid::createUuid()),
      m_app(&app),
      m_library(library),
      m_pending(std::move(pending)),
      m_done(std::move(done))
{}

// The window may still be delivering an event when the attempt goes, so it is released from the
// unique_ptr and deleted by the event loop instead of at once.
OAuthSignIn::~OAuthSignIn()
{
    if (m_window)
        m_window.release()->deleteLater();
}

QQuickWindow* OAuthSignIn::window() const
{
    return m_window.get();
}

void OAuthSignIn::cancel()
{
    // Does nothing once browsing has ended, so a token exchange can't be cancelled. Passing the
    // members by reference is sound because `finish` holds the attempt until it returns.
    finish(m_key, m_ticket, OAuth::reply(std::nullopt, OAuth::SessionError{true, QString()}));
}

void OAuthSignIn::showWindow(const PanelShower& showPanel)
{
    // Without a display there is no window; the attempt still ends on its reply or time limit.
    if (!showPanel || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // The attempt owns the window and the window holds these callbacks. A shared_ptr in them would
    // keep both alive in a circle.
    const std::weak_ptr<OAuthSignIn> weak = weak_from_this();
    view::View waiting = waitingView(m_pending.provider, [weak] {
        // Closed on the next turn: the button's own press is still being delivered.
        QMetaObject::invokeMethod(
            qApp,
            [weak] {
                if (const std::shared_ptr<OAuthSignIn> signIn = weak.lock())
                    signIn->cancel();
            },
            Qt::QueuedConnection);
    });
    // Closing the window is the user's Cancel; the attempt's own close comes once it has let the
    // window go.
    m_window =
        showPanel(QStringLiteral("Sign in with ") + m_pending.provider.name, windowWidth, std::move(waiting), [weak] {
            if (const std::shared_ptr<OAuthSignIn> signIn = weak.lock(); signIn && signIn->m_window)
                signIn->cancel();
        });
}

void OAuthSignIn::closeWindow()
{
    if (!m_window)
        return;
    // Released before `close()`: the closing callback then finds `m_window` null and doesn't take
    // this close for the user's Cancel.
    QQuickWindow* window = m_window.release();
    window->close();
    // Not deleted here: the window may be delivering the event that closes it.
    window->deleteLater();
}

// The single gate out of the browsing state. If Cancel comes first and the time limit's queued
// call after it, the second call finds `m_browsing` false, or no entry with its ticket, and gets
// null. The caller decides what becomes of the map entry.
std::shared_ptr<OAuthSignIn> OAuthSignIn::endBrowsing(const QString& key, const QUuid& ticket)
{
    const std::shared_ptr<OAuthSignIn> attempt = attempts().value(key);
    if (!attempt || attempt->m_ticket != ticket || !attempt->m_browsing)
        return nullptr;
    attempt->m_browsing = false;
    attempt->m_timeLimit.reset();
    // After a Cancel, a time limit or a failed opener the pending sign-in is still listed; left
    // there, a late link would be taken for it.
    waiting().cancel(attempt->m_pending.app, attempt->m_pending.provider.key);
    attempt->closeWindow();
    return attempt;
}

void OAuthSignIn::finish(const QString& key, const QUuid& ticket, const OAuth::Reply& reply)
{
    const std::shared_ptr<OAuthSignIn> attempt = endBrowsing(key, ticket);
    // A reply of an attempt that has already ended.
    if (!attempt)
        return;
    switch (reply.kind) {
    case OAuth::Reply::Kind::failed:
        // Removed before the report here and for a cancel, so `done` may start the same sign-in
        // anew.
        attempts().remove(key);
        attempt->report(reply.message);
        break;
    case OAuth::Reply::Kind::cancelled:
        attempts().remove(key);
        attempt->report(std::nullopt);
        break;
    case OAuth::Reply::Kind::callback:
        // The entry stays for the exchange: another start for the same sign-in is refused.
        exchange(attempt, reply.url);
        break;
    }
}

RunningApp* OAuthSignIn::app() const
{
    if (m_app)
        return m_app.data();
    // The library may have loaded the app afresh (an update) since the sign-in began.
    return m_library ? m_library->app(m_pending.app) : nullptr;
}

// `self` is taken by value, so the coroutine keeps the attempt alive while it waits. `finish`
// drops the returned task; a QCoro task starts at once and runs on without it.
QCoro::Task<void> OAuthSignIn::exchange(std::shared_ptr<OAuthSignIn> self, QUrl callback)
{
    RunningApp* app = self->app();
    if (!app) {
        self->report(QStringLiteral("Couldn't sign in: the app is no longer installed"));
        forget(self->m_key, self.get());
        co_return;
    }
    // What the exchange needs from the app is gathered before the wait. The app object may be
    // replaced or destroyed during it, so `app` isn't used afterwards.
    const GrantSubject subject = app->environment().subject(Origin::user());
    FetchContext context;
    context.session = app->services().session;
    context.access = std::make_shared<GrantsAccess>(OAuth::providers(app->document(), app->setup().settings()));
    context.tokens = app->services().signInTokens;
    // None means success from here on; each failure below fills it.
    std::optional<QString> problem;
    try {
        co_await OAuth::finish(callback, self->m_pending, subject, context);
    } catch (const std::exception& error) {
        problem = textOf(error);
    } catch (const ConnectionFailure& failure) {
        // The keyring refused the token (locked, or no Secret Service): the attempt still ends.
        problem = failure.description();
    }
    if (!problem) {
        // Looked up again after the wait: this may be another object than before, or none.
        if (RunningApp* still = self->app()) {
            qCInfo(lcSignIn, "Merrowby: %s: signed in with %s", qUtf8Printable(self->m_pending.app),
                   qUtf8Printable(self->m_pending.provider.key));
            // The missing sign-ins are brought up to date before the library decides whether the
            // app runs.
            still->setup().refreshMissing();
            if (Library* library = self->m_library.data())
                library->startOrStop(*still);
        } else {
            // Archived or removed while the token was fetched: its removal deleted its tokens,
            // and this one must not outlive it either.
            problem = QStringLiteral("Couldn't sign in: the app is no longer installed");
            // A failure to remove the token is just logged; the user is still told that the app is
            // gone.
            try {
                OAuth::signOut(*context.tokens, self->m_pending.app, self->m_pending.provider);
            } catch (const std::exception& error) {
                qCWarning(lcSignIn, "Merrowby: %s: couldn't remove the token of a removed app: %s",
                          qUtf8Printable(self->m_pending.app), qUtf8Printable(textOf(error)));
            }
        }
    }
    self->report(problem);
    forget(self->m_key, self.get());
}

// Compares the pointer as well as the key, so an entry that belongs to another attempt stays. An
// absent key gives null, which matches no attempt.
void OAuthSignIn::forget(const QString& key, const OAuthSignIn* signIn)
{
    if (attempts().value(key).get() == signIn)
        attempts().remove(key);
}

void OAuthSignIn::report(std::optional<QString> problem)
{
    if (problem)
        qCInfo(lcSignIn, "Merrowby: %s: sign-in with %s ended: %s", qUtf8Printable(m_pending.app),
               qUtf8Printable(m_pending.provider.key), qUtf8Printable(*problem));
    // The callback is moved out before it is called, so a second report, even one made from inside
    // `done`, calls nothing.
    if (Done done = std::exchange(m_done, nullptr))
        done(std::move(problem));
}

} // namespace merrowby
