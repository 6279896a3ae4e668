#pragma once

// Alerts at the notch. Only a platform with a notch gives this service; a host without it holds
// none.

#include "core/json/JSONValue.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace merrowby {

// The short message an app's notch step shows at the top of the screen.
struct NotchAlert {
    QUuid id = QUuid::createUuid(); // each alert its own
    QString title;                  // at most maxTitle characters
    QString body;                   // at most maxBody characters, may be empty
    std::optional<QString> icon;    // a symbol name
    std::optional<QString> tone;    // one of the five tones
    double seconds = defaultSeconds;
    std::optional<QString> onClick; // the app's action to run on a click
    JSONObject args;

    static constexpr double defaultSeconds = 6;
    static constexpr double minSeconds = 2;
    static constexpr double maxSeconds = 30;
    static constexpr int maxTitle = 80;
    static constexpr int maxBody = 200;
    static constexpr int maxQueued = 5;
    // The members of a notch step's value that from() reads.
    static const QStringList& keys();
    // An icon as the notch takes one, from an alert or an app's compact view: a non-empty text
    // without a space; none otherwise.
    static std::optional<QString> symbolName(const JSONValue* value);

    // An alert with a fresh id and the values as given.
    static NotchAlert make(QString title, QString body, std::optional<QString> icon, std::optional<QString> tone,
                           double seconds, std::optional<QString> onClick, JSONObject args);
    // The alert of a notch step's resolved value; a value that is not an object is its title.
    static NotchAlert from(const JSONValue& value);

    struct Notification {
        QString title;
        QString body;
        friend bool operator==(const Notification&, const Notification&) = default;
    };
    // The system notification that stands in when no notch panel shows it.
    Notification notification(const QString& appName) const;

    friend bool operator==(const NotchAlert&, const NotchAlert&) = default;
};

class NotchService {
public:
    virtual ~NotchService() = default;

    virtual QCoro::Task<void> show(NotchAlert alert) = 0;
};
} // namespace merrowby
