// Heatmap, steps, map, chart and table parts, map places and table columns.

#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckDataParts_p.h"
#include "core/validate/CheckImageSources_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::MemberPath;

using CheckWords::indexed;
using CheckWords::joinPath;

namespace {

constexpr double minHeatmapDays = 7;
constexpr double maxHeatmapDays = 371;
constexpr double minMapRadius = 0.05;
constexpr double maxMapRadius = 10000;
constexpr double maxTableRows = 500;

// The coordinates of a place, each with its limit in degrees either side of 0.
const std::pair<QStringView, double> coordinates[] = {{u"lat", 90}, {u"lng", 180}};

BindingContext inTemplate(const BindingContext& context)
{
    BindingContext inner = context;
    inner.inTemplate = true;
    return inner;
}

} // namespace

DataPartChecker::DataPartChecker(CheckContext& context) : m_context(context), m_texts(context), m_values(context) {}

void DataPartChecker::checkHeatmap(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                                   const BindingContext& context)
{
    const auto at = [&](QStringView key) { return MemberPath(path, key); };
    m_values.checkListValue(main, at(u"heatmap"), context);
    if (const JSONValue* days = part.find(QStringLiteral("days")))
        m_context.number(*days, at(u"days"), minHeatmapDays, maxHeatmapDays, true);
    if (const JSONValue* max = part.find(QStringLiteral("max")))
        m_values.checkNumberOrBinding(*max, at(u"max"), context);
    if (const JSONValue* hue = part.find(QStringLiteral("hue")))
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), at(u"hue"), context);
    if (const JSONValue* start = part.find(QStringLiteral("start")))
        m_context.oneOf(*start, Catalogue::weekStarts(), at(u"start"));
    checkDayClick(part.find(QStringLiteral("on_select")), at(u"on_select"),
                  {QStringLiteral("date"), QStringLiteral("value")});
}

void DataPartChecker::checkSteps(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                                 const BindingContext& context)
{
    const auto at = [&](QStringView key) { return MemberPath(path, key); };
    m_values.checkListValue(main, at(u"steps"), context);
    const BindingContext row = inTemplate(context);
    static constexpr QStringView rowKeys[] = {u"label", u"state", u"note"};
    const auto found = CheckWords::findEach(part, rowKeys);
    for (std::size_t k = 0; k < found.size(); ++k)
        if (found[k])
            m_texts.checkTextOrBinding(*found[k], at(rowKeys[k]), row);
    // A state written out is a state word, whatever its case and the blanks around it.
    if (const std::optional<QString> state = part.value(QStringLiteral("state")).stringValue();
        state && !state->contains(u'$'))
        m_context.oneOf(JSONValue(Unicode::toLower(Unicode::trimmed(*state))), Catalogue::stepStates(), at(u"state"));
    if (const JSONValue* direction = part.find(QStringLiteral("direction")))
        m_context.oneOf(*direction, Catalogue::stepDirections(), at(u"direction"));
    ImageSourceChecker(m_context).checkPictureClick(part, path, QStringLiteral("item"));
}

void DataPartChecker::checkMap(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                               const BindingContext& context)
{
    const auto at = [&](QStringView key) { return MemberPath(path, key); };
    const QStringList pin{QStringLiteral("lat"), QStringLiteral("lng"), QStringLiteral("label"), QStringLiteral("icon"),
                          QStringLiteral("hue")};
    const QStringList point{QStringLiteral("lat"), QStringLiteral("lng")};
    m_values.checkListValue(main, at(u"map"), context);
    if (const JSONArray* places = main.arrayValue()) {
        const MemberPath placesPath = at(u"map");
        for (size_t i = 0; i < places->size(); ++i)
            checkPlace((*places)[i], MemberPath::element(placesPath, i), pin, context);
    }
    if (const JSONValue* route = part.find(QStringLiteral("route"))) {
        m_values.checkListValue(*route, at(u"route"), context);
        if (const JSONArray* points = route->arrayValue()) {
            const MemberPath pointsPath = at(u"route");
            for (size_t i = 0; i < points->size(); ++i)
                checkPlace((*points)[i], MemberPath::element(pointsPath, i), point, context);
        }
    }
    if (const JSONValue* center = part.find(QStringLiteral("center"))) {
        if (center->stringValue().value_or(QString()).startsWith(u'$'))
            m_texts.checkTextOrBinding(*center, at(u"center"), context);
        else
            checkPlace(*center, at(u"center"), point, context);
    }
    if (const JSONValue* radius = part.find(QStringLiteral("radius"))) {
        if (radius->isNumber())
            m_context.number(*radius, at(u"radius"), minMapRadius, maxMapRadius);
        else
            m_values.checkNumberOrBinding(*radius, at(u"radius"), context);
    }
    if (const JSONValue* height = part.find(QStringLiteral("height")))
        m_context.oneOf(*height, Catalogue::sizes(), at(u"height"));
    ImageSourceChecker(m_context).checkPictureClick(part, path, QStringLiteral("item"));
}

void DataPartChecker::checkChart(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                                 const BindingContext& context)
{
    const auto at = [&](QStringView key) { return MemberPath(path, key); };
    m_values.checkListValue(main, at(u"chart"), context);
    if (const JSONValue* kind = part.find(QStringLiteral("kind")))
        m_context.oneOf(*kind, Catalogue::chartKinds(), at(u"kind"));
    if (const JSONValue* height = part.find(QStringLiteral("height")))
        m_context.oneOf(*height, Catalogue::sizes(), at(u"height"));
    if (const JSONValue* hue = part.find(QStringLiteral("hue")))
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), at(u"hue"), context);
    if (const JSONValue* tone = part.find(QStringLiteral("tone")))
        m_texts.oneOfOrBinding(*tone, Catalogue::tones(), at(u"tone"), context);
}

void DataPartChecker::checkTable(const JSONValue& main, const JSONObject& part, const CheckWords::MemberPath& path,
                                 const BindingContext& context)
{
    const auto at = [&](QStringView key) { return MemberPath(path, key); };
    m_values.checkListValue(main, at(u"table"), context);
    if (const JSONValue* limit = part.find(QStringLiteral("limit")))
        m_context.number(*limit, at(u"limit"), 1, maxTableRows, true);
    if (const JSONValue* empty = part.find(QStringLiteral("empty")))
        m_texts.checkTextOrBinding(*empty, at(u"empty"), context);
    checkTableColumns(part.find(QStringLiteral("columns")), at(u"columns"), context);
}

void DataPartChecker::checkPlace(const JSONValue& value, const CheckWords::MemberPath& path, const QStringList& allowed,
                                 const BindingContext& context)
{
    const JSONObject* place =
        m_context.object(value, path, QStringLiteral("a place like { \"lat\": 51.5, \"lng\": -0.12 }"));
    if (!place)
        return;
    m_context.unknownKeys(*place, allowed, path, QStringLiteral("a place"));
    m_context.requireKeys(*place, {QStringLiteral("lat"), QStringLiteral("lng")}, path, QStringLiteral("a place"));
    for (const auto& [key, limit] : coordinates) {
        const JSONValue* coordinate = place->find(key.toString());
        if (!coordinate)
            continue;
        const MemberPath keyPath(path, key);
        if (coordinate->isNumber())
            m_context.number(*coordinate, keyPath, -limit, limit);
        else
            m_values.checkNumberOrBinding(*coordinate, keyPath, context);
    }
    for (const QStringView key : {u"label", u"icon"}) {
        if (const JSONValue* text = place->find(key.toString()))
            m_texts.checkTextOrBinding(*text, MemberPath(path, key), context);
    }
    if (const JSONValue* hue = place->find(QStringLiteral("hue")))
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), MemberPath(path, u"hue"), context);
}

void DataPartChecker::checkTableColumns(const JSONValue* value, const CheckWords::MemberPath& path,
                                        const BindingContext& context)
{
    if (!value) {
        m_context.error(path, QStringLiteral("missing_key"),
                        QStringLiteral("A table needs 'columns', e.g. [{ \"label\": \"Port\", \"value\": "
                                       "\"$item.port\" }]"));
        return;
    }
    const JSONArray* columns = m_context.array(
        *value, path, QStringLiteral("an array of columns like [{ \"label\": \"Port\", \"value\": \"$item.port\" }]"));
    if (!columns)
        return;
    if (columns->empty())
        m_context.error(path, QStringLiteral("invalid_value"), QStringLiteral("A table needs at least one column"));
    const QStringList keys{QStringLiteral("label"), QStringLiteral("value"), QStringLiteral("mono")};
    const BindingContext row = inTemplate(context);
    for (size_t i = 0; i < columns->size(); ++i) {
        const MemberPath columnPath = MemberPath::element(path, i);
        const JSONObject* column = m_context.object((*columns)[i], columnPath, QStringLiteral("an object"));
        if (!column)
            continue;
        m_context.unknownKeys(*column, keys, columnPath, QStringLiteral("a table column"));
        m_context.requireKeys(*column, keys.mid(0, 2), columnPath, QStringLiteral("a table column"));
        if (const JSONValue* label = column->find(QStringLiteral("label")))
            m_texts.checkTextOrBinding(*label, MemberPath(columnPath, u"label"), context);
        if (const JSONValue* cell = column->find(QStringLiteral("value")))
            m_texts.checkTextOrBinding(*cell, MemberPath(columnPath, u"value"), row);
        if (const JSONValue* mono = column->find(QStringLiteral("mono")))
            m_context.boolean(*mono, MemberPath(columnPath, u"mono"));
    }
}
} // namespace merrowby
