/*
 * Runs AwakeRequest::from over a table of JSON arguments, each of which gives the expected request
 * or throws an ActionFailure with exactly the expected message.
 */
#include "core/async/ActionErrors.h"
#include "core/services/AwakeService.h"

#include <gtest/gtest.h>

namespace merrowby {

TEST(AwakeRequest, ReadsTheKeepAwakeArgument)
{
    const QString takes = "awake.start takes {} or { \"display\": true, \"minutes\": 60 }";
    const QString minutes = "awake.start's minutes is a number from 1 to 1440";
    const QString display = "awake.start's display is true or false";
    struct Case {
        const char* json;
        // None means the argument must be refused, while AwakeRequest{} is an accepted request
        // with its default values.
        std::optional<AwakeRequest> request;
        QString message;
    };
    // A null counts as not given, both as the whole argument and as minutes. The text "90" is read
    // as a number but " 90" is not, and 0 and 1441 lie just outside the accepted 1 to 1440.
    const std::vector<Case> cases{
        {"null", AwakeRequest{}, {}},
        {"{}", AwakeRequest{}, {}},
        {R"({"minutes": "90"})", AwakeRequest{false, 90}, {}},
        {R"({"display": true, "minutes": 1440})", AwakeRequest{true, 1440}, {}},
        {R"({"display": false, "minutes": null})", AwakeRequest{}, {}},
        {R"({"minutes": 0})", std::nullopt, minutes},
        {R"({"minutes": 1441})", std::nullopt, minutes},
        {R"({"minutes": " 90"})", std::nullopt, minutes},
        {R"({"minutes": "soon"})", std::nullopt, minutes},
        {R"({"minutes": true})", std::nullopt, minutes},
        {R"({"display": "yes"})", std::nullopt, display},
        {R"("all night")", std::nullopt, takes},
        {"[]", std::nullopt, takes},
        {"5", std::nullopt, takes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const JSONValue value = *JSONValue::parse(QByteArray(c.json));
        if (c.request) {
            EXPECT_EQ(AwakeRequest::from(value), *c.request);
            continue;
        }
        try {
            AwakeRequest::from(value);
            // Reached only when from returns without throwing.
            ADD_FAILURE() << "no failure";
        } catch (const ActionFailure& failure) {
            EXPECT_EQ(failure.message, c.message);
        }
    }
}
} // namespace merrowby
