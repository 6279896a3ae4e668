/*
 * Asks the person at the computer to confirm an action by fingerprint or password, and gives the
 * answer as a bool or as a thrown ActionFailure. ask() makes sure a password check is possible,
 * waits its turn, shows a panel and suspends until ended is emitted. Verdicts of the reader and
 * the password check, the buttons and the closing of the window lead to finish(), where the first
 * answer wins. ask() holds the lasting reference to the panel; callbacks and background coroutines
 * hold weak ones, so a late result finds nothing to change. State changes made while the panel is
 * up go through m_redraw, which leads back to redraw().
 */
#include "app/windows/OwnerPanel.h"

#include "app/windows/AskPrompt.h"
#include "app/windows/FloatingPanel.h"
#include "app/windows/InputGuard.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/RepeatGuard.h"
#include "app/windows/WindowFocus.h"
#include "core/async/ActionErrors.h"
#include "core/async/OffThread.h"
#include "core/services/AuthService.h"
#include "core/view/View.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QCoroSignal>
#include <QQuickItem>
#include <QQuickWindow>

namespace merrowby {

namespace {

// Returned by reference so show() can set it and finish() and the destructor can clear it. It
// doesn't own the panel.
OwnerPanel*& current()
{
    static OwnerPanel* panel = nullptr;
    return panel;
}

// The run's failure when a password can't be checked, with the system's reason.
QString failureText(const QString& problem)
{
    return QStringLiteral("Couldn't confirm it's you: ") + problem;
}

// One app's runs ask under its name.
class OwnerAuth final : public AuthService {
public:
    OwnerAuth(QString appName, OwnerPanel::Checks checks, Appearance* appearance, std::function<void()> activating)
        : m_appName(std::move(appName)),
          m_checks(std::move(checks)),
          m_appearance(appearance),
          m_activating(std::move(activating))
    {}

    // Not a coroutine itself: ask() takes its arguments by value, so the task it returns keeps
    // copies and one service can serve many questions.
    QCoro::Task<bool> confirm(QString reason) override
    {
        return OwnerPanel::ask(m_appName, std::move(reason), m_checks, m_appearance, m_activating);
    }

private:
    QString m_appName;
    OwnerPanel::Checks m_checks;
    Appearance* m_appearance;
    std::function<void()> m_activating;
};

} // namespace

QCoro::Task<bool> OwnerPanel::ask(QString appName, QString reason, Checks checks, Appearance* appearance,
                                  std::function<void()> activating)
{
    // Whether the check can be made comes first: a check that can't fails before anything is
    // asked, not once a password has been typed.
    std::optional<QString> problem;
    // Capturing by reference works because both variables live in this coroutine's frame, which
    // stays suspended until the call is over.
    co_await offThread([&] { problem = PasswordCheck::unavailable(checks.user); });
    if (problem)
        throw ActionFailure(failureText(*problem));
    // The person answers one question at a time.
    const std::shared_ptr<const void> turn = co_await AskPrompt::takeTurn(CancelToken());
    // Stays null without a bus or an enrolled finger; the panel then asks for the password alone.
    std::shared_ptr<FingerReader> finger;
    if (checks.fingerBus) {
        finger = std::make_shared<FingerReader>(*checks.fingerBus, checks.user);
        if (!co_await finger->hasFinger())
            finger.reset();
    }
    // A shared_ptr must own the panel before show() calls weak_from_this(): without an owner that
    // pointer would be empty and each callback would do nothing.
    const std::shared_ptr<OwnerPanel> panel(new OwnerPanel(std::move(appName), std::move(reason), checks.user,
                                                           std::move(finger), appearance, std::move(activating)));
    // Connected before the panel shows, so no answer can come unheard.
    auto ended = qCoro(panel.get(), &OwnerPanel::ended);
    panel->show();
    const bool confirmed = co_await std::move(ended);
    // Looked at before the bool: a failure also ends with false, and would otherwise pass for a
    // plain refusal.
    if (panel->m_failure)
        throw ActionFailure(*panel->m_failure);
    co_return confirmed;
}

std::shared_ptr<AuthService> OwnerPanel::service(QString appName, Checks checks, Appearance* appearance,
                                                 std::function<void()> activating)
{
    return std::make_shared<OwnerAuth>(std::move(appName), std::move(checks), appearance, std::move(activating));
}

OwnerPanel* OwnerPanel::shown()
{
    return current();
}

OwnerPanel::OwnerPanel(QString appName, QString reason, QString user, std::shared_ptr<FingerReader> finger,
                       Appearance* appearance, std::function<void()> activating)
    : m_appName(std::move(appName)),
      m_reason(std::move(reason)),
      m_user(std::move(user)),
      m_finger(std::move(finger)),
      m_appearance(appearance),
      m_activating(std::move(activating))
{}

OwnerPanel::~OwnerPanel()
{
    m_reader.cancel();
    // Another panel may have registered since, and its entry must stay.
    if (current() == this)
        current() = nullptr;
    // Null once finish() has let the window go.
    if (m_window)
        m_window.release()->deleteLater();
}

QQuickWindow* OwnerPanel::window() const
{
    return m_window.get();
}

void OwnerPanel::show()
{
    if (m_finger) {
        m_step = OwnerCheckView::Step::Finger;
        m_swipe = m_finger->scan() == FingerReader::Scan::Swipe;
    }
    auto window = std::make_unique<PanelWindow>();
    // The panel owns the window and the window owns this callback: a strong pointer here would be
    // a cycle, and neither would be freed.
    const std::weak_ptr<OwnerPanel> weak = weak_from_this();
    // Closed by the window manager: a cancel.
    window->closing = [weak] {
        if (const std::shared_ptr<OwnerPanel> panel = weak.lock())
            panel->finish(false);
    };
    FloatingPanel::prepare(window.get());
    // It takes the keyboard from the window the person was in: a key still held there (the press
    // that ran the action) mustn't type into it or answer it.
    new InputGuard(window.get(), 0);
    new RepeatGuard(window.get());
    m_host = new ui::ViewHost(window->contentItem());
    Appearance::follow(m_appearance, window.get(), m_host);
    m_host->setWidth(OwnerCheckView::panelWidth);
    m_window = std::move(window);
    // Called directly, not asked for through m_redraw, so the view has its content before the
    // window is fitted to it.
    redraw();
    m_host->flush();
    current() = this;
    // Counted as the program's own activation, so its closing hands the keyboard back.
    const std::function<void()> activate = [activating = m_activating] {
        if (activating)
            activating();
        else
            WindowFocus::countOwnActivation();
    };
    FloatingPanel::showFitting(m_window.get(), *m_host, FloatingPanel::Keyboard::Activate, activate);
    if (m_finger)
        (void)followFinger(weak, m_finger, m_reader);
}

void OwnerPanel::redraw()
{
    // Comes before the host check, so a request that arrives after finish() is marked as served
    // too.
    m_redraw.done();
    if (!m_host)
        return;
    const std::weak_ptr<OwnerPanel> weak = weak_from_this();
    // Turns a method into a callback. The locked pointer keeps the panel alive while the method
    // runs, even when that method ends the question.
    const auto call = [weak](void (OwnerPanel::*press)()) {
        return [weak, press] {
            if (const std::shared_ptr<OwnerPanel> panel = weak.lock())
                (panel.get()->*press)();
        };
    };
    OwnerCheckView content;
    content.appName = m_appName;
    content.reason = m_reason;
    content.step = m_step;
    content.swipe = m_swipe;
    content.note = m_note;
    content.checking = m_checking;
    // Tells the field of one try from the next. When m_wrong goes from 1 to 2, a late loss of
    // focus from field 1 no longer matches and is dropped below.
    content.attempt = m_wrong;
    content.usePassword = call(&OwnerPanel::usePassword);
    content.submit = call(&OwnerPanel::submit);
    content.cancel = call(&OwnerPanel::cancel);
    content.fieldFocused = m_fieldFocused;
    content.fieldFocus = [weak](int attempt, bool focused) {
        const std::shared_ptr<OwnerPanel> panel = weak.lock();
        // The field of an earlier try, going, tells nothing of the one shown now.
        if (!panel || attempt != panel->m_wrong || panel->m_fieldFocused == focused)
            return;
        panel->m_fieldFocused = focused;
        // Drawn again on the next turn: the change comes from inside the field's own handler.
        panel->m_redraw.ask();
    };
    m_host->setView(content.body().overlay(view::rectangle().strokeBorder(view::Color::separator(), 1)));
}

void OwnerPanel::usePassword()
{
    if (m_done || m_step != OwnerCheckView::Step::Finger)
        return;
    // The cancelled scan may still deliver a verdict; fingerEnded() drops it because the step has
    // changed by then.
    m_reader.cancel();
    m_step = OwnerCheckView::Step::Password;
    m_note.reset();
    m_redraw.ask();
}

void OwnerPanel::submit()
{
    if (m_done || m_step != OwnerCheckView::Step::Password || m_checking || !m_window)
        return;
    QQuickItem* field = nullptr;
    // The typed text is read from the item tree, as the panel keeps no copy. Qt's text input class
    // isn't public, so it is matched by name. The first one found is taken, so the panel must show
    // a single field.
    for (QQuickItem* item : m_window->contentItem()->findChildren<QQuickItem*>())
        if (item->inherits("QQuickTextInput")) {
            field = item;
            break;
        }
    if (!field)
        return;
    // The field's own buffer, shared, not copied: wiping the password wipes what the field holds.
    Password password(field->property("text").toString());
    // An empty field doesn't count as a try.
    if (password.isEmpty())
        return;
    // Refuses further submits until passwordChecked() clears it, so one press can't use up two
    // tries.
    m_checking = true;
    m_note.reset();
    m_redraw.ask();
    (void)checkPassword(weak_from_this(), m_user, std::move(password));
}

void OwnerPanel::cancel()
{
    finish(false);
}

// The parameters live in the coroutine's frame, so the reader outlasts the panel if the panel goes
// during a scan.
QCoro::Task<void> OwnerPanel::followFinger(std::weak_ptr<OwnerPanel> weak, std::shared_ptr<FingerReader> reader,
                                           CancelToken stop)
{
    const FingerReader::Verdict verdict = co_await reader->verify(std::move(stop), [weak](QString status) {
        if (const std::shared_ptr<OwnerPanel> panel = weak.lock())
            panel->fingerRetry(status);
    });
    if (const std::shared_ptr<OwnerPanel> panel = weak.lock())
        panel->fingerEnded(verdict);
}

QCoro::Task<void> OwnerPanel::checkPassword(std::weak_ptr<OwnerPanel> weak, QString user, Password password)
{
    const PasswordCheck::Answer answer = co_await PasswordCheck::verify(std::move(user), std::move(password));
    if (const std::shared_ptr<OwnerPanel> panel = weak.lock())
        panel->passwordChecked(answer);
}

void OwnerPanel::fingerRetry(const QString& status)
{
    if (m_done || m_step != OwnerCheckView::Step::Finger)
        return;
    m_note = OwnerCheckView::retryNote(status);
    m_redraw.ask();
}

void OwnerPanel::fingerEnded(FingerReader::Verdict verdict)
{
    if (m_done || m_step != OwnerCheckView::Step::Finger)
        return;
    switch (verdict) {
    case FingerReader::Verdict::Match:
        finish(true);
        return;
    // Neither a wrong finger nor a broken reader ends the question: both fall through to the
    // password step with a note saying why.
    case FingerReader::Verdict::NoMatch:
        m_note = OwnerCheckView::fingerNotRecognised;
        break;
    case FingerReader::Verdict::Failed:
        m_note = OwnerCheckView::readerFailed;
        break;
    case FingerReader::Verdict::Stopped:
        return;
    }
    m_step = OwnerCheckView::Step::Password;
    m_redraw.ask();
}

// Needs no look at the step: a check starts only in the password step, and nothing leads back from
// there to the finger.
void OwnerPanel::passwordChecked(const PasswordCheck::Answer& answer)
{
    if (m_done)
        return;
    m_checking = false;
    switch (answer.verdict) {
    case PasswordCheck::Verdict::Right:
        finish(true);
        return;
    case PasswordCheck::Verdict::Wrong:
        // Counted before comparing: with a limit of 3, the first two wrong answers leave 1 and 2
        // and show the note, and the third ends the question as a refusal.
        if (++m_wrong >= passwordTries) {
            finish(false);
            return;
        }
        m_note = OwnerCheckView::wrongPassword;
        break;
    // A check that couldn't be made isn't a wrong password: the try isn't counted, and ask()
    // throws with the reason.
    case PasswordCheck::Verdict::Failed:
        finish(false, failureText(answer.problem));
        return;
    }
    m_redraw.ask();
}

void OwnerPanel::finish(bool confirmed, std::optional<QString> failure)
{
    if (m_done)
        return;
    // Set before the window closes: if closing runs the handler from show(), its finish(false)
    // returns at once and can't replace this answer.
    m_done = true;
    m_failure = std::move(failure);
    m_reader.cancel();
    if (current() == this)
        current() = nullptr;
    // Emitting ended can resume ask(), which then drops its reference; this one keeps the panel
    // alive until the emit returns.
    const std::shared_ptr<OwnerPanel> self = shared_from_this();
    // A redraw still pending sees the null and does nothing.
    m_host = nullptr; // goes with the window
    if (m_window) {
        // Not deleted here: the window may be delivering the event that ends it.
        m_window->close();
        m_window.release()->deleteLater();
    }
    // Last, since ask() may read m_failure as soon as this is emitted, and shown() must no longer
    // return this panel.
    Q_EMIT ended(confirmed);
}

} // namespace merrowby
