#pragma once

// The activity log of all apps: one JSON-lines file a day, named by the local day of each
// record. Appending never fails visibly and takes no lock: each line goes out in one write on a
// descriptor opened for appending, so lines from several threads or processes stay whole.

#include "core/json/JSONValue.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

struct EventLog {
    // The folder that holds the day files; created on the first append.
    QString directory;

    explicit EventLog(QString directory) : directory(std::move(directory)) {}

    // Builds the record of an event at `now`, appends it as one line to the day file of `now`
    // and returns it. `type` is a dotted lower-case event name; `app`, `name` and `via` are
    // written as null when absent; `data` is stored as given.
    JSONValue append(const QString& type, const std::optional<QString>& app, const std::optional<QString>& name,
                     const JSONValue& data, const std::optional<QString>& via, const QDateTime& now) const;
    // The same at the current moment: what every caller without a clock of its own writes.
    JSONValue append(const QString& type, const std::optional<QString>& app, const std::optional<QString>& name,
                     const JSONValue& data, const std::optional<QString>& via) const;

    // The records of the day file of `day`, in file order. A missing, unreadable or non-UTF-8
    // file is an empty day; lines that are not JSON are skipped.
    std::vector<JSONValue> read(const QDateTime& day) const;

    // The day file of a moment: "yyyy-MM-dd.jsonl" of its day in the local time zone.
    QString dayFile(const QDateTime& moment) const;

    // Upper bound (exclusive) of the random part of a record id: 36^6.
    static constexpr quint32 idRandomRange = 2176782336u;
};
} // namespace merrowby
