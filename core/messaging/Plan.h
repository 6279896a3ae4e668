#pragma once

// The service account's plan, as the site reports it in the device's profile, and the two lines
// the settings show of it.

#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace merrowby {

struct Plan {
    QString key;
    QString name;
    bool lifetime = false;
    std::optional<QDateTime> endsAt;
    bool beta = false;
    bool relay = false;         // the relay, and with it kept card files at the site
    std::int64_t keptBytes = 0; // kept card files stored at the site
    std::optional<std::int64_t> keptLimit;

    // The profile's "plan" member; none unless its "key" and "name" are texts. A limit too
    // large for 64 bits reads as the largest value.
    static std::optional<Plan> parse(const JSONValue& profile);

    // "Card files: <used>[ of <limit>] in Merrowby cloud"; none without the relay.
    std::optional<QString> keptLine(const QLocale& locale = QLocale()) const;
    // The name, ", free during the beta" or ", until <date>" after it.
    QString line(const QLocale& locale, const QTimeZone& timeZone) const;

    friend bool operator==(const Plan&, const Plan&) = default;
};

} // namespace merrowby
