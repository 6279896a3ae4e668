#include "core/messaging/RelayRecords.h"

#include "core/async/ActionErrors.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(RelayRecordsTest, SendTargetsAreDeviceIds)
{
    struct Case {
        std::optional<JSONValue> to;
        std::optional<QStringList> ids;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {JSONValue(), std::nullopt},
        {JSONValue(""), std::nullopt},
        {JSONValue("dev_7k2m9q"), QStringList{"dev_7k2m9q"}},
        {json(R"(["dev_7k2m9q", {"value": "dev_7k2m9q", "label": "Desk"}, null, "dev_abcdef"])"),
         QStringList{"dev_7k2m9q", "dev_abcdef"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to ? c.to->encoded().toStdString() : "missing");
        EXPECT_EQ(Relay::targets(c.to), c.ids);
    }

    JSONArray eleven;
    for (const char* id : {"dev_aaaaa2", "dev_aaaaa3", "dev_aaaaa4", "dev_aaaaa5", "dev_aaaaa6", "dev_aaaaa7",
                           "dev_aaaaa8", "dev_aaaaa9", "dev_aaaaab", "dev_aaaaac", "dev_aaaaad"})
        eleven.push_back(JSONValue(id));
    const QString long50 = QString(50, u'x');
    struct Failing {
        JSONValue to;
        QString message;
    };
    const Failing failing[] = {
        {json("[]"), "Pick at least one device to send to"},
        {json("[null]"), "Pick at least one device to send to"},
        {JSONValue(eleven), "send 'to' lists 11 devices; at most 10"},
        {json(R"(["dev_7k2m9q", "dev_1abcde"])"),
         "send 'to' has \"dev_1abcde\", which isn't a device id like dev_7k2m9q"},
        {json(R"([{"label": "x"}])"), "send 'to' has \"{\"label\":\"x\"}\", which isn't a device id like dev_7k2m9q"},
        {json("[12]"), "send 'to' has \"12\", which isn't a device id like dev_7k2m9q"},
        {JSONValue(long50), "send 'to' is \"" + QString(40, u'x') + "\", which isn't a device id like dev_7k2m9q"},
        {json(R"({"value": "dev_7k2m9q"})"),
         "send 'to' is \"{\"value\":\"dev_7k2m9q\"}\", which isn't a device id like dev_7k2m9q"},
        {JSONValue("DEV_7K2M9Q"), "send 'to' is \"DEV_7K2M9Q\", which isn't a device id like dev_7k2m9q"},
        {JSONValue(true), "send 'to' is \"true\", which isn't a device id like dev_7k2m9q"},
    };
    for (const Failing& c : failing) {
        SCOPED_TRACE(c.to.encoded().toStdString());
        try {
            Relay::targets(c.to);
            ADD_FAILURE() << "no failure";
        } catch (const ActionFailure& failure) {
            EXPECT_EQ(failure.message, c.message);
        }
    }
}

TEST(RelayRecordsTest, SendRecordsAreCompactSortedAndKeepNoKeptFileKeys)
{
    const JSONValue value =
        json(R"({"url": "a/b", "file": {"id": "f_abcdefghijklmnopqrst", "key": "secret", "name": "x"}})");
    EXPECT_EQ(Relay::sendBody("notes", "in", value, QStringLiteral("F1"), QStringLiteral("Hi"),
                              QStringLiteral("dev_7k2m9q"), QStringLiteral("timer"), 2),
              QByteArray(R"({"alert":"Hi","app_id":"notes","body":"{\"file\":{\"id\":\"f_abcdefghijklmnopqrst\",)"
                         R"(\"name\":\"x\"},\"url\":\"a/b\"}","file_id":"F1","from_app":"timer","hops":2,"inbox":"in",)"
                         R"("to":"dev_7k2m9q"})"));
    // Without a sending app there is neither from_app nor hops; an empty text counts as given.
    EXPECT_EQ(Relay::sendBody("notes", "in", JSONValue(1), std::nullopt, QString(), std::nullopt, std::nullopt, 3),
              QByteArray(R"({"alert":"","app_id":"notes","body":"1","inbox":"in"})"));
}

} // namespace
} // namespace merrowby
