#pragma once

// Helpers the validator's tests share: reading a JSON case, comparing findings so that a
// failure prints them whole, and the wording of the most common finding.

#include "core/catalogue/Issue.h"
#include "core/json/JSONValue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace merrowby {

namespace ValidatorTestSupport {

// A JSON text of a case; a text that does not parse fails the test and reads as null.
inline JSONValue parsed(const char* json)
{
    const std::optional<JSONValue> value = JSONValue::parse(QByteArray(json));
    EXPECT_TRUE(value) << json;
    return value.value_or(JSONValue());
}

// Every finding of a longer or shorter list is printed too, so one failing case shows whole.
inline void expectIssues(const std::vector<Issue>& actual, const std::vector<Issue>& expected, const QString& what)
{
    SCOPED_TRACE(what.toStdString());
    EXPECT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        if (i >= actual.size())
            ADD_FAILURE() << "#" << i << " missing: " << expected[i].json().encoded().constData();
        else if (i >= expected.size())
            ADD_FAILURE() << "#" << i << " not expected: " << actual[i].json().encoded().constData();
        else
            EXPECT_EQ(actual[i], expected[i]) << "#" << i << ": " << actual[i].json().encoded().constData();
    }
}

// Where and what the findings are, for findings whose wording another check owns; as standard
// strings, so that a failure prints them.
using PlacesAndCodes = std::vector<std::pair<std::string, std::string>>;
inline PlacesAndCodes placesAndCodes(const std::vector<Issue>& issues)
{
    PlacesAndCodes out;
    for (const Issue& issue : issues)
        out.emplace_back(issue.path.toStdString(), issue.code.toStdString());
    return out;
}

inline Issue wrongType(const QString& path, const QString& expected, const QString& found)
{
    return Issue(path, "wrong_type", "Expected " + expected + ", found " + found);
}

// A finding as a case writes it.
struct Expected {
    const char* path;
    const char* code;
    QString message;
    std::optional<QStringList> allowed = std::nullopt;
};

// One line per finding, so that a failure prints the whole list side by side.
inline std::string line(const QString& path, const QString& code, const QString& message,
                        const std::optional<QStringList>& allowed)
{
    QString out = path + QStringLiteral(" | ") + code + QStringLiteral(" | ") + message;
    if (allowed)
        out += QStringLiteral(" | allowed: ") + allowed->join(QStringLiteral(", "));
    return out.toStdString();
}

inline std::vector<std::string> lines(const std::vector<Issue>& issues)
{
    std::vector<std::string> out;
    for (const Issue& issue : issues)
        out.push_back(line(issue.path, issue.code, issue.message, issue.allowed));
    return out;
}

inline std::vector<std::string> lines(const std::vector<Expected>& expected)
{
    std::vector<std::string> out;
    for (const Expected& e : expected)
        out.push_back(line(QString::fromUtf8(e.path), QString::fromUtf8(e.code), e.message, e.allowed));
    return out;
}

} // namespace ValidatorTestSupport
} // namespace merrowby
