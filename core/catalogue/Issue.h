#pragma once

// The findings of a check and the outcome of one validation. Agents receive both as JSON with
// exactly these key names, so the keys are part of the agent-facing interface.

#include "core/base/Result.h"
#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

// One finding.
struct Issue {
    QString path;    // keys joined by dots, an array element as "[index]"
    QString code;    // lower snake_case kind of finding, e.g. "unknown_permission"
    QString message; // whole sentences
    // The accepted words when the finding is about a word outside a fixed vocabulary.
    std::optional<QStringList> allowed;

    Issue() = default;
    Issue(QString path, QString code, QString message, std::optional<QStringList> allowed = std::nullopt);

    // {"path", "code", "message"} plus "allowed" only when present.
    JSONValue json() const;
    // Reads the encoded form back. "path", "code" and "message" are required strings; a
    // missing or null "allowed" gives an absent list. A failure is a sentence naming the key at
    // fault.
    static Result<Issue> fromJSON(const JSONValue& value);

    // By value over all fields; an absent list differs from an empty one.
    friend bool operator==(const Issue& a, const Issue& b);
    size_t hash() const;
};

// Where a walk through a document is, as a finding's path: ".key" and "[index]" (when not
// negative) under the place above, "[index]" alone for an element of the list above, or a key
// as it stands at the top. Most
// walks find nothing, so the text is put together only when a finding takes it. A place lives
// only as long as the walk's frame that made it, and refers to the keys it was given.
class IssuePlace {
public:
    explicit IssuePlace(QStringView key, qsizetype index = -1) : m_key(key), m_index(index) {}
    IssuePlace(const IssuePlace& above, QStringView key, qsizetype index = -1)
        : m_above(&above),
          m_key(key),
          m_index(index),
          m_member(true)
    {}
    IssuePlace(const IssuePlace& above, qsizetype index) : m_above(&above), m_index(index) {}
    IssuePlace(const IssuePlace&) = delete;
    IssuePlace& operator=(const IssuePlace&) = delete;

    QString text() const;

private:
    const IssuePlace* m_above = nullptr;
    QStringView m_key;
    qsizetype m_index = -1;
    bool m_member = false;
};

// The outcome of one validation. `ok` is set from `errors` only by the constructor: whoever
// adds an error to a finished result also clears `ok`.
struct ValidationResult {
    bool ok = true;
    std::vector<Issue> errors;   // make the document unusable, in the order found
    std::vector<Issue> warnings; // don't, in the order found

    ValidationResult() = default;
    explicit ValidationResult(std::vector<Issue> errors, std::vector<Issue> warnings = {});

    // {"ok": bool, "errors": [...], "warnings": [...]}.
    JSONValue json() const;
    // All three keys are required; "ok" is taken as written, not recomputed.
    static Result<ValidationResult> fromJSON(const JSONValue& value);

    friend bool operator==(const ValidationResult& a, const ValidationResult& b);
    size_t hash() const;
};
} // namespace merrowby

template <>
struct std::hash<merrowby::Issue> {
    size_t operator()(const merrowby::Issue& issue) const { return issue.hash(); }
};

template <>
struct std::hash<merrowby::ValidationResult> {
    size_t operator()(const merrowby::ValidationResult& result) const { return result.hash(); }
};

namespace merrowby {

inline size_t qHash(const Issue& issue, size_t seed = 0)
{
    return issue.hash() ^ seed;
}
inline size_t qHash(const ValidationResult& result, size_t seed = 0)
{
    return result.hash() ^ seed;
}
} // namespace merrowby
