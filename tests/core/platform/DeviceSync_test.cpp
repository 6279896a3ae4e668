/*
 * Checks which inboxes sendsTo finds in a document, nested steps included.
 */
#include "core/platform/DeviceSync.h"
#include "tests/core/TestJson.h"

#include <gtest/gtest.h>

namespace merrowby {

namespace {

using TestJson::json;

TEST(DeviceSyncTest, OwnInboxesSentTo)
{
    const JSONValue document = json(R"({"actions": {
        "b": {"steps": [{"send": {"zeta": 1, "alpha": 2}}, {"send": {"log": 1}, "app": "other-app"}]},
        "a": {"steps": [{"if": "$x", "app": "x", "else": [{"send": {"alpha": 1}}]}]},
        "c": {"steps": "none"}, "d": 4}})");
    // The send to log names an app, so it is left out. An app on the enclosing if changes nothing,
    // and alpha, sent twice, is listed once.
    EXPECT_EQ(DeviceSync().sendsTo(document), (QStringList{"alpha", "zeta"}));
    EXPECT_TRUE(DeviceSync().sendsTo(json("{}")).isEmpty());
    EXPECT_TRUE(DeviceSync().sendsTo(json("[]")).isEmpty());
}

} // namespace
} // namespace merrowby
