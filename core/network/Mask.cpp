/*
 * Hides known secrets in text and JSON by replacing each occurrence with four bullets. `value`
 * walks arrays and objects by calling itself and passes each string it meets to `text`, building
 * new containers so that the caller's value stays as it was.
 */
#include "core/network/Mask.h"

namespace merrowby {

namespace Mask {

QString text(QString text, const QStringList& secrets)
{
    static const QString dots = QString::fromUtf8("\u2022\u2022\u2022\u2022");
    // The match is exact, case included, and the mask has one fixed length, so it doesn't tell how
    // long the secret was.
    for (const QString& secret : secrets)
        if (secret.size() >= shortest)
            text.replace(secret, dots);
    return text;
}

JSONValue value(const JSONValue& value, const QStringList& secrets)
{
    if (secrets.isEmpty())
        return value;
    if (std::optional<QString> string = value.stringValue())
        return JSONValue(text(*string, secrets));
    if (const JSONArray* elements = value.arrayValue()) {
        JSONArray out;
        out.reserve(elements->size());
        for (const JSONValue& element : *elements)
            out.push_back(Mask::value(element, secrets));
        return JSONValue(std::move(out));
    }
    if (const JSONObject* members = value.objectValue()) {
        std::vector<JSONObject::Member> out;
        out.reserve(members->members().size());
        for (const JSONObject::Member& member : *members)
            out.push_back({member.key, Mask::value(member.value, secrets)});
        return JSONValue(JSONObject::fromMembers(std::move(out)));
    }
    return value;
}

} // namespace Mask
} // namespace merrowby
