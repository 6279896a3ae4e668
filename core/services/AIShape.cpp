/*
 * Turns a JSON description into a tree of shapes, then uses that tree to write a JSON schema or to
 * force a value into form. A parse runs one Reader down the value and stops at the first Problem,
 * so a tree comes back complete or not at all. Both schema and fit recurse over the finished tree
 * and follow its pointers without checks. They rely on what parsing guarantees: a list has an
 * item, a field has a shape and a choice has at least one option.
 */
#include "core/services/AIShape.h"

#include "core/text/Unicode.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace {

// The root's path is empty, so a top-level key gets no leading dot: "a" first, then "a.b" for a
// key inside it.
QString joinKey(const QString& path, const QString& key)
{
    return path.isEmpty() ? key : path + u'.' + key;
}

// One Reader serves one parse. Its key count runs through the whole recursion, so the limit covers
// nested objects together and not each object by itself.
struct Reader {
    int keys = 0;

    std::variant<AIShape, AIShape::Problem> read(const JSONValue& value, const QString& path, int level)
    {
        using Problem = AIShape::Problem;
        // Checked before the value is looked at, which also bounds the recursion. Three lists
        // around "text" use levels 1 to 4 and pass; a fourth list puts the text at level 5 and
        // fails.
        if (level > AIShape::maxDepth)
            return Problem{path, QStringLiteral("A shape nests at most %1 levels deep").arg(AIShape::maxDepth)};
        AIShape shape;
        if (const JSONObject* members = value.objectValue()) {
            if (members->isEmpty())
                return Problem{path, QStringLiteral("An object shape needs at least one key, like { \"summary\": "
                                                    "\"text\" }")};
            // A key has 1 to 40 characters. Dots and brackets are refused, so in the path of an
            // accepted key they can only mark nesting.
            static const QRegularExpression keyName(
                QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_-]{0,39}")));
            shape.kind = AIShape::Kind::Object;
            // Sorting makes the result independent of the order of the members: which problem is
            // reported first, how schema numbers its titles, and whether two shapes compare equal
            // index by index.
            for (const QString& key : Unicode::sortedByCodePoints(members->keys())) {
                const QString keyPath = joinKey(path, key);
                if (!keyName.match(key).hasMatch())
                    return Problem{keyPath, u'\'' + key
                                                + QStringLiteral("' isn't a key name: letters, digits, _ and -, "
                                                                 "starting with a letter")};
                // A key is counted before its own shape is read, so a parent comes before its
                // children and the 33rd key met is the one reported.
                if (++keys > AIShape::maxFields)
                    return Problem{keyPath,
                                   QStringLiteral("A shape has at most %1 keys in all").arg(AIShape::maxFields)};
                // The child was given its full path, so its problem goes up unchanged through
                // every level.
                std::variant<AIShape, Problem> field = read(members->value(key), keyPath, level + 1);
                if (Problem* problem = std::get_if<Problem>(&field))
                    return std::move(*problem);
                shape.fields.push_back({key, std::make_shared<const AIShape>(std::get<AIShape>(std::move(field)))});
            }
            return shape;
        }
        if (const JSONArray* items = value.arrayValue()) {
            if (items->size() != 1)
                return Problem{path, QStringLiteral("A list shape holds one shape for every item, like [\"text\"] or "
                                                    "[{ \"title\": \"text\" }]")};
            // The item uses up a level but no key. Under "a" its path is "a[0]", and a key b
            // inside it is "a[0].b".
            std::variant<AIShape, Problem> item = read((*items)[0], path + QStringLiteral("[0]"), level + 1);
            if (Problem* problem = std::get_if<Problem>(&item))
                return std::move(*problem);
            shape.kind = AIShape::Kind::List;
            shape.item = std::make_shared<const AIShape>(std::get<AIShape>(std::move(item)));
            return shape;
        }
        if (const std::optional<QString> name = value.stringValue()) {
            // The bare words are taken first, so isTypeName has only the "int:" and "enum:" forms
            // left to vet. A name that passes it and has no intRange must therefore be a choice.
            if (*name == u"text")
                shape.kind = AIShape::Kind::Text;
            else if (*name == u"number")
                shape.kind = AIShape::Kind::Number;
            else if (*name == u"bool")
                shape.kind = AIShape::Kind::Bool;
            else if (*name == u"int")
                shape.kind = AIShape::Kind::Int;
            else if (!AIShape::isTypeName(*name))
                return Problem{path, u'\'' + *name
                                         + QStringLiteral("' is not a type: use text, int, int:<min>-<max>, number, "
                                                          "bool or enum:<a>|<b>")};
            else if (const std::optional<AIShape::Range> range = AIShape::intRange(*name)) {
                shape.kind = AIShape::Kind::Int;
                shape.range = range;
            } else {
                // Options are kept exactly as written.
                shape.kind = AIShape::Kind::Choice;
                // Drops the five characters of "enum:", so "enum:a|b" gives a and b. Empty options
                // were already refused by isTypeName, which leaves at least one option for fit to
                // fall back on.
                shape.options = name->mid(5).split(u'|', Qt::KeepEmptyParts);
                // The comparison is case-sensitive: "enum:a|a" fails, while "enum:a|A" keeps two
                // options.
                if (shape.options.removeDuplicates() > 0)
                    return Problem{path, u'\'' + *name + QStringLiteral("' names an option twice")};
            }
            return shape;
        }
        return Problem{path,
                       QStringLiteral("A shape is a type name like \"text\", an object of them, or a list of one")};
    }
};

// A text that is wholly a decimal number, nothing before or after it, within a double's range
// (a JSON number is always finite).
std::optional<double> decimal(const QString& text)
{
    static const QRegularExpression number(
        QRegularExpression::anchoredPattern(QStringLiteral("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?")));
    if (!number.match(text).hasMatch())
        return std::nullopt;
    const double read = text.toDouble();
    // A numeral can match the pattern and still overflow, as "1e999" does.
    if (!std::isfinite(read))
        return std::nullopt;
    return read;
}

double numberOf(const JSONValue& value)
{
    if (const std::optional<double> number = value.numberValue())
        return *number;
    return decimal(value.plainText()).value_or(0);
}

// The schema of one shape under a name prefix; `counter` runs over the whole shape and is
// advanced before a shape's children are built.
JSONValue schemaOf(const AIShape& shape, const QString& prefix, int& counter)
{
    using Kind = AIShape::Kind;
    const auto typed = [](const char* type) { return JSONObject{{QStringLiteral("type"), JSONValue(type)}}; };
    switch (shape.kind) {
    case Kind::Text:
        return JSONValue(typed("string"));
    case Kind::Number:
        return JSONValue(typed("number"));
    case Kind::Bool:
        return JSONValue(typed("boolean"));
    case Kind::Int: {
        JSONObject schema = typed("integer");
        // Without a range the schema names no bounds, though fit still holds the number within
        // 1e15.
        if (shape.range) {
            schema.insert(QStringLiteral("minimum"), JSONValue(double(shape.range->min)));
            schema.insert(QStringLiteral("maximum"), JSONValue(double(shape.range->max)));
        }
        return JSONValue(std::move(schema));
    }
    case Kind::Choice: {
        JSONObject schema{{QStringLiteral("title"), JSONValue(prefix + QString::number(++counter))}};
        schema.insert(QStringLiteral("type"), JSONValue("string"));
        JSONArray options;
        for (const QString& option : shape.options)
            options.push_back(JSONValue(option));
        schema.insert(QStringLiteral("enum"), JSONValue(std::move(options)));
        return JSONValue(std::move(schema));
    }
    case Kind::Object: {
        // The number is taken before the fields are walked. For { "a": "enum:x|y", "b": { "c":
        // "text" } } the titles are Answer1, Answer1_a2 and Answer1_b3.
        const QString name = prefix + QString::number(++counter);
        JSONObject properties;
        JSONArray required;
        for (const AIShape::Field& field : shape.fields) {
            properties.insert(field.name, schemaOf(*field.shape, name + u'_' + field.name, counter));
            required.push_back(JSONValue(field.name));
        }
        JSONObject schema{{QStringLiteral("title"), JSONValue(name)}};
        schema.insert(QStringLiteral("type"), JSONValue("object"));
        schema.insert(QStringLiteral("properties"), JSONValue(std::move(properties)));
        schema.insert(QStringLiteral("required"), JSONValue(std::move(required)));
        schema.insert(QStringLiteral("additionalProperties"), JSONValue(false));
        return JSONValue(std::move(schema));
    }
    case Kind::List: {
        JSONObject schema = typed("array");
        // A list takes no number itself; a list of choices at the root titles its item
        // "AnswerItem1".
        schema.insert(QStringLiteral("items"), schemaOf(*shape.item, prefix + QStringLiteral("Item"), counter));
        return JSONValue(std::move(schema));
    }
    }
    return JSONValue();
}

} // namespace

JSONValue AIShape::schema() const
{
    // Starts at zero in each call, so equal shapes always give the same titles.
    int counter = 0;
    return schemaOf(*this, QStringLiteral("Answer"), counter);
}

bool operator==(const AIShape& left, const AIShape& right)
{
    // Two pointers match when they are the same or both null; otherwise both must be set and the
    // shapes behind them are compared recursively.
    const auto same = [](const std::shared_ptr<const AIShape>& one, const std::shared_ptr<const AIShape>& other) {
        return one == other || (one && other && *one == *other);
    };
    // The field counts are compared here, so the loop below can index both sides.
    if (left.kind != right.kind || left.range != right.range || left.options != right.options
        || left.fields.size() != right.fields.size() || !same(left.item, right.item))
        return false;
    for (size_t index = 0; index < left.fields.size(); ++index)
        if (left.fields[index].name != right.fields[index].name
            || !same(left.fields[index].shape, right.fields[index].shape))
            return false;
    return true;
}

JSONValue AIShape::fit(const JSONValue& value) const
{
    switch (kind) {
    case Kind::Object: {
        JSONObject fitted;
        for (const Field& field : fields) {
            // The walk follows the shape, not the value. A missing key, or a value that isn't an
            // object, is fitted as null, so nested objects still come out with their keys; extra
            // members are dropped.
            const JSONValue* member = value.isObject() ? value.member(field.name) : nullptr;
            fitted.insert(field.name, field.shape->fit(member ? *member : JSONValue()));
        }
        return JSONValue(std::move(fitted));
    }
    case Kind::List: {
        JSONArray fitted;
        // A value that isn't an array gives an empty list; it isn't wrapped as a single item.
        if (const JSONArray* items = value.arrayValue())
            for (const JSONValue& entry : *items)
                fitted.push_back(item->fit(entry));
        return JSONValue(std::move(fitted));
    }
    case Kind::Text:
        return JSONValue(value.plainText());
    case Kind::Number:
        return JSONValue(numberOf(value));
    case Kind::Bool:
        if (const std::optional<bool> truth = value.boolValue())
            return JSONValue(*truth);
        // Any case of "true" counts; other text, "yes" included, is false.
        return JSONValue(value.plainText().toLower() == u"true");
    case Kind::Int: {
        // Halves go away from zero.
        double whole = std::round(numberOf(value));
        // std::clamp would hand a NaN back unchanged, so it becomes 0 first and is then clamped: 0
        // in "int:1-5" gives 1.
        if (!std::isfinite(whole))
            whole = 0;
        // Rounding came first and the bounds are whole, so the result is whole too. In "int:1-5",
        // 2.5 gives 3 and 7 gives 5.
        const double low = range ? double(range->min) : -1e15;
        const double high = range ? double(range->max) : 1e15;
        return JSONValue(std::clamp(whole, low, high));
    }
    case Kind::Choice: {
        const QString text = value.plainText();
        // The match is exact, case included. Calling first() needs a non-empty list, which a shape
        // built without parse must provide itself.
        return JSONValue(options.contains(text) ? text : options.first());
    }
    }
    return JSONValue();
}

std::variant<AIShape, AIShape::Problem> AIShape::parse(const JSONValue& value)
{
    return Reader().read(value, QString(), 1);
}

bool AIShape::isTypeName(const QString& text)
{
    static const QStringList plain{"text", "int", "number", "bool"};
    if (plain.contains(text))
        return true;
    if (text.startsWith(QStringLiteral("int:")))
        return intRange(text).has_value();
    if (text.startsWith(QStringLiteral("enum:"))) {
        // "enum:", "enum:a||b" and "enum:|a" each yield an empty option and are refused. Repeated
        // options pass here; Reader is what rejects them.
        const QStringList options = text.mid(5).split(u'|', Qt::KeepEmptyParts);
        return std::none_of(options.begin(), options.end(), [](const QString& option) { return option.isEmpty(); });
    }
    return false;
}

std::optional<AIShape::Range> AIShape::intRange(const QString& text)
{
    // 15 digits keep both bounds well inside a 64-bit integer and exact as a double.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("int:(-?[0-9]{1,15})-(-?[0-9]{1,15})")));
    // Each bound may carry its own minus, so "int:-5--1" reads as -5 to -1.
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const Range range{match.capturedView(1).toLongLong(), match.capturedView(2).toLongLong()};
    // Equal bounds are allowed: "int:3-3" admits one number.
    if (range.max < range.min)
        return std::nullopt;
    return range;
}
} // namespace merrowby
