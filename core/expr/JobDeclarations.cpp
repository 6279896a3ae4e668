/*
 * Reads job declarations straight from the document's JSON on each call, keeping nothing but the
 * one idle record. A missing or wrongly shaped level ends the walk with "not a job" or an empty
 * list.
 */
#include "core/expr/JobDeclarations.h"

#include "core/text/Unicode.h"

#include <algorithm>

namespace merrowby {

bool JobDeclarations::isJob(const JSONValue& app, const QString& action)
{
    const JSONValue* actions = app.member(QStringLiteral("actions"));
    const JSONValue* declaration = actions ? actions->member(action) : nullptr;
    const JSONValue* job = declaration ? declaration->member(QStringLiteral("job")) : nullptr;
    // A value that is not a boolean gives an empty optional, which never equals true, so the text
    // "true" doesn't declare a job.
    return job && job->boolValue() == true;
}

QStringList JobDeclarations::names(const JSONValue& app)
{
    QStringList result;
    const JSONValue* actions = app.member(QStringLiteral("actions"));
    const JSONObject* declarations = actions ? actions->objectValue() : nullptr;
    if (!declarations)
        return result;
    for (const JSONObject::Member& action : *declarations) {
        const JSONValue* job = action.value.member(QStringLiteral("job"));
        if (job && job->boolValue() == true)
            result.push_back(action.key);
    }
    // Names are texts, so canonically equivalent spellings order alike: compare composed forms.
    std::stable_sort(result.begin(), result.end(), [](const QString& a, const QString& b) {
        // Names with the same composed form tie, and the stable sort leaves them in the object's
        // order.
        return Unicode::compareCodePoints(Unicode::nfc(a), Unicode::nfc(b)) < 0;
    });
    return result;
}

const JSONValue& JobDeclarations::idle()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const JSONValue record{
        {"status", "idle"},   {"progress", nullptr}, {"done", 0},        {"total", 0},
        {"started", nullptr}, {"ended", nullptr},    {"error", nullptr},
    };
    return record;
}
} // namespace merrowby
