#pragma once

// An in-memory site of the end-to-end paths for the flows' tests: the roster (version and blob,
// 409 on a stale write), the pairing exchanges (404 for one never opened), the profile each
// device reads, the epoch keys wrapped for each device (the first rotation to a number wins,
// the second gets 409 "epoch_changed"), the account's reset, and a queue of answers that
// replace the next calls' (to play 409, 500 or a dropped connection). Several devices share one
// site, each through its own caller.

#include "core/async/BootClock.h"
#include "core/async/Cancellation.h"
#include "tests/core/messaging/FakeSite.h"

#include <QHash>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

namespace merrowby {

class MemorySite {
public:
    struct Exchange {
        QString request;
        QString reply;
        QString fromID;
    };
    struct Call {
        QString device;
        QString path;
        QString method;
        std::optional<JSONValue> body;
    };
    // Answers a matching call in place of the site once, or throws for it once; none lets it
    // through.
    using Override = std::function<std::optional<E2ESync::SiteAnswer>(const Call&)>;

    std::int64_t rosterVersion = 0;
    QString rosterBlob;
    QHash<QString, Exchange> exchanges;
    // The profile answer each device id gets from devices/me.
    QHash<QString, JSONValue> profiles;
    // The wraps ({"epoch", "wrapped"}) left for each device id, and the newest epoch taken.
    QHash<QString, JSONArray> wraps;
    std::int64_t epoch = 0;
    bool reset = false;
    QList<Call> calls;
    QList<Override> overrides;

    E2ESync::SiteCaller caller(const QString& device)
    {
        return [this, device](QString path, QString method,
                              std::optional<JSONValue> body) -> QCoro::Task<E2ESync::SiteAnswer> {
            const Call call{device, path, method, body};
            calls.append(call);
            std::optional<E2ESync::SiteAnswer> replaced;
            for (qsizetype i = 0; i < overrides.size() && !replaced; ++i) {
                // One that throws (a dropped connection) is used up as well.
                try {
                    replaced = overrides[i](call);
                } catch (...) {
                    overrides.removeAt(i);
                    throw;
                }
                if (replaced)
                    overrides.removeAt(i);
            }
            co_return replaced ? *replaced : serve(call);
        };
    }

    // "device METHOD path", in order.
    QStringList trace(const std::optional<QString>& device = std::nullopt) const
    {
        QStringList out;
        for (const Call& call : calls)
            if (!device || call.device == *device)
                out.append(call.method + u' ' + call.path);
        return out;
    }

    // Answers the next call of the method and path with this status.
    void answerNext(const QString& method, const QString& path, int status, const char* json = nullptr)
    {
        const E2ESync::SiteAnswer replaced = answer(status, json);
        overrides.append([=](const Call& call) -> std::optional<E2ESync::SiteAnswer> {
            if (call.method == method && call.path == path)
                return replaced;
            return std::nullopt;
        });
    }

private:
    E2ESync::SiteAnswer serve(const Call& call)
    {
        const QString prefix = QStringLiteral("devices/e2e/pairings/");
        const JSONValue body = call.body.value_or(JSONValue());
        if (call.path == u"devices/me")
            return {profiles.contains(call.device) ? 200 : 404, profiles.value(call.device)};
        if (call.path == u"devices/e2e/roster" && call.method == u"GET")
            return {200, JSONValue{{QStringLiteral("version"), JSONValue(static_cast<long long>(rosterVersion))},
                                   {QStringLiteral("blob"), rosterBlob}}};
        if (call.path == u"devices/e2e/roster" && call.method == u"PUT") {
            if (body["version"].intValue() != rosterVersion + 1)
                return answer(409, R"({"message":"The roster changed"})");
            rosterVersion = *body["version"].intValue();
            rosterBlob = body["blob"].stringValue().value_or(QString());
            return {200, JSONValue(JSONObject())};
        }
        if (call.path == u"devices/e2e/pairings" && call.method == u"POST") {
            exchanges.insert(body["pair_id"].stringValue().value_or(QString()), Exchange{});
            return {201, JSONValue(JSONObject())};
        }
        if (call.path.startsWith(prefix)) {
            QString rest = call.path.mid(prefix.size());
            const qsizetype slash = rest.indexOf(u'/');
            const QString id = slash < 0 ? rest : rest.left(slash);
            const QString step = slash < 0 ? QString() : rest.mid(slash + 1);
            if (!exchanges.contains(id))
                return answer(404, R"({"message":"No such pairing"})");
            Exchange& exchange = exchanges[id];
            if (step.isEmpty() && call.method == u"GET") {
                JSONObject members;
                if (!exchange.request.isEmpty()) {
                    members.insert(QStringLiteral("request"), exchange.request);
                    members.insert(QStringLiteral("from_id"), exchange.fromID);
                }
                if (!exchange.reply.isEmpty())
                    members.insert(QStringLiteral("reply"), exchange.reply);
                return {200, JSONValue(std::move(members))};
            }
            if (step == u"request") {
                exchange.request = body["box"].stringValue().value_or(QString());
                exchange.fromID = call.device;
                return {200, JSONValue(JSONObject())};
            }
            if (step == u"reply") {
                exchange.reply = body["box"].stringValue().value_or(QString());
                return {200, JSONValue(JSONObject())};
            }
        }
        if (call.path == u"devices/e2e/paired") {
            if (body["first"].boolValue() == true)
                epoch = body["epoch"].intValue().value_or(0);
            return {200, JSONValue(JSONObject())};
        }
        if (call.path == u"devices/e2e/keys" && call.method == u"GET")
            return {200, JSONValue{{QStringLiteral("keys"), JSONValue(wraps.value(call.device))}}};
        if (call.path == u"devices/e2e/keys" && call.method == u"POST") {
            const std::int64_t number = body["epoch"].intValue().value_or(0);
            if (number <= epoch)
                return answer(409, R"({"code":"epoch_changed","message":"Another device made that key first"})");
            if (body["roster_version"].intValue() != rosterVersion + 1)
                return answer(409, R"({"message":"The roster changed"})");
            epoch = number;
            rosterVersion = rosterVersion + 1;
            rosterBlob = body["roster"].stringValue().value_or(QString());
            if (const JSONArray* posted = body["keys"].arrayValue()) {
                for (const JSONValue& entry : *posted)
                    wraps[entry["public_id"].stringValue().value_or(QString())].push_back(
                        JSONValue{{QStringLiteral("epoch"), JSONValue(static_cast<long long>(number))},
                                  {QStringLiteral("wrapped"), entry["wrapped"]}});
            }
            return {200, JSONValue(JSONObject())};
        }
        if (call.path == u"devices/e2e/reset" && call.method == u"POST") {
            reset = true;
            wraps.clear();
            epoch = 0;
            rosterVersion = 0;
            rosterBlob.clear();
            return {200, JSONValue(JSONObject())};
        }
        return answer(404, R"({"message":"Not found"})");
    }
};

// A wait that counts on a clock of its own: each wait moves it on by the seconds asked and
// yields to the event loop once, so two devices' flows take turns.
struct FakeTime {
    std::shared_ptr<double> seconds = std::make_shared<double>(1000);
    std::shared_ptr<int> waits = std::make_shared<int>(0);

    E2ESync::Wait wait() const
    {
        return [seconds = seconds, waits = waits](double asked) -> QCoro::Task<void> {
            *seconds += asked;
            ++*waits;
            co_await BootClock::sleep(0, CancelToken());
        };
    }
    E2ESync::Clock clock() const
    {
        return [seconds = seconds] { return *seconds; };
    }
};

} // namespace merrowby
