/*
 * Recognises live camera parts in a JSON document by parsing the "player" text. The name parser
 * decides what counts as a camera, and both the bubble test and the recursive search go through
 * it, so a change to the accepted spelling reaches them together. Nothing is remembered from one
 * document to the next.
 */
#include "core/platform/LiveCamera.h"

namespace merrowby {

namespace {

bool isLivePart(const JSONValue& part)
{
    const JSONValue* player = part.member(QStringLiteral("player"));
    const std::optional<QString> text = player ? player->stringValue() : std::nullopt;
    return text && LiveCamera::name(*text).has_value();
}

bool holdsLivePart(const JSONValue& value)
{
    if (const JSONArray* array = value.arrayValue()) {
        for (const JSONValue& element : *array)
            if (holdsLivePart(element))
                return true;
        return false;
    }
    const JSONObject* object = value.objectValue();
    if (!object)
        return false;
    // The object itself is tested before its members, so the search stops at the outermost live
    // part.
    if (isLivePart(value))
        return true;
    for (const JSONObject::Member& member : *object)
        if (holdsLivePart(member.value))
            return true;
    return false;
}

} // namespace

std::optional<QString> LiveCamera::name(const QString& player)
{
    if (player == u"camera")
        return QString();
    static const QString prefix = QStringLiteral("camera:");
    if (!player.startsWith(prefix))
        return std::nullopt;
    // Spaces and tabs only: a line break is part of the name.
    qsizetype begin = prefix.size(), end = player.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(player.at(begin)))
        ++begin;
    // For "camera: Desk " begin moves from 7 to 8 and end from 13 to 12, giving "Desk". With
    // nothing but blanks after the colon the two meet and the name is empty, the same as for plain
    // "camera".
    while (end > begin && blank(player.at(end - 1)))
        --end;
    return player.mid(begin, end - begin);
}

bool LiveCamera::isBubble(const JSONValue& part)
{
    const JSONObject* object = part.objectValue();
    if (!object || object->isEmpty())
        return false;
    // An array under "column" settles the answer, whatever player the part itself has: two items
    // or none make it no bubble.
    if (const JSONValue* column = part.member(QStringLiteral("column")); column && column->arrayValue()) {
        const JSONArray& items = *column->arrayValue();
        return items.size() == 1 && isBubble(items.front());
    }
    if (!isLivePart(part))
        return false;
    const JSONValue* shape = part.member(QStringLiteral("shape"));
    return shape && shape->stringValue() == QStringLiteral("circle");
}

bool LiveCamera::shown(const JSONValue& document)
{
    const JSONValue* cards = document.member(QStringLiteral("cards"));
    if (!cards || !cards->arrayValue())
        return false;
    for (const JSONValue& card : *cards->arrayValue()) {
        const JSONObject* object = card.objectValue();
        if (!object || object->isEmpty())
            continue;
        if (const JSONValue* layout = card.member(QStringLiteral("layout")); layout && holdsLivePart(*layout))
            return true;
    }
    return false;
}

} // namespace merrowby
