#pragma once

// Where the device is, for the location step (`RuntimeServices::location`): one fix from
// QtPositioning's default source (GeoClue on a desktop), or from the one a caller makes (such as
// the NMEA plug-in reading a log). One `LocationRequest` per step, ended by a fix, a failure, the
// run being stopped (its token) or the time limit (`Location::fixSeconds`, 20 s), which holds
// whatever the source does meanwhile. No source: the sentence at once.

#include "core/services/PersonalDataService.h"
#include "core/services/Reminders.h"

#include <QObject>

#include <functional>
#include <optional>

class QGeoPositionInfo;
class QGeoPositionInfoSource;

namespace merrowby {

// One request: from the source's start to a fix, a failure or the time limit, finished once.
class LocationRequest : public QObject {
    Q_OBJECT

public:
    // Takes the source over; starts it with the limit's timer.
    LocationRequest(QGeoPositionInfoSource* source, bool city, int limitMs);
    ~LocationRequest() override;

    bool done() const { return m_done; }
    // After done(): the fix, or else the failure's sentence.
    const std::optional<Location::Fix>& fix() const { return m_fix; }
    const QString& failure() const { return m_failure; }

    // The newest reading of the list with a valid horizontal accuracy; none when no reading has one.
    static std::optional<Location::Fix> newestValid(const QList<QGeoPositionInfo>& readings);

    // Ends the request without a fix and marks it stopped; nothing once it has finished.
    void stop();
    bool stopped() const { return m_stopped; }

Q_SIGNALS:
    void finished();

private:
    void finish(std::optional<Location::Fix> fix, QString failure);

    QGeoPositionInfoSource* m_source;
    bool m_done = false;
    bool m_stopped = false;
    std::optional<Location::Fix> m_fix;
    QString m_failure;
};

class DesktopLocation : public PersonalDataService {
public:
    // Makes the position source of one request; none when the device has none.
    using SourceFactory = std::function<QGeoPositionInfoSource*()>;

    // Without a factory, QtPositioning's default source.
    explicit DesktopLocation(SourceFactory factory = {}, int limitMs = Location::fixSeconds * 1000);

    QCoro::Task<JSONValue> locate(QString accuracy, CancelToken cancel = {}) override;

private:
    SourceFactory m_factory;
    int m_limitMs;
};

} // namespace merrowby
