#include "widgets/buttons/CardButtons.h"

#include "core/async/BootClock.h"
#include "core/network/Secrets.h"
#include "core/surfaces/WidgetActions.h"
#include "core/surfaces/WidgetSnapshots.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QUuid>

namespace merrowby::widgets {

Q_LOGGING_CATEGORY(buttonsLog, "com.merrowby.mac.widgets.buttons")

ButtonClick ButtonClick::make(const QString& app, const QString& action, const JSONObject& args)
{
    // A value that doesn't read back (a number that isn't finite) can't be sent as it is.
    const JSONValue values(args);
    const QString text = values.readBack() ? QString::fromUtf8(values.encoded()) : QStringLiteral("{}");
    return ButtonClick{app, action, text};
}

ClickRoute ClickRoute::system()
{
    return ClickRoute{WidgetActions::folder(QString(Secrets::widgetGroup)), &postNotice};
}

void postNotice()
{
    QDBusMessage notice =
        QDBusMessage::createSignal(QString(WidgetSnapshots::signalPath), QString(WidgetSnapshots::signalInterface),
                                   QString(WidgetActions::noticeSignal));
    notice << QString(WidgetActions::notice);
    QDBusConnection::sessionBus().send(notice);
}

QCoro::Task<ClickEnd> perform(ButtonClick click, ClickRoute route, CancelToken cancel)
{
    if (!route.folder) {
        qCCritical(buttonsLog, "No App Group folder: the click is dropped");
        co_return ClickEnd{ClickEnd::Kind::NoFolder, {}, 0};
    }
    const QString folder = *route.folder;
    // Before anything else can fail: the widget's refresh plan asks for it.
    WidgetActions::noteClick(click.app, folder);

    const std::optional<JSONValue> decoded = JSONValue::parse(click.args.toUtf8());
    const JSONObject args = decoded && decoded->objectValue() ? *decoded->objectValue() : JSONObject();
    const WidgetActions::Request request(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), click.app,
                                         click.action, args, QDateTime::currentDateTime());
    if (const Result<void> posted = WidgetActions::post(request, folder); !posted) {
        qCCritical(buttonsLog, "Couldn't leave the click for Merrowby: %s", qUtf8Printable(posted.error()));
        co_return ClickEnd{ClickEnd::Kind::NotLeft, request.id, 0};
    }
    if (route.notify)
        route.notify();

    // A deadline on a monotonic clock: a wall clock set back while waiting would keep the widget
    // waiting far past its few seconds, one set forward would cut the wait short.
    const std::function<double()> now = route.clock ? route.clock : std::function<double()>(&BootClock::now);
    const double start = now();
    const double limit = double(std::chrono::milliseconds(WidgetActions::wait).count()) / 1000.0;
    const double pause = double(WidgetActions::pollEvery.count()) / 1000.0;
    bool done = false;
    while (now() - start < limit && !cancel.isCancelled()) {
        if (WidgetActions::takeDone(request.id, folder)) {
            done = true;
            break;
        }
        try {
            co_await BootClock::sleep(pause, cancel);
        } catch (const TaskCancelled&) {
            // The loop's test ends the wait.
        }
    }
    const auto waited = static_cast<qint64>((now() - start) * 1000.0);
    qCInfo(buttonsLog, "Click %s on %s: %s after %lld ms", qUtf8Printable(request.id), qUtf8Printable(click.action),
           done ? "done" : "no answer", static_cast<long long>(waited));
    co_return ClickEnd{done ? ClickEnd::Kind::Done : ClickEnd::Kind::NoAnswer, request.id, waited};
}

namespace {

QCoro::Task<void> clickThenEnd(ButtonClick click, ClickRoute route, std::function<void()> ended)
{
    co_await perform(std::move(click), std::move(route));
    if (ended)
        ended();
}

} // namespace

std::function<view::View(const QString&, const JSONObject&, const view::View&)>
buttonBuilder(const QString& app, std::function<ClickRoute()> route, std::function<void()> ended)
{
    return [app, route, ended](const QString& action, const JSONObject& args, const view::View& label) {
        const ButtonClick click = ButtonClick::make(app, action, args);
        // Each click waits on its own; the renderer keeps no hold on it.
        return view::button(label, [click, route, ended] { clickThenEnd(click, route(), ended); });
    };
}

} // namespace merrowby::widgets
