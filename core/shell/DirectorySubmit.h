#pragma once

// Submitting apps to the service's public, hand-reviewed Directory, as pure functions: the texts
// the person reads before and after a submission, the JSON bodies the program sends, and how
// the service's replies read: each app's Directory status, the status a submission gets, and
// the submission requests agents made through the service.
//
// Every reader is total: an unreadable reply gives an empty map, an empty list or none, and a
// single entry that doesn't read is left out. Texts from the service are cut to their limits
// (counted in characters as a person sees them) rather than refused.

#include "core/json/JSONValue.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace merrowby {

namespace DirectorySubmit {

inline constexpr int maxStatusNote = 250;
inline constexpr int maxName = 120;
inline constexpr int maxFrom = 120;
inline constexpr int maxNote = 500;

// Where one app stands in the Directory.
struct Status {
    QString status; // "listed", "in_review", "not_accepted", or whatever else the service says
    std::optional<QString> url;
    std::optional<QString> note; // the reviewer's
    bool updateInReview = false; // a newer version of a listed app is in review

    // What the app's menu shows for it.
    QString label() const;
    friend bool operator==(const Status&, const Status&) = default;
};

// An agent's request, relayed by the service, to submit one of the person's apps.
struct Request {
    std::int64_t id = 0;
    QString appID;
    QString name;
    QString from; // the agent's name
    std::optional<QString> note;
    std::optional<std::int64_t> at; // when it was asked, as the service gives it

    // Names one asking of one request: the id, "@", and the asking time (0 without one).
    QString key() const;
    friend bool operator==(const Request&, const Request&) = default;
};

// A question's title and message.
struct Question {
    QString title;
    QString message;
    friend bool operator==(const Question&, const Question&) = default;
};

// The statuses of a reply's "directory" object, by app id.
QHash<QString, Status> statuses(const QByteArray& reply);
// The status in a submission's reply: its "directory" member, when that reads as one.
std::optional<Status> submitted(const JSONValue& reply);
// The submission body: the single-JSON bundle as text (bad UTF-8 replaced), the sender, and
// the note trimmed and cut to its limit, left out when nothing is left of it.
QByteArray body(const QByteArray& bundle, const std::optional<QString>& note, const QString& from);
// Asked before the person submits `name`; `domain` is the service's web domain, where it goes.
Question question(const QString& name, const QString& domain);
// The confirmation after a submission.
QString sent(const QString& name);

// The requests of a reply's "requests" array, in order.
std::vector<Request> requests(const QByteArray& reply);
// Asked for an agent's request.
Question question(const Request& request, const QString& domain);
// The answer to a request: {"answer": "submit"} or {"answer": "decline"}.
QByteArray answerBody(bool submit);

} // namespace DirectorySubmit
} // namespace merrowby
