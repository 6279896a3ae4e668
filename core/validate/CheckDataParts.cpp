// Heatmap, steps, map, chart and table parts, map places and table columns.

#include "core/validate/CheckDataParts_p.h"

#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckImageSources_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::indexed;
using CheckWords::joinPath;

namespace {

constexpr double minHeatmapDays = 7;
constexpr double maxHeatmapDays = 371;
constexpr double minMapRadius = 0.05;
constexpr double maxMapRadius = 10000;
constexpr double maxTableRows = 500;

// The coordinates of a place, each with its limit in degrees either side of 0.
const std::pair<const char*, double> coordinates[] = {{"lat", 90}, {"lng", 180}};

BindingContext inTemplate(const BindingContext& context)
{
    BindingContext inner = context;
    inner.inTemplate = true;
    return inner;
}

} // namespace

DataPartChecker::DataPartChecker(CheckContext& context) : m_context(context), m_texts(context), m_values(context) {}

void DataPartChecker::checkHeatmap(const JSONValue& main, const JSONObject& part, const QString& path,
                                   const BindingContext& context)
{
    const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };
    m_values.checkListValue(main, at("heatmap"), context);
    if (const JSONValue* days = part.find(QStringLiteral("days")))
        m_context.number(*days, at("days"), minHeatmapDays, maxHeatmapDays, true);
    if (const JSONValue* max = part.find(QStringLiteral("max")))
        m_values.checkNumberOrBinding(*max, at("max"), context);
    if (const JSONValue* hue = part.find(QStringLiteral("hue")))
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), at("hue"), context);
    if (const JSONValue* start = part.find(QStringLiteral("start")))
        m_context.oneOf(*start, Catalogue::weekStarts(), at("start"));
    checkDayClick(part.find(QStringLiteral("on_select")), at("on_select"),
                  {QStringLiteral("date"), QStringLiteral("value")});
}

void DataPartChecker::checkSteps(const JSONValue& main, const JSONObject& part, const QString& path,
                                 const BindingContext& context)
{
    const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };
    m_values.checkListValue(main, at("steps"), context);
    const BindingContext row = inTemplate(context);
    for (const char* key : {"label", "state", "note"}) {
        if (const JSONValue* value = part.find(QString::fromLatin1(key)))
            m_texts.checkTextOrBinding(*value, at(key), row);
    }
    // A state written out is a state word, whatever its case and the blanks around it.
    if (const std::optional<QString> state = part.value(QStringLiteral("state")).stringValue();
        state && !state->contains(u'$'))
        m_context.oneOf(JSONValue(Unicode::toLower(Unicode::trimmed(*state))), Catalogue::stepStates(), at("state"));
    if (const JSONValue* direction = part.find(QStringLiteral("direction")))
        m_context.oneOf(*direction, Catalogue::stepDirections(), at("direction"));
    ImageSourceChecker(m_context).checkPictureClick(part, path, QStringLiteral("item"));
}

void DataPartChecker::checkMap(const JSONValue& main, const JSONObject& part, const QString& path,
                               const BindingContext& context)
{
    const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };
    const QStringList pin{QStringLiteral("lat"), QStringLiteral("lng"), QStringLiteral("label"), QStringLiteral("icon"),
                          QStringLiteral("hue")};
    const QStringList point{QStringLiteral("lat"), QStringLiteral("lng")};
    m_values.checkListValue(main, at("map"), context);
    if (const JSONArray* places = main.arrayValue()) {
        for (size_t i = 0; i < places->size(); ++i)
            checkPlace((*places)[i], indexed(at("map"), i), pin, context);
    }
    if (const JSONValue* route = part.find(QStringLiteral("route"))) {
        m_values.checkListValue(*route, at("route"), context);
        if (const JSONArray* points = route->arrayValue()) {
            for (size_t i = 0; i < points->size(); ++i)
                checkPlace((*points)[i], indexed(at("route"), i), point, context);
        }
    }
    if (const JSONValue* center = part.find(QStringLiteral("center"))) {
        if (center->stringValue().value_or(QString()).startsWith(u'$'))
            m_texts.checkTextOrBinding(*center, at("center"), context);
        else
            checkPlace(*center, at("center"), point, context);
    }
    if (const JSONValue* radius = part.find(QStringLiteral("radius"))) {
        if (radius->isNumber())
            m_context.number(*radius, at("radius"), minMapRadius, maxMapRadius);
        else
            m_values.checkNumberOrBinding(*radius, at("radius"), context);
    }
    if (const JSONValue* height = part.find(QStringLiteral("height")))
        m_context.oneOf(*height, Catalogue::sizes(), at("height"));
    ImageSourceChecker(m_context).checkPictureClick(part, path, QStringLiteral("item"));
}

void DataPartChecker::checkChart(const JSONValue& main, const JSONObject& part, const QString& path,
                                 const BindingContext& context)
{
    const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };
    m_values.checkListValue(main, at("chart"), context);
    if (const JSONValue* kind = part.find(QStringLiteral("kind")))
        m_context.oneOf(*kind, Catalogue::chartKinds(), at("kind"));
    if (const JSONValue* height = part.find(QStringLiteral("height")))
        m_context.oneOf(*height, Catalogue::sizes(), at("height"));
    if (const JSONValue* hue = part.find(QStringLiteral("hue")))
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), at("hue"), context);
    if (const JSONValue* tone = part.find(QStringLiteral("tone")))
        m_texts.oneOfOrBinding(*tone, Catalogue::tones(), at("tone"), context);
}

void DataPartChecker::checkTable(const JSONValue& main, const JSONObject& part, const QString& path,
                                 const BindingContext& context)
{
    const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };
    m_values.checkListValue(main, at("table"), context);
    if (const JSONValue* limit = part.find(QStringLiteral("limit")))
        m_context.number(*limit, at("limit"), 1, maxTableRows, true);
    if (const JSONValue* empty = part.find(QStringLiteral("empty")))
        m_texts.checkTextOrBinding(*empty, at("empty"), context);
    checkTableColumns(part.find(QStringLiteral("columns")), at("columns"), context);
}

void DataPartChecker::checkPlace(const JSONValue& value, const QString& path, const QStringList& allowed,
                                 const BindingContext& context)
{
    const JSONObject* place =
        m_context.object(value, path, QStringLiteral("a place like { \"lat\": 51.5, \"lng\": -0.12 }"));
    if (!place)
        return;
    m_context.unknownKeys(*place, allowed, path, QStringLiteral("a place"));
    m_context.requireKeys(*place, {QStringLiteral("lat"), QStringLiteral("lng")}, path, QStringLiteral("a place"));
    for (const auto& [key, limit] : coordinates) {
        const JSONValue* coordinate = place->find(QString::fromLatin1(key));
        if (!coordinate)
            continue;
        const QString keyPath = joinPath(path, QString::fromLatin1(key));
        if (coordinate->isNumber())
            m_context.number(*coordinate, keyPath, -limit, limit);
        else
            m_values.checkNumberOrBinding(*coordinate, keyPath, context);
    }
    for (const char* key : {"label", "icon"}) {
        if (const JSONValue* text = place->find(QString::fromLatin1(key)))
            m_texts.checkTextOrBinding(*text, joinPath(path, QString::fromLatin1(key)), context);
    }
    if (const JSONValue* hue = place->find(QStringLiteral("hue")))
        m_texts.oneOfOrBinding(*hue, Catalogue::hues(), joinPath(path, QStringLiteral("hue")), context);
}

void DataPartChecker::checkTableColumns(const JSONValue* value, const QString& path, const BindingContext& context)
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
        const QString columnPath = indexed(path, i);
        const JSONObject* column = m_context.object((*columns)[i], columnPath, QStringLiteral("an object"));
        if (!column)
            continue;
        m_context.unknownKeys(*column, keys, columnPath, QStringLiteral("a table column"));
        m_context.requireKeys(*column, keys.mid(0, 2), columnPath, QStringLiteral("a table column"));
        if (const JSONValue* label = column->find(QStringLiteral("label")))
            m_texts.checkTextOrBinding(*label, joinPath(columnPath, QStringLiteral("label")), context);
        if (const JSONValue* cell = column->find(QStringLiteral("value")))
            m_texts.checkTextOrBinding(*cell, joinPath(columnPath, QStringLiteral("value")), row);
        if (const JSONValue* mono = column->find(QStringLiteral("mono")))
            m_context.boolean(*mono, joinPath(columnPath, QStringLiteral("mono")));
    }
}
} // namespace merrowby
