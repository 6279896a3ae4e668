#include "app/windows/QuestionPanel.h"

#include "app/windows/FloatingPanel.h"
#include "app/windows/InputGuard.h"
#include "app/windows/PanelWindow.h"
#include "app/windows/RepeatGuard.h"
#include "core/async/BootClock.h"
#include "core/shell/ShowUIView.h"
#include "core/shell/WindowGeometry.h"
#include "core/text/Unicode.h"
#include "core/time/TimeZones.h"
#include "core/view/View.h"
#include "ui/desktop/Appearance.h"
#include "ui/view/ViewHost.h"

#include <QCoroSignal>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimeZone>

#include <algorithm>

namespace merrowby {

namespace {

std::vector<std::shared_ptr<QuestionPanel>>& panels()
{
    static std::vector<std::shared_ptr<QuestionPanel>> list;
    return list;
}

std::function<void(bool)>& openChangeHook()
{
    static std::function<void(bool)> hook = [](bool) {};
    return hook;
}

// A question's title is at most this many characters, as a show_ui request's.
constexpr qsizetype maxOwnTitle = 80;

// The first `count` characters of a text.
QString leftCharacters(const QString& text, qsizetype count)
{
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    if (qsizetype(bounds.size()) <= count + 1)
        return text;
    return text.left(bounds[size_t(count)]);
}

JSONValue ownPanel(const QString& title, const QString& message, JSONValue buttons,
                   const std::optional<QString>& placeholder = std::nullopt)
{
    JSONArray column;
    if (!message.isEmpty())
        column.push_back(
            JSONValue({{QStringLiteral("text"), message}, {QStringLiteral("emphasis"), QStringLiteral("subtle")}}));
    if (placeholder)
        column.push_back(JSONValue({{QStringLiteral("field"), QString()},
                                    {QStringLiteral("type"), QStringLiteral("text")},
                                    {QStringLiteral("bind"), QStringLiteral("$ui.") + QuestionPanel::typedValue},
                                    {QStringLiteral("placeholder"), *placeholder}}));
    column.push_back(
        JSONValue({{QStringLiteral("row"), std::move(buttons)}, {QStringLiteral("justify"), QStringLiteral("end")}}));
    // No "timeout": the panel's own limit applies.
    return JSONValue({{QStringLiteral("title"), leftCharacters(title, maxOwnTitle)},
                      {QStringLiteral("card"), JSONValue({{QStringLiteral("column"), JSONValue(std::move(column))},
                                                          {QStringLiteral("gap"), QStringLiteral("m")}})}});
}

} // namespace

JSONValue QuestionPanel::confirmation(const QString& title, const QString& message, const QString& button,
                                      const QString& decline)
{
    return ownPanel(title, message,
                    JSONValue::array({
                        ShowUI::panelButton(decline, QStringLiteral("cancel"), false),
                        ShowUI::panelButton(button, QStringLiteral("confirm"), true),
                    }));
}

JSONValue QuestionPanel::choice(const QString& title, const QString& message, const QStringList& buttons,
                                const std::optional<QString>& placeholder)
{
    // The first button is the default one: drawn last, at the end of the row.
    JSONArray row;
    for (qsizetype index = buttons.size() - 1; index >= 0; --index)
        row.push_back(ShowUI::panelButton(buttons[index], QString::number(index), index == 0));
    return ownPanel(title, message, JSONValue(std::move(row)), placeholder);
}

JSONValue QuestionPanel::notice(const QString& title, const QString& message)
{
    return ownPanel(title, message,
                    JSONValue::array({ShowUI::panelButton(QStringLiteral("OK"), QStringLiteral("ok"), true)}));
}

QCoro::Task<JSONValue> QuestionPanel::ask(JSONValue request, QString askedBy, Appearance* appearance,
                                          JSONObject startValues, std::function<void()> activating,
                                          std::optional<double> width)
{
    const std::shared_ptr<QuestionPanel> panel(new QuestionPanel(std::move(request), std::move(askedBy), appearance,
                                                                 std::move(startValues), std::move(activating), width));
    // Connected before the panel shows, so no answer can come unheard.
    auto answer = qCoro(panel.get(), &QuestionPanel::answered);
    panel->show();
    co_return co_await std::move(answer);
}

const std::vector<std::shared_ptr<QuestionPanel>>& QuestionPanel::openPanels()
{
    return panels();
}

void QuestionPanel::setOnOpenChange(std::function<void(bool)> hook)
{
    openChangeHook() = hook ? std::move(hook) : [](bool) {};
}

QuestionPanel::QuestionPanel(JSONValue request, QString askedBy, Appearance* appearance, JSONObject startValues,
                             std::function<void()> activating, std::optional<double> width)
    : m_appearance(appearance),
      m_request(std::move(request)),
      m_askedBy(std::move(askedBy)),
      m_roots(ShowUI::roots(m_request)),
      m_activating(std::move(activating)),
      m_width(width)
{
    if (!startValues.isEmpty())
        m_roots.insert(QStringLiteral("ui"), JSONValue(std::move(startValues)));
}

QuestionPanel::~QuestionPanel()
{
    if (m_window)
        m_window.release()->deleteLater();
}

QQuickWindow* QuestionPanel::window() const
{
    return m_window.get();
}

bool QuestionPanel::takesInput() const
{
    return m_window && (!m_guard || m_guard->armed());
}

void QuestionPanel::show()
{
    m_waiting = true;
    auto window = std::make_unique<PanelWindow>();
    const std::weak_ptr<QuestionPanel> weak = weak_from_this();
    window->closing = [weak] {
        if (const std::shared_ptr<QuestionPanel> panel = weak.lock())
            panel->windowClosing();
    };
    FloatingPanel::prepare(window.get());
    // The program's own question takes the keyboard from the window the person was in: a key
    // still held down there (the press that asked, repeating) mustn't answer it, nor its repeats
    // read only once it was let go, as a busy program reads them.
    if (m_activating) {
        m_guard = new InputGuard(window.get(), 0);
        new RepeatGuard(window.get());
    }
    m_host = new ui::ViewHost(window->contentItem());
    Appearance::follow(m_appearance, window.get(), m_host);
    m_host->setWidth(m_width.value_or(ShowUI::panelWidth));
    m_window = std::move(window);
    redraw();
    m_host->flush();

    // An agent's question never takes the focus from what the user is doing; the program's own
    // modal questions do, so the keyboard answers them.
    FloatingPanel::showFitting(m_window.get(), *m_host,
                               m_activating ? FloatingPanel::Keyboard::Activate : FloatingPanel::Keyboard::Leave,
                               m_activating);

    panels().push_back(shared_from_this());
    openChangeHook()(true);

    // The program's own modal question waits until it is answered, and a field it asks for has
    // the keyboard from the start, so the answer can be typed at once.
    if (m_activating) {
        for (QQuickItem* item : m_window->contentItem()->findChildren<QQuickItem*>())
            if (item->inherits("QQuickTextInput")) {
                item->forceActiveFocus();
                break;
            }
        return;
    }
    // Answered on the next turn: the answer can end the panel, and with it this timer, which
    // must not be destroyed from inside its own call.
    m_timeLimit = std::make_unique<BootClock::Timer>(ShowUI::timeout(m_request), [this, weak] {
        QMetaObject::invokeMethod(
            this,
            [weak] {
                if (const std::shared_ptr<QuestionPanel> panel = weak.lock())
                    panel->answer(QStringLiteral("timeout"), std::nullopt);
            },
            Qt::QueuedConnection);
    });
}

void QuestionPanel::redraw()
{
    m_redraw.done();
    if (!m_host)
        return;
    const std::weak_ptr<QuestionPanel> weak = weak_from_this();
    ShowUIView content{
        ShowUI::title(m_request),
        ShowUI::card(m_request),
        m_roots,
        m_askedBy,
        QLocale(),
        TimeZones::system(),
        QDateTime::currentDateTime(),
        [weak](const QString& button) {
            if (const std::shared_ptr<QuestionPanel> panel = weak.lock())
                panel->submit(button);
        },
        [weak](const QString& root, const QStringList& path, const JSONValue& value) {
            const std::shared_ptr<QuestionPanel> panel = weak.lock();
            if (!panel)
                return;
            ShowUI::write(panel->m_roots, root, path, value);
            // Drawn again on the next turn: the write comes from inside a field's own handler.
            panel->m_redraw.ask();
        },
        [weak] {
            if (const std::shared_ptr<QuestionPanel> panel = weak.lock())
                panel->close();
        },
        m_width.value_or(ShowUI::panelWidth),
    };
    const view::Color edge = view::Color::separator();
    m_host->setView(content.body().overlay(view::rectangle().strokeBorder(edge, 1)));
}

void QuestionPanel::submit(const QString& button)
{
    answer(QStringLiteral("submitted"), button);
}

void QuestionPanel::close()
{
    if (m_window)
        m_window->close();
    else
        answer(QStringLiteral("cancelled"), std::nullopt);
}

void QuestionPanel::answer(const QString& status, const std::optional<QString>& button)
{
    if (!m_waiting)
        return; // the first answer won
    m_waiting = false;
    const std::shared_ptr<QuestionPanel> self = shared_from_this();
    Q_EMIT answered(ShowUI::result(status, button, ShowUI::values(m_roots)));
    if (m_window)
        m_window->close();
}

void QuestionPanel::windowClosing()
{
    const std::shared_ptr<QuestionPanel> self = shared_from_this();
    answer(QStringLiteral("cancelled"), std::nullopt);
    std::vector<std::shared_ptr<QuestionPanel>>& list = panels();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    m_host = nullptr; // goes with the window
    // Not deleted here: the window is still delivering the event that closes it.
    if (m_window)
        m_window.release()->deleteLater();
    openChangeHook()(!list.empty());
}

} // namespace merrowby
