#pragma once

// Table tests of whole documents: a valid app with a case's members put over it, validated,
// and its findings written one a line ("E path | code | message" for an error, "W …" for a
// warning), so that a failing case prints everything it found beside what it should have.

#include "core/validate/Validator.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace merrowby {

namespace DocumentCases {

// Valid alone; a case's members replace its top-level members of the same name.
inline const char* const baseApp = R"({
    "schema": "merrowby/v0", "app": "hello", "name": "Hello", "permissions": [],
    "cards": [{"id": "main", "layout": {"text": "Hello"}}]
})";

inline ValidationResult validated(const QString& members, const QMap<QString, QByteArray>& files = {})
{
    const JSONValue extra = ValidatorTestSupport::parsed(members.toUtf8().constData());
    const JSONObject* object = extra.objectValue();
    EXPECT_TRUE(object) << members.toStdString();
    return Validator::check(ValidatorTestSupport::parsed(baseApp).merging(object ? *object : JSONObject()), files);
}

inline std::vector<std::string> findings(const ValidationResult& result)
{
    std::vector<std::string> out;
    for (const Issue& issue : result.errors)
        out.push_back(("E " + issue.path + " | " + issue.code + " | " + issue.message).toStdString());
    for (const Issue& issue : result.warnings)
        out.push_back(("W " + issue.path + " | " + issue.code + " | " + issue.message).toStdString());
    return out;
}

struct Case {
    QString members;
    std::vector<std::string> expected;
};

inline void expectCases(const std::vector<Case>& cases, const QMap<QString, QByteArray>& files = {})
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.members.toStdString());
        EXPECT_EQ(findings(validated(c.members, files)), c.expected);
    }
}

// The allowed list of the one finding at the path with the code; a failure when there is
// none or more than one.
inline std::optional<QStringList> allowedAt(const ValidationResult& result, const QString& path, const QString& code)
{
    std::vector<const Issue*> found;
    for (const std::vector<Issue>* list : {&result.errors, &result.warnings})
        for (const Issue& issue : *list)
            if (issue.path == path && issue.code == code)
                found.push_back(&issue);
    EXPECT_EQ(found.size(), 1u) << path.toStdString() << " " << code.toStdString();
    return found.size() == 1 ? found.front()->allowed : std::nullopt;
}

} // namespace DocumentCases
} // namespace merrowby
