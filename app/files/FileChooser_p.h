#pragma once

// What the file chooser listens with for the portal's answer.

#include <QObject>
#include <QVariantMap>

#include <optional>
#include <utility>

namespace merrowby {

// Hears the portal's answer to one request, which may come before the chooser awaits it.
class PortalAnswer : public QObject {
    Q_OBJECT
public:
    std::optional<std::pair<uint, QVariantMap>> value;
public Q_SLOTS:
    void response(uint code, const QVariantMap& results)
    {
        if (value)
            return;
        value.emplace(code, results);
        Q_EMIT answered();
    }
Q_SIGNALS:
    void answered();
};

} // namespace merrowby
