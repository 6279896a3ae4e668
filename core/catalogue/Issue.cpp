/*
 * Turns findings and validation outcomes into JSON and back, compares and hashes them, and spells
 * the path of a finding. Reading goes through one Reader per object, which remembers its first
 * failure. Later reads then return empty values, so a fromJSON reads all its keys in a row and
 * checks ok() once at the end. Equality and hashing both treat canonically equivalent texts as the
 * same, and must be changed together.
 */
#include "core/catalogue/Issue.h"

#include "core/text/Hashing.h"
#include "core/text/Unicode.h"

#include <QHashFunctions>

#include <utility>

namespace merrowby {

namespace {

// Order counts: the same words in another order make the lists differ.
bool sameTexts(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!Unicode::canonicallyEqual(a[i], b[i]))
            return false;
    return true;
}

JSONValue strings(const QStringList& texts)
{
    JSONArray out;
    out.reserve(size_t(texts.size()));
    for (const QString& text : texts)
        out.emplace_back(text);
    return JSONValue(std::move(out));
}

JSONValue issues(const std::vector<Issue>& list)
{
    JSONArray out;
    out.reserve(list.size());
    for (const Issue& issue : list)
        out.push_back(issue.json());
    return JSONValue(std::move(out));
}

// Names a value's type for an error sentence. Null stands without an article, and arrays and
// objects take "an", which gives "not an array" but "not null".
QString withArticle(const JSONValue& value)
{
    if (value.isNull())
        return QStringLiteral("null");
    const QString name = value.typeName();
    return (value.isArray() || value.isObject() ? QStringLiteral("an ") : QStringLiteral("a ")) + name;
}

// Reads typed members out of one object and says which key failed, spelt as a path from the
// top of the decoded value ("errors[1].code").
class Reader {
public:
    // A value that is not an object fails here and leaves m_object null. The message names the
    // place only when there is one, since the top of the value has an empty path.
    Reader(const JSONValue& value, QString where, QString* error) : m_where(std::move(where)), m_error(error)
    {
        m_object = value.objectValue();
        if (!m_object)
            fail((m_where.isEmpty() ? QStringLiteral("The value") : "The value at '" + m_where + "'")
                 + " should be an object, not " + withArticle(value) + ".");
    }

    bool ok() const { return m_ok; }

    QString keyPath(const QString& key) const { return m_where.isEmpty() ? key : m_where + '.' + key; }

    const JSONValue* required(const QString& key)
    {
        // Also guards the pointer below: m_object is null only after the constructor has failed,
        // and then m_ok is false.
        if (!m_ok)
            return nullptr;
        const JSONValue* member = m_object->find(key);
        if (!member)
            fail("The key '" + keyPath(key) + "' is missing.");
        return member;
    }

    void wrongType(const QString& key, const char* expected, const JSONValue& found)
    {
        fail("The key '" + keyPath(key) + "' should be " + QLatin1String(expected) + ", not " + withArticle(found)
             + ".");
    }

    // An empty return is ambiguous, as the key may hold an empty string. Callers tell a failure by
    // ok().
    QString string(const QString& key)
    {
        const JSONValue* member = required(key);
        if (!member)
            return {};
        std::optional<QString> text = member->stringValue();
        if (!text) {
            wrongType(key, "a string", *member);
            return {};
        }
        return *text;
    }

    bool boolean(const QString& key)
    {
        const JSONValue* member = required(key);
        if (!member)
            return false;
        std::optional<bool> flag = member->boolValue();
        if (!flag) {
            wrongType(key, "a boolean", *member);
            return false;
        }
        return *flag;
    }

    // A missing or null key is an absent list, as an optional field is read.
    std::optional<QStringList> optionalStrings(const QString& key)
    {
        // Keeps a null m_object from being used, as required() does. That method can't be called
        // here because it would report a missing key.
        if (!m_ok)
            return std::nullopt;
        const JSONValue* member = m_object->find(key);
        if (!member || member->isNull())
            return std::nullopt;
        const JSONArray* array = member->arrayValue();
        if (!array) {
            wrongType(key, "an array", *member);
            return std::nullopt;
        }
        QStringList out;
        out.reserve(qsizetype(array->size()));
        for (size_t i = 0; i < array->size(); ++i) {
            std::optional<QString> text = (*array)[i].stringValue();
            if (!text) {
                // The index is made part of the key, so wrongType() puts the whole path together:
                // element 2 of "allowed" inside "errors[1]" is reported as "errors[1].allowed[2]".
                wrongType(key + '[' + QString::number(i) + ']', "a string", (*array)[i]);
                return std::nullopt;
            }
            out.append(*text);
        }
        return out;
    }

    // One bad element empties the whole list and fails this reader.
    std::vector<Issue> issueList(const QString& key)
    {
        const JSONValue* member = required(key);
        if (!member)
            return {};
        const JSONArray* array = member->arrayValue();
        if (!array) {
            wrongType(key, "an array", *member);
            return {};
        }
        std::vector<Issue> out;
        out.reserve(array->size());
        for (size_t i = 0; i < array->size(); ++i) {
            QString message;
            // Each element is read by a Reader of its own that starts at the full path, so its
            // message is already complete and is passed on unchanged.
            std::optional<Issue> issue =
                readIssue((*array)[i], keyPath(key) + '[' + QString::number(i) + ']', &message);
            if (!issue) {
                fail(message);
                return {};
            }
            out.push_back(std::move(*issue));
        }
        return out;
    }

    // Shared by Issue::fromJSON, with an empty path, and issueList(), with the element's path. The
    // keys are read in a fixed order, so of several faults "path" is reported before "code".
    static std::optional<Issue> readIssue(const JSONValue& value, const QString& where, QString* error)
    {
        Reader reader(value, where, error);
        Issue issue;
        issue.path = reader.string(QStringLiteral("path"));
        issue.code = reader.string(QStringLiteral("code"));
        issue.message = reader.string(QStringLiteral("message"));
        issue.allowed = reader.optionalStrings(QStringLiteral("allowed"));
        if (!reader.ok())
            return std::nullopt;
        return issue;
    }

private:
    // Only the first failure is kept. Later ones would often just follow from it.
    void fail(const QString& message)
    {
        if (!m_ok)
            return;
        m_ok = false;
        if (m_error)
            *m_error = message;
    }

    const JSONObject* m_object = nullptr;
    QString m_where;
    QString* m_error;
    bool m_ok = true;
};

} // namespace

Issue::Issue(QString path, QString code, QString message, std::optional<QStringList> allowed)
    : path(std::move(path)),
      code(std::move(code)),
      message(std::move(message)),
      allowed(std::move(allowed))
{}

JSONValue Issue::json() const
{
    JSONObject object{
        {QStringLiteral("path"), path},
        {QStringLiteral("code"), code},
        {QStringLiteral("message"), message},
    };
    // An empty list is still written, as [], so that reading it back keeps it apart from an absent
    // one.
    if (allowed)
        object.insert(QStringLiteral("allowed"), strings(*allowed));
    return JSONValue(std::move(object));
}

Result<Issue> Issue::fromJSON(const JSONValue& value)
{
    QString error;
    std::optional<Issue> issue = Reader::readIssue(value, QString(), &error);
    if (!issue)
        return failed(error);
    return std::move(*issue);
}

// Must agree with hash(): whatever is equal here has to hash the same.
bool operator==(const Issue& a, const Issue& b)
{
    if (a.allowed.has_value() != b.allowed.has_value())
        return false;
    if (a.allowed && !sameTexts(*a.allowed, *b.allowed))
        return false;
    return Unicode::canonicallyEqual(a.path, b.path) && Unicode::canonicallyEqual(a.code, b.code)
           && Unicode::canonicallyEqual(a.message, b.message);
}

// Hashes the canonical form of each text, so two spellings that compare equal by canonical
// equivalence get the same hash.
size_t Issue::hash() const
{
    size_t h = Hashing::combine(Hashing::combine(Hashing::canonicalText(path), Hashing::canonicalText(code)),
                                Hashing::canonicalText(message));
    // Mixes in whether the list exists, since an absent and an empty list are unequal but neither
    // adds any words.
    h = Hashing::combine(h, allowed.has_value());
    if (allowed)
        for (const QString& word : *allowed)
            h = Hashing::combine(h, Hashing::canonicalText(word));
    return h;
}

// Inside the initializers errors means the parameter. ok is declared first in the struct and so is
// set first, before errors is moved from; declaring it after the vectors would make it read an
// emptied list.
ValidationResult::ValidationResult(std::vector<Issue> errors, std::vector<Issue> warnings)
    : ok(errors.empty()),
      errors(std::move(errors)),
      warnings(std::move(warnings))
{}

JSONValue ValidationResult::json() const
{
    return JSONValue(JSONObject{
        {QStringLiteral("ok"), ok},
        {QStringLiteral("errors"), issues(errors)},
        {QStringLiteral("warnings"), issues(warnings)},
    });
}

Result<ValidationResult> ValidationResult::fromJSON(const JSONValue& value)
{
    QString error;
    Reader reader(value, QString(), &error);
    ValidationResult result;
    result.ok = reader.boolean(QStringLiteral("ok"));
    result.errors = reader.issueList(QStringLiteral("errors"));
    result.warnings = reader.issueList(QStringLiteral("warnings"));
    // One check covers all three reads, and a partly filled result is dropped.
    if (!reader.ok())
        return failed(error);
    return result;
}

bool operator==(const ValidationResult& a, const ValidationResult& b)
{
    return a.ok == b.ok && a.errors == b.errors && a.warnings == b.warnings;
}

size_t ValidationResult::hash() const
{
    size_t h = Hashing::combine(0, ok);
    for (const Issue& issue : errors)
        h = Hashing::combine(h, issue.hash());
    // The count closes the list, so the same issue gives a different sequence as an error than as
    // a warning.
    h = Hashing::combine(h, errors.size());
    for (const Issue& issue : warnings)
        h = Hashing::combine(h, issue.hash());
    return Hashing::combine(h, warnings.size());
}

// Follows the links up to the top, then writes the places in reverse. The key "children" with
// index 2, and the member "on" under it, give "children[2].on"; a bare index 0 under "rows" gives
// "rows[0]". The places above must still be alive.
QString IssuePlace::text() const
{
    std::vector<const IssuePlace*> places;
    for (const IssuePlace* at = this; at; at = at->m_above)
        places.push_back(at);
    QString result;
    for (auto it = places.rbegin(); it != places.rend(); ++it) {
        const IssuePlace& at = **it;
        // Only a member under another place gets a dot. A top key and a bare list index do not.
        if (at.m_member)
            result.append(u'.');
        result.append(at.m_key);
        if (at.m_index >= 0)
            result.append(u'[').append(QString::number(at.m_index)).append(u']');
    }
    return result;
}
} // namespace merrowby
