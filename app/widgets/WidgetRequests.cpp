#include "app/widgets/WidgetRequests.h"

#include "app/library/Library.h"
#include "app/library/LibraryGrants.h"
#include "app/runtime/RunningActions.h"
#include "app/runtime/RunningApp.h"
#include "app/runtime/RunningEnvironment.h"
#include "app/widgets/WidgetFeed.h"
#include "core/actions/ActionRunner.h"
#include "core/grants/EventLog.h"
#include "core/platform/Platforms.h"
#include "core/surfaces/WidgetSnapshots.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

QString clickKey(const WidgetActions::Request& request)
{
    return request.app + u'/' + request.action;
}

// Follows a click's run to its end, then answers the widget: the reload when it has stopped
// waiting and the run changed its card, and the done mark in any case.
QCoro::Task<void> answerAfterRun(QPointer<WidgetFeed> feed, std::optional<QCoro::Task<void>> run,
                                 WidgetActions::Request request, QString folder)
{
    if (run) {
        try {
            co_await std::move(*run);
        } catch (...) {
            // The run reports its own failure on the card; the widget still gets its mark.
        }
    }
    if (feed) {
        const QString key = clickKey(request);
        feed->clicked().remove(key);
        if (feed->clickedChanged().remove(key) && WidgetActions::stoppedWaiting(request, QDateTime::currentDateTime()))
            feed->reloadTimelines(WidgetRequests::clickSpacing);
    }
    WidgetActions::markDone(request.id, folder);
}

} // namespace

WidgetRequests::WidgetRequests(WidgetFeed& feed, QString folder, QObject* parent)
    : QObject(parent),
      openLink([](const QUrl& link) { QDesktopServices::openUrl(link); }),
      m_feed(feed),
      m_folder(std::move(folder))
{}

void WidgetRequests::observe()
{
    if (m_observing)
        return;
    m_observing = true;
    QDBusConnection::sessionBus().connect(QString(), QString(WidgetSnapshots::signalPath),
                                          QString(WidgetSnapshots::signalInterface),
                                          QString(WidgetActions::noticeSignal), this, SLOT(noticed(QString)));
    // Clicks made while the program was away are answered, never run: nobody is waiting to see
    // what they would do now.
    for (const WidgetActions::Request& request : WidgetActions::take(m_folder, QDateTime::currentDateTime()))
        WidgetActions::markDone(request.id, m_folder);
}

void WidgetRequests::noticed(const QString& name)
{
    if (name == WidgetActions::notice)
        run();
}

void WidgetRequests::run()
{
    Library* library = m_feed.library();
    if (!library)
        return;
    // Right after a start no app is offered before its grants are verified: the clicks wait
    // for them (the widget waits for its answer meanwhile) and are then checked as usual.
    if (library->grants().waitsForKeyring()) {
        (void)runOnceVerified(QPointer<WidgetRequests>(this), QPointer<Library>(library));
        return;
    }
    for (const WidgetActions::Request& request : WidgetActions::take(m_folder, QDateTime::currentDateTime()))
        handle(request);
}

QCoro::Task<void> WidgetRequests::runOnceVerified(QPointer<WidgetRequests> self, QPointer<Library> library)
{
    const bool verified = co_await LibraryGrants::verified(library);
    if (!self || !library)
        co_return;
    if (verified) {
        self->run();
        co_return;
    }
    // Still unverified: the clicks are answered as they stand, no app offered.
    for (const WidgetActions::Request& request : WidgetActions::take(self->m_folder, QDateTime::currentDateTime()))
        self->handle(request);
}

void WidgetRequests::handle(const WidgetActions::Request& request)
{
    Library& library = *m_feed.library();
    RunningApp* app = library.app(request.app);
    if (!app) {
        WidgetActions::markDone(request.id, m_folder);
        return;
    }
    const std::vector<RunningApp*> offered = WidgetFeed::offeredApps(library);
    if (std::find(offered.begin(), offered.end(), app) == offered.end()) {
        logClick(*app, request, cardNotOffered);
        WidgetActions::markDone(request.id, m_folder);
        return;
    }
    // The widget may have drawn an older card: it gets the current one in any case.
    if (!m_feed.folder().isEmpty()) {
        m_feed.pending().remove(app->id());
        if (m_feed.writeSnapshot(*app) && WidgetActions::stoppedWaiting(request, QDateTime::currentDateTime()))
            m_feed.reloadTimelines(clickSpacing);
    }

    const JSONValue& document = app->document();
    const QMap<QString, QString> unavailable = Platforms::macUnavailableActions(document);
    if (unavailable.contains(request.action)) {
        logClick(*app, request, notShown);
        WidgetActions::markDone(request.id, m_folder);
        return;
    }
    // The arguments come from the card as it is now, never from the widget.
    const QDateTime now = QDateTime::currentDateTime();
    const std::optional<WidgetSnapshot> snapshot =
        WidgetSnapshots::make(document, app->state().values(), app->setup().settings(), app->sources().meta(),
                              unavailable, Platforms::current(), now);
    const std::optional<JSONObject> args =
        snapshot ? WidgetActions::args(request, *snapshot, now) : std::optional<JSONObject>();
    if (!args) {
        logClick(*app, request, notShown);
        WidgetActions::markDone(request.id, m_folder);
        return;
    }

    // A text confirmation is answered on the card, not from a widget; a device-owner check the
    // run asks for itself.
    const JSONValue* confirm = document[QStringLiteral("actions")][request.action].member(QStringLiteral("confirm"));
    if (!ActionConfirm::biometric(confirm) && ActionConfirm::text(confirm)) {
        logClick(*app, request, openedToConfirm);
        WidgetActions::markDone(request.id, m_folder);
        if (const std::optional<QUrl> link = WidgetSnapshots::link(app->id()); link && openLink)
            openLink(*link);
        return;
    }

    m_feed.clicked().insert(clickKey(request));
    std::optional<QCoro::Task<void>> run = app->actions().startRun(request.action, *args);
    logClick(*app, request, run ? started : notRun);
    answerAfterRun(QPointer<WidgetFeed>(&m_feed), std::move(run), request, m_folder);
}

void WidgetRequests::logClick(RunningApp& app, const WidgetActions::Request& request, const QString& result)
{
    const QDateTime now = QDateTime::currentDateTime();
    // A clock that differs between the processes can put the click after now.
    const double waited = std::max(0.0, double(now.toMSecsSinceEpoch()) / 1000.0 - request.at);
    const JSONValue data{{QStringLiteral("result"), result}, {QStringLiteral("waited_ms"), std::round(waited * 1000)}};
    app.environment().eventLog().append(QStringLiteral("widget.click"), app.id(), request.action, data,
                                        QStringLiteral("widget"), now.toUTC());
}

} // namespace merrowby
