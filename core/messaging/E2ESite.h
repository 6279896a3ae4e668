#pragma once

// How the end-to-end flows talk to the service's site: one closure, the site caller, that takes
// a path under the site's API base, a method and an optional JSON body and answers the HTTP
// status and the answer's JSON, every status as data. The flows take it as their first
// argument, so they run against any closure of the same shape; `checkStatus` turns the site's
// error answers into one sentence for the user and a machine word.
//
// The site's end-to-end paths, under the API base:
//   devices/me                              GET   the profile (E2ESync::me)
//   devices/e2e/keys                        GET   {"keys": [{"epoch", "wrapped"}]}
//   devices/e2e/keys                        POST  {"epoch", "keys": [{"public_id", "wrapped"}],
//                                                  "roster_version", "roster"}; 409 "epoch_changed"
//   devices/e2e/roster                      GET   {"version", "blob"}
//   devices/e2e/roster                      PUT   {"version", "blob"}; 409 when it moved on
//   devices/e2e/pairings                    POST  {"pair_id"}
//   devices/e2e/pairings/<pair id>          GET   {"request", "reply", "from_id"}; 404 when gone
//   devices/e2e/pairings/<pair id>/request  POST  {"box"}; 404 when gone
//   devices/e2e/pairings/<pair id>/reply    POST  {"box"}
//   devices/e2e/paired                      POST  {} or {"first": true, "epoch"}
//   devices/e2e/reset                       POST  {}

#include "core/json/JSONValue.h"
#include "core/messaging/E2ESync.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class HTTPSession;

namespace E2ESync {

// One answer of the site: its HTTP status (0 when it wasn't an HTTP answer) and its JSON (null
// when the bytes aren't JSON).
struct SiteAnswer {
    int status = 0;
    JSONValue json;
};

// The site caller: path (relative to the API base, no leading "/"), method ("GET", "POST",
// "PUT") and an optional body. Callable from any task; throws the transport's errors and the
// not-connected failure (and answer_too_long past the cap), never for a status.
using SiteCaller = std::function<QCoro::Task<SiteAnswer>(QString path, QString method, std::optional<JSONValue> body)>;

// What the flows that wait and keep keys are handed besides the caller. `Wait` sleeps for the
// seconds given and throws when its task is cancelled (the relay client's is BootClock::sleep
// with its cancel token); `Clock` reads the continuous clock in seconds (BootClock::now when
// none is given) and bounds every wait; `SaveKeys` stores this device's keys (in the keyring,
// E2ESync::save) and throws when it can't.
using Wait = std::function<QCoro::Task<void>(double seconds)>;
using Clock = std::function<double()>;
using SaveKeys = std::function<void(const Keys& keys)>;

// How long one site call may take, in seconds.
inline constexpr int siteTimeout = 20;
// The most of an answer that is read; a longer one fails the call with "The Merrowby site's
// answer was longer than 4 MB, so it wasn't read" ("answer_too_long").
inline constexpr qint64 siteAnswerLimit = 4 * 1024 * 1024;

// "This device isn't connected to the Merrowby site", no code.
Failure notConnected();

// The real caller over the session, for the site's API base and this device's token. Making it
// does no input or output. A call throws notConnected without a base or a token, or for a path
// that leaves the base's origin; a base that isn't https (except on the loopback, where the
// tests' fake site runs) is refused before anything is sent, so the token never travels in the
// clear. Redirects are followed only within the base's origin.
SiteCaller httpAPI(std::shared_ptr<HTTPSession> session, std::optional<QUrl> base, std::optional<QString> token);

// Passes a 2xx status; otherwise throws: 403 "not_paired" as Failure::notPaired, 401 as the
// unauthorized sentence ("unauthorized"), any other status with the site's "message" (or "The
// site said HTTP <status>") and its "code" when those are texts.
void checkStatus(int status, const JSONValue& json);
inline void checkStatus(const SiteAnswer& answer)
{
    checkStatus(answer.status, answer.json);
}

} // namespace E2ESync
} // namespace merrowby
