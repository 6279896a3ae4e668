/*
 * Runs one position request to a single ending and turns that into JSON or an exception. `locate`
 * makes a source, hands it to a `LocationRequest` and waits for `finished`. A usable reading, a
 * fatal error, the timer and a cancelled token all lead to `finish`, whose first call settles the
 * result and whose later calls do nothing. `locate` then reads the outcome from the request:
 * stopped first, then a missing fix.
 */
#include "app/capture/DesktopLocation.h"

#include "core/async/ActionErrors.h"

#include <QCoroSignal>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace merrowby {

namespace {

// -1 stands for a figure the source didn't give, or gave as NaN or infinity, so callers need only
// test for a negative.
double attribute(const QGeoPositionInfo& reading, QGeoPositionInfo::Attribute which)
{
    if (!reading.hasAttribute(which))
        return -1;
    const double value = reading.attribute(which);
    return std::isfinite(value) ? value : -1;
}

// A receiver's figures come as dilutions of precision; a typical receiver's range error
// turns them into metres when the source wasn't told its own.
constexpr double receiverRangeError = 5.1;

} // namespace

LocationRequest::LocationRequest(QGeoPositionInfoSource* source, bool city, int limitMs) : m_source(source)
{
    m_source->setParent(this);
    // Without a range error an NMEA source can't turn its dilutions into metres, and `newestValid`
    // passes over readings that have no horizontal accuracy, so the request could run to its
    // limit. A value already set is kept.
    if (auto* nmea = qobject_cast<QNmeaPositionInfoSource*>(m_source);
        nmea && !std::isfinite(nmea->userEquivalentRangeError()))
        nmea->setUserEquivalentRangeError(receiverRangeError);
    m_source->setPreferredPositioningMethods(city ? QGeoPositionInfoSource::NonSatellitePositioningMethods
                                                  : QGeoPositionInfoSource::AllPositioningMethods);
    connect(m_source, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo& reading) {
        if (const std::optional<Location::Fix> fix = newestValid({reading}))
            finish(fix, QString());
    });
    connect(m_source, &QGeoPositionInfoSource::errorOccurred, this, [this](QGeoPositionInfoSource::Error error) {
        if (error == QGeoPositionInfoSource::AccessError)
            finish(std::nullopt, QStringLiteral("Merrowby isn't allowed to see where this device is"));
        else if (error == QGeoPositionInfoSource::ClosedError)
            finish(std::nullopt, Location::failedText(QStringLiteral("the location service stopped")));
        // An update that timed out leaves the request's own limit to end it.
    });
    // The limit holds whatever the source does, a question it puts to the person included.
    QTimer::singleShot(limitMs, this, [this] { finish(std::nullopt, Location::timeoutText()); });
    // Started last, with the connections in place, so an answer given during this very call is
    // still heard.
    m_source->startUpdates();
}

LocationRequest::~LocationRequest() = default;

std::optional<Location::Fix> LocationRequest::newestValid(const QList<QGeoPositionInfo>& readings)
{
    for (auto reading = readings.rbegin(); reading != readings.rend(); ++reading) {
        const double horizontal = attribute(*reading, QGeoPositionInfo::HorizontalAccuracy);
        if (!reading->isValid() || horizontal < 0)
            continue;
        const QGeoCoordinate place = reading->coordinate();
        // A coordinate without height has a NaN altitude. It is given as altitude 0 with vertical
        // -1, even if the source named a vertical accuracy, so the -1 tells it from a measured
        // height of 0.
        const double altitude = place.altitude();
        double vertical = attribute(*reading, QGeoPositionInfo::VerticalAccuracy);
        if (!std::isfinite(altitude))
            vertical = -1;
        return Location::Fix{.lat = place.latitude(),
                             .lng = place.longitude(),
                             .horizontal = horizontal,
                             .vertical = vertical,
                             .altitude = std::isfinite(altitude) ? altitude : 0,
                             .at = double(reading->timestamp().toMSecsSinceEpoch()) / 1000};
    }
    return std::nullopt;
}

void LocationRequest::stop()
{
    if (m_done)
        return;
    // Set before `finish`, whose signal can resume the waiting `locate` at once, and that looks at
    // `stopped()` first.
    m_stopped = true;
    finish(std::nullopt, QString());
}

void LocationRequest::finish(std::optional<Location::Fix> fix, QString failure)
{
    if (m_done)
        return;
    // The fields are settled before the signal goes out, since whoever wakes reads them, and the
    // source is disconnected so that a late reading has nowhere to go.
    m_done = true;
    m_fix = std::move(fix);
    m_failure = std::move(failure);
    m_source->stopUpdates();
    m_source->disconnect(this);
    Q_EMIT finished();
}

DesktopLocation::DesktopLocation(SourceFactory factory, int limitMs) : m_factory(std::move(factory)), m_limitMs(limitMs)
{
    if (!m_factory)
        m_factory = [] { return QGeoPositionInfoSource::createDefaultSource(nullptr); };
}

QCoro::Task<JSONValue> DesktopLocation::locate(QString accuracy, CancelToken cancel)
{
    cancel.throwIfCancelled();
    QGeoPositionInfoSource* source = m_factory();
    if (!source)
        throw ActionFailure(Location::failedText(QStringLiteral("this computer has no location service")));
    const auto request = std::make_unique<LocationRequest>(source, accuracy == QLatin1String("city"), m_limitMs);
    // The token may fire on another thread: the request is stopped on its own.
    const CancelToken::Registration stopping = cancel.onCancel([request = QPointer(request.get())] {
        if (request)
            QMetaObject::invokeMethod(request, &LocationRequest::stop, Qt::AutoConnection);
    });
    // The request may have ended already, in its constructor or through a token that has fired.
    // Its signal would then be past, and waiting for it would never resume.
    if (!request->done())
        co_await qCoro(request.get(), &LocationRequest::finished);
    if (request->stopped())
        throw TaskCancelled();
    if (!request->fix())
        throw ActionFailure(request->failure());
    co_return Location::describe(*request->fix(), accuracy);
}

} // namespace merrowby
