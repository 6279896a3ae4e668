#pragma once

// The desktop's check that it's the device's owner before an app's action runs, made as screen
// lockers make it: the finger on the reader where the user has one enrolled with fprintd, else
// (or once the reader fails, doesn't know the finger, or the person chooses so) the user's own
// password in the program's panel, checked through PAM; a wrong password may be typed again,
// three times in all. The panel is the program's own modal question: it takes the keyboard,
// Return presses its default button, Escape cancels, and it waits for its turn behind the
// program's other questions (AskPrompt's line). The password is read from the panel's field once,
// when it is submitted, checked through PasswordCheck off the event loop, and wiped there and in
// every copy once PAM answered; it is never logged. A wrong one draws a fresh field and says so.
// A finger the reader doesn't know, a failed reader and "Use Password" hand over to the
// password, and the reader is let go. The panel is core/shell's OwnerCheckView; closing its
// window is a cancel. The launch hands `service` to the apps' runs as RuntimeServices::auth, each
// app's asking under its name. Needs a QGuiApplication; its thread only.

#include "app/system/FingerReader.h"
#include "app/system/PasswordCheck.h"
#include "app/windows/NextTurn.h"
#include "core/async/Cancellation.h"
#include "core/shell/OwnerCheckView.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QQuickWindow;

namespace merrowby {

class Appearance;
class AuthService;

namespace ui {
class ViewHost;
}

class OwnerPanel : public QObject, public std::enable_shared_from_this<OwnerPanel> {
    Q_OBJECT
public:
    static constexpr int passwordTries = 3;

    // Whom the check asks, and where.
    struct Checks {
        std::optional<QDBusConnection> fingerBus; // fprintd's bus (the system bus); none: no reader
        QString user;                             // whose finger and password
    };

    // Asks for `appName`'s action (`reason` its question): true once confirmed; false when the
    // person cancels or the third password is wrong. Throws ActionFailure ("Couldn't confirm it's
    // you: " and PAM's description) when PAM can't check a password. `activating` runs right
    // before the panel takes the keyboard (the windows' beforePanelActivates).
    static QCoro::Task<bool> ask(QString appName, QString reason, Checks checks, Appearance* appearance,
                                 std::function<void()> activating = {});
    // The check of one app's runs, for its action host.
    static std::shared_ptr<AuthService> service(QString appName, Checks checks, Appearance* appearance,
                                                std::function<void()> activating);

    // The panel on screen, if any (one shows at a time).
    static OwnerPanel* shown();

    ~OwnerPanel() override;

    QQuickWindow* window() const;
    OwnerCheckView::Step step() const { return m_step; }
    const std::optional<QString>& note() const { return m_note; }
    bool checking() const { return m_checking; }

    // What its buttons do.
    void usePassword();
    void submit();
    void cancel();

Q_SIGNALS:
    void ended(bool confirmed);

private:
    OwnerPanel(QString appName, QString reason, QString user, std::shared_ptr<FingerReader> finger,
               Appearance* appearance, std::function<void()> activating);
    // Shows the panel, waiting for the finger when there is a reader.
    void show();
    void redraw();
    static QCoro::Task<void> followFinger(std::weak_ptr<OwnerPanel> weak, std::shared_ptr<FingerReader> reader,
                                          CancelToken stop);
    static QCoro::Task<void> checkPassword(std::weak_ptr<OwnerPanel> weak, QString user, Password password);
    void fingerRetry(const QString& status);
    void fingerEnded(FingerReader::Verdict verdict);
    void passwordChecked(const PasswordCheck::Answer& answer);
    void finish(bool confirmed, std::optional<QString> failure = std::nullopt);

    QString m_appName;
    QString m_reason;
    QString m_user;
    std::shared_ptr<FingerReader> m_finger; // none: no finger of the user's to ask for
    bool m_swipe = false;
    Appearance* m_appearance;
    std::function<void()> m_activating;
    OwnerCheckView::Step m_step = OwnerCheckView::Step::Password;
    std::optional<QString> m_note;
    bool m_checking = false;
    bool m_fieldFocused = false;
    int m_wrong = 0;      // wrong passwords so far
    CancelToken m_reader; // stops the wait for the finger
    bool m_done = false;
    std::optional<QString> m_failure;
    NextTurn m_redraw{this, [this] { redraw(); }};
    std::unique_ptr<QQuickWindow> m_window;
    ui::ViewHost* m_host = nullptr;
};

} // namespace merrowby
