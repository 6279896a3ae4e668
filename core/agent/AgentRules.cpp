/*
 * Checks the args handed to an action and the writes made to an app's state, and reports what is
 * wrong as Issue values with a path, a code, a message and sometimes the names that would be
 * accepted. Args are held against the action's own declaration when it has one, otherwise against
 * the references found by scanning the action's text. State writes are checked for a known key, a
 * matching kind and a bounded depth, while a separate recursive function builds the changed value
 * and does none of these checks itself. Nothing here changes its inputs, and the only shared data
 * are constants.
 */
#include "core/agent/AgentRules.h"

#include "core/services/AIShape.h"
#include "core/text/Unicode.h"

#include <QRegularExpression>

#include <algorithm>

namespace merrowby {

namespace AgentRules {

namespace {

const QString argsPath = QStringLiteral("args.");

QStringList sorted(const QStringList& names)
{
    return Unicode::sortedByCodePoints(names);
}

// What the action reads, without the names the program sets, in ascending order.
QStringList readable(const QSet<QString>& names)
{
    // A QSet iterates in no fixed order, so the sort at the end is what keeps the suggested names
    // the same from run to run.
    QStringList out;
    for (const QString& name : names)
        if (!reservedArgs().contains(name))
            out.append(name);
    return sorted(out);
}

// Containers counted from the value itself: a scalar is 0, an empty list or object 1.
int depthOf(const JSONValue& value)
{
    // For {"a": [1, []]} the inner list gives 1, the outer list 2 and the object 3.
    int deepest = 0;
    if (const JSONArray* elements = value.arrayValue()) {
        for (const JSONValue& element : *elements)
            deepest = std::max(deepest, depthOf(element));
        return deepest + 1;
    }
    if (const JSONObject* members = value.objectValue()) {
        for (const JSONObject::Member& member : *members)
            deepest = std::max(deepest, depthOf(member.value));
        return deepest + 1;
    }
    return 0;
}

// The kind a declared state type asks for, for the five types that have one.
std::optional<JSONValue::Type> kindOfType(const QString& type)
{
    if (type == u"text")
        return JSONValue::Type::String;
    if (type == u"number")
        return JSONValue::Type::Number;
    if (type == u"bool")
        return JSONValue::Type::Bool;
    if (type == u"list")
        return JSONValue::Type::Array;
    if (type == u"object")
        return JSONValue::Type::Object;
    // Types with a range or a list of options, and unknown ones, end here, and checkSetState then
    // skips its kind check.
    return std::nullopt;
}

} // namespace

const QStringList& reservedArgs()
{
    static const QStringList names{
        QStringLiteral("event"),    QStringLiteral("from"),     QStringLiteral("from_id"),
        QStringLiteral("file"),     QStringLiteral("files"),    QStringLiteral("value"),
        QStringLiteral("previous"), QStringLiteral("from_app"), QStringLiteral("from_app_name")};
    return names;
}

// Scans the encoded JSON instead of walking the tree, so a reference is found at any depth, in
// member names as well as in values. "$args.site.ms" yields only "site", since a name stops at the
// dot.
ReadArgs readArgs(const JSONValue& action)
{
    static const QRegularExpression named(QStringLiteral(R"(\$args\.([A-Za-z_][A-Za-z0-9_]*))"));
    // The lookahead keeps "$args.file" and "$argsX" from counting as a use of the whole object. A
    // bare "$args" means that any name may matter, which checkArgs uses to stop refusing unread
    // names.
    static const QRegularExpression whole(QStringLiteral(R"(\$args(?![.A-Za-z0-9_]))"));
    const QString text = QString::fromUtf8(action.encoded(false));
    ReadArgs out;
    for (QRegularExpressionMatchIterator it = named.globalMatch(text); it.hasNext();)
        out.names.insert(it.next().captured(1));
    out.whole = whole.match(text).hasMatch();
    return out;
}

// Returns nullopt when the value fits, otherwise the end of a sentence that checkArgs starts with
// the quoted name. A type that matches no branch accepts every value.
std::optional<QString> argProblem(const JSONValue& value, const QString& type)
{
    if (type == u"text")
        return value.isString() ? std::nullopt : std::optional<QString>(QStringLiteral("must be text"));
    if (type == u"number")
        return value.isNumber() ? std::nullopt : std::optional<QString>(QStringLiteral("must be a number"));
    if (type == u"bool")
        return value.isBool() ? std::nullopt : std::optional<QString>(QStringLiteral("must be true or false"));
    if (type.startsWith(u"int")) {
        const std::optional<int64_t> whole = value.intValue();
        if (!whole)
            return QStringLiteral("must be a whole number");
        // Both bounds are inclusive. A type for which intRange gives no range accepts any whole
        // number.
        if (const std::optional<AIShape::Range> range = AIShape::intRange(type))
            if (*whole < range->min || *whole > range->max)
                return QStringLiteral("must be between %1 and %2").arg(range->min).arg(range->max);
        return std::nullopt;
    }
    if (type.startsWith(u"enum:")) {
        // "enum:low||high" gives the options low and high, as empty parts are dropped. The
        // comparison is exact, including case, and uses the value's plain text, so the value
        // needn't be a string.
        const QStringList options = type.mid(5).split(u'|', Qt::SkipEmptyParts);
        if (options.contains(value.plainText()))
            return std::nullopt;
        return QStringLiteral("must be one of ") + options.join(QStringLiteral(", "));
    }
    return std::nullopt;
}

// Collects every problem instead of stopping at the first. An args object on the action, even an
// empty one, selects the strict mode, where undeclared names are refused and all declared ones are
// required.
std::vector<Issue> checkArgs(const JSONValue& action, const JSONObject& args)
{
    std::vector<Issue> issues;
    const QStringList given = sorted(args.keys());

    if (const JSONObject* declared = action[QStringLiteral("args")].objectValue()) {
        const QStringList names = sorted(declared->keys());
        for (const QString& name : given)
            if (!declared->contains(name))
                issues.emplace_back(argsPath + name, QStringLiteral("unknown_arg"),
                                    QStringLiteral("The action doesn't take '") + name + u'\'', names);
        for (const QString& name : names) {
            // A type that isn't a text counts as text.
            const QString type = declared->find(name)->stringValue().value_or(QStringLiteral("text"));
            // A null arg counts as given, so it goes to argProblem instead of being reported as
            // missing.
            const JSONValue* value = args.find(name);
            if (!value)
                issues.emplace_back(argsPath + name, QStringLiteral("missing_arg"),
                                    u'\'' + name + QStringLiteral("' is required (") + type + u')');
            else if (const std::optional<QString> problem = argProblem(*value, type))
                issues.emplace_back(argsPath + name, QStringLiteral("invalid_arg"),
                                    u'\'' + name + QStringLiteral("' ") + *problem);
        }
        // Returning here lets an action declare a reserved name such as "file" and receive it from
        // the caller; the reserved check below applies only without a declaration.
        return issues;
    }

    const ReadArgs reads = readArgs(action);
    const QStringList allowed = readable(reads.names);
    // Reserved names are refused even if the action reads them or uses the whole object. In the
    // latter case no list of allowed names is offered, because any other name would pass.
    for (const QString& name : given) {
        if (reservedArgs().contains(name)) {
            issues.emplace_back(argsPath + name, QStringLiteral("unknown_arg"),
                                u'\'' + name
                                    + QStringLiteral("' is set by Merrowby, not by run_action. Declare args on the "
                                                     "action to pass your own"),
                                reads.whole ? std::nullopt : std::optional<QStringList>(allowed));
        } else if (!reads.whole && !reads.names.contains(name)) {
            issues.emplace_back(argsPath + name, QStringLiteral("unknown_arg"),
                                QStringLiteral("The action doesn't read '") + name + u'\'', allowed);
        }
    }
    return issues;
}

// Empty parts vanish, so "site..ms" equals "site.ms", and "." gives an empty list, which
// checkSetState reports as a missing key.
QStringList segments(const QString& path)
{
    return path.split(u'.', Qt::SkipEmptyParts);
}

// Returns the first problem found, or nullopt. For the depth, writing [1] at "site.ms" counts 3:
// the state object, the object under "site" and the list.
std::optional<Issue> checkSetState(const JSONValue& document, const QString& path, const JSONValue& value)
{
    const QStringList parts = segments(path);
    if (parts.isEmpty())
        return Issue(QStringLiteral("path"), QStringLiteral("missing_key"),
                     QStringLiteral("Give a state key, like \"lastText\" or \"site.ms\""));

    const QString& key = parts.first();
    // Stands in for an absent section, so the lookups below need no null checks.
    static const JSONObject none;
    const JSONObject* state = document[QStringLiteral("state")].objectValue();
    const JSONObject* sources = document[QStringLiteral("sources")].objectValue();
    state = state ? state : &none;
    sources = sources ? sources : &none;
    if (!state->contains(key) && !sources->contains(key))
        return Issue(QStringLiteral("path"), QStringLiteral("unknown_state"),
                     u'\'' + key + QStringLiteral("' isn't a state key of this app"),
                     sorted(state->keys() + sources->keys()));

    // Only a write to a whole key is held against its declared type. Null passes, as do longer
    // paths and keys found only in sources.
    if (parts.size() == 1 && !value.isNull())
        if (const JSONValue* declaration = state->find(key))
            if (const std::optional<QString> type = (*declaration)[QStringLiteral("type")].stringValue())
                if (const std::optional<JSONValue::Type> kind = kindOfType(*type); kind && *kind != value.type())
                    return Issue(QStringLiteral("value"), QStringLiteral("wrong_type"),
                                 u'\'' + key + QStringLiteral("' holds ") + *type + QStringLiteral(", not ")
                                     + value.typeName());

    // The state file is one object of keys; past the reader's nesting limit it could never be
    // read back, and the app would lose its whole state at the next start.
    if (1 + (parts.size() - 1) + depthOf(value) > JSONValue::maxDepth)
        return Issue(QStringLiteral("value"), QStringLiteral("too_deep"),
                     QStringLiteral("The value at '%1' would nest deeper than %2 levels, more than an app's state "
                                    "can keep. Store a flatter value or a shorter path")
                         .arg(parts.join(u'.'))
                         .arg(JSONValue::maxDepth));
    return std::nullopt;
}

// Returns a changed copy and leaves the input as it was. Setting "site.ms" to 9 in {"site": {"ms":
// 5, "up": true}} gives {"site": {"ms": 9, "up": true}}.
JSONValue setting(const JSONValue& in, const QStringList& path, const JSONValue& value)
{
    if (path.isEmpty())
        return value;
    // Copying the members keeps the siblings. Anything that isn't an object, such as a number or
    // list in the middle of the path, is replaced by a new object and its old content is dropped.
    JSONObject members = in.objectValue() ? *in.objectValue() : JSONObject();
    const QString& first = path.first();
    // This points into members, so it is used up by the recursive call, which finishes before
    // insert changes the object.
    const JSONValue* current = members.find(first);
    members.insert(first, setting(current ? *current : JSONValue(), path.mid(1), value));
    return JSONValue(std::move(members));
}

} // namespace AgentRules
} // namespace merrowby
