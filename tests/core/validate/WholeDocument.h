#pragma once

// Whole documents through the document check, for the checks of one section: the findings
// whose path lies in the section, one line each, so that a failing case prints them all.

#include "core/validate/CheckContext_p.h"
#include "core/validate/DocumentCheck_p.h"
#include "tests/core/validate/ValidatorTestSupport.h"

#include <QStringList>

#include <string>
#include <vector>

namespace merrowby {

namespace WholeDocument {

// A valid app with one card and one action; cases lay their members over it.
inline const char* const baseApp = R"({
    "schema": "merrowby/v0", "app": "hello", "name": "Hello", "permissions": [],
    "cards": [{"id": "main", "layout": {"text": "Hello"}}],
    "actions": {"warn": {"steps": [{"haptic": "success"}]}}
})";

// "E " for an error, "W " for a warning, then path | code | message | allowed.
inline std::vector<std::string> findings(const JSONValue& document, const QStringList& sections)
{
    CheckContext context(document);
    DocumentChecker(context).check();
    const auto inSection = [&](const QString& path) {
        for (const QString& section : sections) {
            if (path == section || path.startsWith(section + u'.') || path.startsWith(section + u'['))
                return true;
        }
        return false;
    };
    std::vector<std::string> out;
    for (const auto* list : {&context.errors, &context.warnings}) {
        for (const Issue& issue : *list) {
            if (inSection(issue.path))
                out.push_back((list == &context.errors ? "E " : "W ")
                              + ValidatorTestSupport::line(issue.path, issue.code, issue.message, issue.allowed));
        }
    }
    return out;
}

// The base app with `members` laid over it.
inline JSONValue app(const char* members)
{
    return ValidatorTestSupport::parsed(baseApp).merging(*ValidatorTestSupport::parsed(members).objectValue());
}

inline std::vector<std::string> findings(const char* members, const QStringList& sections)
{
    return findings(app(members), sections);
}

// One expected line.
inline std::string E(const QString& path, const QString& code, const QString& message,
                     const std::optional<QStringList>& allowed = std::nullopt)
{
    return "E " + ValidatorTestSupport::line(path, code, message, allowed);
}
inline std::string W(const QString& path, const QString& code, const QString& message,
                     const std::optional<QStringList>& allowed = std::nullopt)
{
    return "W " + ValidatorTestSupport::line(path, code, message, allowed);
}

} // namespace WholeDocument
} // namespace merrowby
