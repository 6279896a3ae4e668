/*
 * Sends an installed app's bundle to the person's other devices, by two routes that meet in
 * sendOffer. The menu route, offerToOtherDevices, refreshes the device names, asks, sends and
 * tells the outcome in an alert. The panel route, OtherDevicesRow, moves through steps and emits
 * changed() so that its owner can draw view() again. Both carry a consent flag, tied to the
 * question the person saw, into the send. An app or library may be deleted during a wait, so
 * guarded pointers are tested again after it.
 */
#include "app/windows/DeviceOffers.h"

#include "app/library/Library.h"
#include "app/library/LibrarySync.h"
#include "app/windows/QuestionPanel.h"
#include "app/windows/WindowContext.h"
#include "app/windows/WindowFocus.h"
#include "core/messaging/AppOffers.h"
#include "core/platform/DeviceSync.h"
#include "core/store/BundleFiles.h"

#include <QTimer>

namespace merrowby {

namespace {

// What a program without the relay client answers.
const QString notConnected = QStringLiteral("This computer isn't connected to the Merrowby site");
const QString noneSignedIn = QStringLiteral("None of your other devices is signed in");

std::function<void()> activating(const WindowContext& windows)
{
    return windows.beforePanelActivates ? windows.beforePanelActivates
                                        : std::function<void()>(&WindowFocus::countOwnActivation);
}

QString description(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->message;
    return QString::fromUtf8(error.what());
}

AppOffers::Texts question(const RunningApp& app, const DeviceOffersRelay& relay, const QStringList& others)
{
    return AppOffers::question(DeviceOffers::displayName(app), others, DeviceOffers::syncs(app),
                               relay.encrypted && relay.encrypted());
}

} // namespace

QString DeviceOffers::displayName(const RunningApp& app)
{
    return app.document()["name"].stringValue().value_or(app.id());
}

bool DeviceOffers::syncs(const RunningApp& app)
{
    return app.store().has_value() && DeviceSync::current()->offers(app.document());
}

QCoro::Task<void> DeviceOffers::notice(QString title, QString text, const WindowContext& windows)
{
    Appearance* appearance = windows.appearance;
    co_await QuestionPanel::ask(QuestionPanel::notice(title, text), QStringLiteral("Merrowby"), appearance, {},
                                activating(windows));
}

QCoro::Task<std::int64_t> DeviceOffers::sendOffer(RunningApp& app, Library& library, DeviceOffersRelay relay,
                                                  bool consented)
{
    // Id, name and bundle are taken before the first wait; after it `app` isn't touched again,
    // since it may have been replaced by then.
    const QString id = app.id();
    const QString name = displayName(app);
    const Result<Bundles::Files> contents =
        BundleFiles::exportContents(library.store(), id, QDateTime::currentDateTimeUtc());
    if (!contents)
        throw Bundles::Failure(contents.error());
    const Result<QByteArray> single = Bundles::json(*contents);
    if (!single)
        throw Bundles::Failure(single.error());
    if (!relay.offer)
        throw Bundles::Failure(notConnected);
    const QPointer<Library> lib(&library);
    const std::int64_t count = co_await relay.offer(id, name, *single);
    // With the library gone there is nowhere to log or to turn sync on, but the offer was made, so
    // its count still goes back.
    if (!lib)
        co_return count;
    lib->store().events().append(QStringLiteral("app.offered"), id, std::nullopt,
                                 JSONValue(static_cast<long long>(count)), QStringLiteral("user"));
    // A count of 0 changes nothing here, even with consent. Otherwise the app is looked up again
    // by id, and missing grants are treated like grants with sync off; where sync is already on,
    // setSync isn't called.
    if (count > 0 && consented) {
        RunningApp* current = lib->app(id);
        const std::optional<GrantRecord> grants = current ? current->approval().grants() : std::nullopt;
        if (current && syncs(*current) && (!grants || !grants->sync))
            co_await lib->sync().setSync(*current, true, true, false);
    }
    co_return count;
}

QCoro::Task<void> DeviceOffers::offerToOtherDevices(RunningApp& app, Library& library, DeviceOffersRelay relay,
                                                    const WindowContext& windows)
{
    const QPointer<RunningApp> held(&app);
    const QPointer<Library> lib(&library);
    if (relay.refreshOtherDevices)
        co_await relay.refreshOtherDevices();
    if (!held || !lib)
        co_return;
    const QStringList others = relay.otherDeviceNames ? relay.otherDeviceNames() : QStringList();
    if (others.isEmpty()) {
        co_await notice(
            noneSignedIn,
            // "other Mac" in the sentence as written for another system.
            QStringLiteral("Sign in to the Merrowby site on your iPhone or other computer first (Settings there)."),
            windows);
        co_return;
    }
    // What the person is told decides whether sync may turn on after the send.
    const bool consented = syncs(*held);
    // Built in the same turn as `consented`, with no wait between, so the question and the flag
    // rest on the same state of the app.
    const AppOffers::Texts asked = question(*held, relay, others);
    const QString name = displayName(*held);
    Appearance* appearance = windows.appearance;
    const JSONValue answer = co_await QuestionPanel::ask(
        QuestionPanel::confirmation(asked.title, asked.message,
                                    consented ? QStringLiteral("Add and Sync") : QStringLiteral("Add There")),
        QStringLiteral("Merrowby"), appearance, {}, activating(windows));
    // Read as soon as the answer is in and carried into the call put off to the next turn of the
    // event loop; read there, it could already include a later activation.
    const qint64 generation = WindowFocus::ownActivationCount();
    QTimer::singleShot(0, [generation] { WindowFocus::returnFocusToPreviousApp(generation); });
    if (answer["button"].stringValue() != QStringLiteral("confirm") || !held || !lib)
        co_return;

    std::optional<std::int64_t> count;
    // C++ allows no co_await inside a catch block, so the text is kept here and told afterwards.
    QString failure;
    try {
        count = co_await sendOffer(*held, *lib, relay, consented);
    } catch (const std::exception& error) {
        failure = description(error);
    }
    // `count` is empty only when sendOffer threw; 0 means the offer went through but reached no
    // device.
    if (!count)
        co_await notice(QStringLiteral("Couldn't send ") + name, failure, windows);
    else if (*count > 0)
        co_await notice(name + QStringLiteral(" is on its way"), QStringLiteral("It asks there before it's added."),
                        windows);
    else
        co_await notice(noneSignedIn, QStringLiteral("Sign in to the Merrowby site on them first."), windows);
}

OtherDevicesRow::OtherDevicesRow(RunningApp& app, Library& library, DeviceOffersRelay relay,
                                 const WindowContext& windows, QObject* parent)
    : QObject(parent),
      m_id(app.id()),
      m_app(&app),
      m_library(&library),
      m_relay(std::move(relay)),
      m_windows(windows)
{}

// Drawing also records consent: while the step is Ask, m_syncs follows the question just built,
// and later drawings leave it alone. A send() before any drawing therefore carries false.
ReadyView::OtherDevices OtherDevicesRow::view()
{
    ReadyView::OtherDevices row;
    row.step = m_step;
    // The library's current object comes first, because the one the row was made with may have
    // been replaced.
    RunningApp* app = m_library && m_library->app(m_id) ? m_library->app(m_id) : m_app.data();
    if (app) {
        const AppOffers::Texts asked =
            question(*app, m_relay, m_relay.otherDeviceNames ? m_relay.otherDeviceNames() : QStringList());
        row.title = asked.title;
        row.text = asked.message;
        row.syncs = DeviceOffers::syncs(*app);
    }
    if (m_step == Step::Sent || m_step == Step::Failed)
        row.text = m_text;
    // Asking or sending, the row shows the question the button answers.
    if (m_step == Step::Ask)
        m_syncs = row.syncs;
    const QPointer<OtherDevicesRow> self(this);
    row.send = [self] {
        if (self)
            self->send();
    };
    return row;
}

void OtherDevicesRow::send()
{
    // Presses while sending or after success are ignored; Ask and Failed go on, so a failed send
    // can be repeated with the same consent.
    if (m_step == Step::Sending || m_step == Step::Sent)
        return;
    // Set before the coroutine starts, so a press during the send meets the test above. The task's
    // handle is dropped: QCoro starts a task at once and lets it finish without one.
    m_step = Step::Sending;
    Q_EMIT changed();
    (void)sending(m_syncs);
}

QCoro::Task<void> OtherDevicesRow::sending(bool consented)
{
    const QPointer<OtherDevicesRow> self(this);
    RunningApp* app = m_library && m_library->app(m_id) ? m_library->app(m_id) : m_app.data();
    const QString name = app ? DeviceOffers::displayName(*app) : m_id;
    // Refers to the context itself, not to the member, so the alert at the end can still use it
    // after the row is deleted.
    const WindowContext& windows = m_windows;
    std::optional<std::int64_t> count;
    QString failure = notConnected;
    if (app && m_library) {
        try {
            count = co_await DeviceOffers::sendOffer(*app, *m_library, m_relay, consented);
        } catch (const std::exception& error) {
            failure = description(error);
        }
    }
    if (self) {
        if (count) {
            m_step = Step::Sent;
            m_text = *count > 0 ? QStringLiteral("Sent. It asks there before it's added.")
                                : QStringLiteral("None of your other devices is signed in to the site now.");
        } else {
            m_step = Step::Failed;
            m_text = QStringLiteral("It wasn't sent. Try again, or later from its ⋯ menu.");
        }
        Q_EMIT changed();
    }
    // Closing the panel meanwhile doesn't stop the send; its failure is still told.
    if (!count)
        co_await DeviceOffers::notice(QStringLiteral("Couldn't send ") + name, failure, windows);
}

} // namespace merrowby
