#pragma once

// The agent's question panel: shows a show_ui request's card in a small floating window, waits
// for the user and gives back the answer object. One panel per question; several may be open at
// once, each waiting for its own answer. The first answer (a submit button, the close button or
// Escape, the window being closed, or the time limit, kept on the boot clock) wins and closes the
// panel; later ones are dropped. An agent's panel never takes the focus; the program's own
// questions never take a key held down since before they appeared (InputGuard). The default
// button (core/shell's ShowUI::panelButton, which the ask panel's buttons are too) takes Return
// and the keypad's Enter, also in the text field; Escape closes the panel as a cancel. Needs a
// QGuiApplication; everything runs on its thread.

#include "app/windows/NextTurn.h"
#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickWindow;

namespace merrowby {

class Appearance;
class InputGuard;

namespace ui {
class ViewHost;
}
namespace BootClock {
class Timer;
}

class QuestionPanel : public QObject, public std::enable_shared_from_this<QuestionPanel> {
    Q_OBJECT
public:
    // Shows the request (checked already) with the asking client's display name, drawn in
    // `appearance` (none: the plain light look), and returns {"status", "button"?, "values"}
    // once answered. Never fails; returns exactly once. The card's fields start from
    // `startValues` (the program's own questions prefill them; an agent's start empty).
    // With `activating`, the program's own modal question: the program takes the focus for it,
    // telling `activating` first (the focus tracking counts it as the program's own), and it
    // waits until it is answered, without the time limit. `width` (padding included) narrows or
    // widens the panel for a question whose card is made to a size; none: the panel's own.
    static QCoro::Task<JSONValue> ask(JSONValue request, QString askedBy, Appearance* appearance,
                                      JSONObject startValues = {}, std::function<void()> activating = {},
                                      std::optional<double> width = std::nullopt);

    // The program's own question in a panel, as a request: the title (its first 80 characters),
    // the message, then `decline` and `button`, which answers with the button "confirm".
    static JSONValue confirmation(const QString& title, const QString& message, const QString& button,
                                  const QString& decline = QStringLiteral("Cancel"));
    // The program's own question with its buttons in order, the first the default; each answers
    // with its index as the button. With a placeholder, a text field above them whose text the
    // answer's values hold under `typedValue`.
    static JSONValue choice(const QString& title, const QString& message, const QStringList& buttons,
                            const std::optional<QString>& placeholder = std::nullopt);
    static inline const QString typedValue = QStringLiteral("typed");
    // The program's own notice: the title, the message when there is one, and "OK".
    static JSONValue notice(const QString& title, const QString& message);

    // The panels whose window is open, in the order they were shown.
    static const std::vector<std::shared_ptr<QuestionPanel>>& openPanels();
    // Called after every change of openPanels with whether any panel is open; the status item
    // sets it. Does nothing until then.
    static void setOnOpenChange(std::function<void(bool anyOpen)> hook);

    ~QuestionPanel() override;

    // The panel's window; null before it is shown and after it closed.
    QQuickWindow* window() const;
    // Whether keys and clicks reach it: the program's own question takes none until it is on
    // screen, an agent's as soon as it is shown.
    bool takesInput() const;
    // Answers as a press of a button whose `submit` is `button` would.
    void submit(const QString& button);
    // Closes the window: the answer is "cancelled" unless one was given before.
    void close();

Q_SIGNALS:
    void answered(const merrowby::JSONValue& answer);

private:
    QuestionPanel(JSONValue request, QString askedBy, Appearance* appearance, JSONObject startValues,
                  std::function<void()> activating, std::optional<double> width);
    void show();
    void answer(const QString& status, const std::optional<QString>& button);
    void windowClosing();
    void redraw();

    Appearance* m_appearance;
    JSONValue m_request;
    QString m_askedBy;
    JSONObject m_roots;
    std::function<void()> m_activating; // set: the panel takes the focus
    std::optional<double> m_width;      // none: the panel's own
    bool m_waiting = false;
    NextTurn m_redraw{this, [this] { redraw(); }};
    std::unique_ptr<QQuickWindow> m_window;
    InputGuard* m_guard = nullptr; // the window's, for the program's own question
    ui::ViewHost* m_host = nullptr;
    std::unique_ptr<BootClock::Timer> m_timeLimit;
};

} // namespace merrowby
