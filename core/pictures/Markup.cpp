/*
 * Converts drawings to and from their JSON form and answers the small questions around them: which
 * texts are canvas ids or references to saved drawings, which state key a canvas part writes, and
 * which canvas parts a document holds. Writing rounds through tenths; reading hands each element
 * to item, which checks it against the vocabulary lists defined further down. Those lists are
 * static locals, built on first use and constant afterwards, so callers on several threads can
 * share the returned references.
 */
#include "core/pictures/Markup.h"

#include "core/expr/Bindings.h"
#include "core/messaging/DeviceFiles.h"

#include <QRegularExpression>

#include <cmath>

namespace merrowby {

namespace Markup {

namespace {

// One decimal place, halves away from zero, so a drawing reads back as it was written.
double tenths(double value)
{
    // With 2.25 the steps are 22.5, 23 and 2.3; with -0.25 they are -2.5, -3 and -0.3. Rounding
    // 2.3 again gives 2.3, so repeated saves don't move a point.
    return std::round(value * 10) / 10;
}

// Reads one element of "items". A fault in the kind, tone or size drops the whole item, while a
// bad point is only skipped, so a damaged stroke survives with the points that still read.
std::optional<Item> item(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return std::nullopt;
    const std::optional<QString> kind = object->value(QStringLiteral("kind")).stringValue();
    const std::optional<QString> tone = object->value(QStringLiteral("tone")).stringValue();
    const std::optional<double> size = object->value(QStringLiteral("size")).numberValue();
    // The eraser is in tools() because a canvas offers it, but it never becomes an item, so it
    // needs its own test. Writing !(size > 0) instead of size <= 0 also refuses a NaN.
    if (!kind || !tools().contains(*kind) || *kind == QLatin1String("eraser") || !tone || !tones().contains(*tone)
        || !size || !(*size > 0))
        return std::nullopt;
    Item made{*kind, *tone, *size, {}};
    if (const JSONArray* points = object->value(QStringLiteral("points")).arrayValue()) {
        for (const JSONValue& point : *points) {
            const JSONArray* pair = point.arrayValue();
            // Elements after the second are ignored, so [3, 4, 9] reads as the point (3, 4).
            if (!pair || pair->size() < 2)
                continue;
            const std::optional<double> x = (*pair)[0].numberValue();
            const std::optional<double> y = (*pair)[1].numberValue();
            if (x && y)
                made.points.append(QPointF(*x, *y));
        }
    }
    // Shapes are built from their first and last point, so an item left with none has nothing to
    // draw.
    if (made.points.isEmpty())
        return std::nullopt;
    return made;
}

// Walks arrays and objects depth first and appends copies to found, so the results don't depend on
// the document staying alive.
void collect(const JSONValue& value, std::vector<JSONObject>& found)
{
    if (const JSONArray* array = value.arrayValue()) {
        for (const JSONValue& element : *array)
            collect(element, found);
    } else if (const JSONObject* object = value.objectValue()) {
        // A canvas is recorded before its own members are walked, so an outer canvas comes ahead
        // of one nested in it. The walk goes on inside it either way.
        if (const JSONValue* canvas = object->find(QStringLiteral("canvas")); canvas && canvas->isString())
            found.push_back(*object);
        for (const JSONObject::Member& member : *object)
            collect(member.value, found);
    }
}

} // namespace

QString originals()
{
    return QStringLiteral(".originals");
}

QString prefix()
{
    return QStringLiteral("drawings/");
}

const QStringList& tools()
{
    static const QStringList list{"pen", "marker", "eraser", "arrow", "line", "rect", "ellipse", "redact"};
    return list;
}

const QStringList& defaultTools()
{
    static const QStringList list{"pen", "eraser"};
    return list;
}

const QStringList& tones()
{
    static const QStringList list{"red", "orange", "yellow", "green", "blue", "purple", "pink", "black", "white"};
    return list;
}

const QStringList& defaultTones()
{
    static const QStringList list{"red", "yellow", "green", "blue", "black", "white"};
    return list;
}

const QStringList& papers()
{
    static const QStringList list{"blank", "grid", "lines", "dots"};
    return list;
}

const QStringList& heights()
{
    static const QStringList list{"m", "l", "fill"};
    return list;
}

JSONValue json(const Drawing& drawing)
{
    JSONArray items;
    items.reserve(drawing.items.size());
    for (const Item& one : drawing.items) {
        JSONArray points;
        points.reserve(size_t(one.points.size()));
        for (const QPointF& point : one.points)
            points.push_back(JSONValue::array({tenths(point.x()), tenths(point.y())}));
        items.push_back(JSONObject{{QStringLiteral("kind"), one.kind},
                                   {QStringLiteral("tone"), one.tone},
                                   {QStringLiteral("size"), tenths(one.size)},
                                   {QStringLiteral("points"), std::move(points)}});
    }
    // Width and height are written as they stand, without the rounding that sizes and points get.
    // The reader below doesn't look at "v".
    JSONObject object{{QStringLiteral("v"), 2},
                      {QStringLiteral("width"), drawing.width},
                      {QStringLiteral("height"), drawing.height},
                      {QStringLiteral("source"), drawing.source},
                      {QStringLiteral("items"), std::move(items)}};
    if (drawing.picture)
        object.insert(QStringLiteral("picture"), *drawing.picture);
    return object;
}

std::optional<Drawing> drawing(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return std::nullopt;
    const std::optional<double> width = object->value(QStringLiteral("width")).numberValue();
    const std::optional<double> height = object->value(QStringLiteral("height")).numberValue();
    if (!width || !(*width > 0) || !height || !(*height > 0))
        return std::nullopt;
    Drawing made;
    made.width = *width;
    made.height = *height;
    // A missing "items", or one that isn't an array, gives a drawing without items rather than a
    // failure.
    if (const JSONArray* items = object->value(QStringLiteral("items")).arrayValue()) {
        for (const JSONValue& element : *items)
            if (std::optional<Item> read = item(element))
                made.items.push_back(std::move(*read));
    }
    made.source = object->value(QStringLiteral("source")).stringValue().value_or(QString());
    made.picture = object->value(QStringLiteral("picture")).stringValue();
    return made;
}

bool isID(const QString& text)
{
    // \A and \z tie the match to the whole text; $ would also accept a line break at the end. The
    // 1 to 40 characters can't include a dot or a slash, so an id is usable as a file name and
    // can't lead out of a folder.
    static const QRegularExpression pattern(QStringLiteral("\\A[a-z][a-z0-9-]{0,39}\\z"));
    return pattern.match(text).hasMatch();
}

bool isDrawing(const QString& text)
{
    return text.startsWith(prefix());
}

std::optional<QString> resolve(const QString& reference, const std::optional<QString>& folder)
{
    if (!isDrawing(reference))
        return std::nullopt;
    return DeviceFiles::plainFile(reference.mid(prefix().size()), folder);
}

std::optional<QString> bindKey(const JSONObject& part)
{
    const JSONValue* bind = part.find(QStringLiteral("bind"));
    const std::optional<QString> text = bind ? bind->stringValue() : std::nullopt;
    if (!text)
        return std::nullopt;
    const Bindings::ParseResult parsed = Bindings::parse(*text);
    const Binding* binding = parsed ? parsed.expression->bindingValue() : nullptr;
    // A text that doesn't parse, an expression that is more than one binding and a binding with a
    // path all end here.
    if (!binding || !binding->path.isEmpty())
        return std::nullopt;
    return binding->root;
}

std::vector<JSONObject> canvases(const JSONObject& document)
{
    std::vector<JSONObject> found;
    if (const JSONValue* cards = document.find(QStringLiteral("cards")))
        collect(*cards, found);
    return found;
}

} // namespace Markup
} // namespace merrowby
