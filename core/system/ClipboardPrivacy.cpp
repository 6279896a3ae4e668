#include "core/system/ClipboardPrivacy.h"

#include "core/catalogue/Catalogue.h"
#include "core/expr/Bindings.h"
#include "core/text/Unicode.h"

#include <QStringView>

namespace merrowby {

namespace ClipboardPrivacy {

namespace {

// The keys that leave a step a pure state change: the kinds of the state steps, and these.
const QSet<QString>& plainKeys()
{
    static const QSet<QString> keys = [] {
        const QStringList& kinds = Catalogue::stateSteps();
        QSet<QString> plain(kinds.begin(), kinds.end());
        plain.unite({"if", "then", "else", "max", "as"});
        return plain;
    }();
    return keys;
}

bool isNameCharacter(char32_t c)
{
    return QChar::isLetterOrNumber(c) || c == U'_' || c == U'-';
}

void referencesIn(const QString& text, QSet<QString>& into)
{
    const QList<uint> points = text.toUcs4();
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (points[i] != U'$')
            continue;
        qsizetype end = i + 1;
        while (end < points.size() && isNameCharacter(char32_t(points[end])))
            ++end;
        if (end > i + 1) {
            const QList<uint> name = points.mid(i + 1, end - i - 1);
            into.insert(QString::fromUcs4(reinterpret_cast<const char32_t*>(name.constData()), name.size()));
        }
        i = end - 1;
    }
}

// The names after a "$" in every text of the value (object keys aside).
void references(const JSONValue& value, QSet<QString>& into)
{
    if (auto text = value.stringValue())
        referencesIn(*text, into);
    else if (const JSONArray* list = value.arrayValue())
        for (const JSONValue& element : *list)
            references(element, into);
    else if (const JSONObject* object = value.objectValue())
        for (const auto& member : *object)
            references(member.value, into);
}

QSet<QString> references(const JSONValue& value)
{
    QSet<QString> found;
    references(value, found);
    return found;
}

// The "as" names of clipboard.read steps in the list, including those of inner lists.
void readTargets(const JSONValue& steps, QSet<QString>& into)
{
    const JSONArray* list = steps.arrayValue();
    if (!list)
        return;
    for (const JSONValue& step : *list) {
        if (!step.isObject())
            continue;
        if (step.member(QStringLiteral("clipboard.read")))
            if (auto as = step["as"].stringValue())
                into.insert(*as);
        for (const char* inner : {"then", "else", "do"})
            readTargets(step[inner], into);
    }
}

// Whether the list, or a list inside it, holds a clipboard.read step.
bool hasReadStep(const JSONValue& steps)
{
    const JSONArray* list = steps.arrayValue();
    if (!list)
        return false;
    for (const JSONValue& step : *list) {
        if (!step.isObject())
            continue;
        if (step.member(QStringLiteral("clipboard.read")))
            return true;
        for (const char* inner : {"then", "else", "do"})
            if (hasReadStep(step[inner]))
                return true;
    }
    return false;
}

// The clipboard sources' keys and the clipboard.read results' names.
QSet<QString> seeds(const JSONValue& document)
{
    QSet<QString> found;
    if (const JSONObject* sources = document["sources"].objectValue())
        for (const auto& member : *sources)
            if (member.value.isObject() && member.value.member(QStringLiteral("clipboard")))
                found.insert(member.key);
    if (const JSONObject* actions = document["actions"].objectValue())
        for (const auto& member : *actions)
            readTargets(member.value["steps"], found);
    return found;
}

// Whether the step, or any step of its "then" and "else" lists at any depth, does more than
// change state.
bool actsBeyondState(const JSONValue& step)
{
    const JSONObject* object = step.objectValue();
    if (!object)
        return false;
    for (const auto& member : *object)
        if (!plainKeys().contains(member.key))
            return true;
    for (const char* inner : {"then", "else"})
        if (const JSONArray* list = step[inner].arrayValue())
            for (const JSONValue& nested : *list)
                if (actsBeyondState(nested))
                    return true;
    return false;
}

class Taint {
public:
    explicit Taint(QSet<QString> start) : tainted(std::move(start)) {}

    QSet<QString> tainted;
    bool changed = false;

    void add(const QString& name)
    {
        if (!tainted.contains(name)) {
            tainted.insert(name);
            changed = true;
        }
    }

    bool meets(const JSONValue& value, bool itemTaint) const
    {
        const QSet<QString> found = references(value);
        if (itemTaint && found.contains(QStringLiteral("item")))
            return true;
        return found.intersects(tainted);
    }

    void propagate(const JSONValue& steps, bool itemTaint, bool forcing)
    {
        const JSONArray* list = steps.arrayValue();
        if (!list)
            return;
        for (const JSONValue& step : *list) {
            const JSONObject* object = step.objectValue();
            if (!object)
                continue;
            for (const QString& kind : Catalogue::stateSteps())
                if (const JSONObject* writes = step[kind].objectValue())
                    for (const auto& write : *writes)
                        if (forcing || meets(write.value, itemTaint))
                            add(write.key);
            if (auto as = step["as"].stringValue()) {
                JSONObject rest;
                for (const auto& member : *object)
                    if (member.key != QLatin1String("as") && member.key != QLatin1String("then")
                        && member.key != QLatin1String("else") && member.key != QLatin1String("do"))
                        rest.insert(member.key, member.value);
                if (forcing || meets(JSONValue(std::move(rest)), itemTaint))
                    add(*as);
            }
            const JSONValue* condition = step.member(QStringLiteral("if"));
            const bool conditionTainted = forcing || (condition && meets(*condition, itemTaint));
            propagate(step["then"], itemTaint, conditionTainted);
            propagate(step["else"], itemTaint, conditionTainted);
            bool loopTainted = false;
            if (const JSONValue* each = step.member(QStringLiteral("each"))) {
                loopTainted = meets(*each, itemTaint);
                propagate(step["do"], loopTainted, forcing || loopTainted);
            }
            // What runs after a step that acted on copied contents reveals them by running.
            if ((conditionTainted || loopTainted) && actsBeyondState(step))
                forcing = true;
        }
    }
};

} // namespace

JSONValue hidden()
{
    return JSONValue(QStringLiteral("(hidden: holds what you copied)"));
}

QString loggedPlaceholder()
{
    return QStringLiteral("(hidden)");
}

QString hiddenError()
{
    return QStringLiteral("It failed (the details are hidden: this app holds what you copied). The card shows them.");
}

bool readsClipboard(const JSONValue& document)
{
    if (const JSONObject* sources = document["sources"].objectValue())
        for (const auto& member : *sources)
            if (member.value.isObject() && member.value.member(QStringLiteral("clipboard")))
                return true;
    if (const JSONObject* actions = document["actions"].objectValue())
        for (const auto& member : *actions)
            if (hasReadStep(member.value["steps"]))
                return true;
    return false;
}

QSet<QString> keys(const JSONValue& document)
{
    QSet<QString> start = seeds(document);
    if (start.isEmpty())
        return {};
    start.insert(QStringLiteral("args"));
    Taint taint(std::move(start));
    const JSONObject* actions = document["actions"].objectValue();
    const JSONObject* sources = document["sources"].objectValue();
    do {
        taint.changed = false;
        if (actions)
            for (const auto& action : *actions)
                taint.propagate(action.value["steps"], false, false);
        if (sources)
            for (const auto& source : *sources)
                if (taint.meets(source.value, false))
                    taint.add(source.key);
    } while (taint.changed);

    QSet<QString> answer;
    const JSONObject* state = document["state"].objectValue();
    for (const QString& name : std::as_const(taint.tainted))
        if ((state && state->contains(name)) || (sources && sources->contains(name)))
            answer.insert(name);
    return answer;
}

JSONObject loggable(const JSONObject& args, const JSONValue& document)
{
    if (!readsClipboard(document))
        return args;
    JSONObject hiddenArgs;
    for (const auto& member : args)
        hiddenArgs.insert(member.key,
                          member.key == QLatin1String("files") ? member.value : JSONValue(loggedPlaceholder()));
    return hiddenArgs;
}

JSONObject forAgents(const JSONObject& state, const JSONValue& document)
{
    const QSet<QString> held = keys(document);
    if (held.isEmpty())
        return state;
    JSONObject shown;
    for (const auto& member : state)
        shown.insert(member.key, held.contains(member.key) ? hidden() : member.value);
    return shown;
}

JSONValue forAgents(const JSONObject& state, const QString& path, const JSONValue& document)
{
    const QStringList pieces = path.split(u'.', Qt::SkipEmptyParts);
    const QString first = pieces.isEmpty() ? QString() : pieces.first();
    if (keys(document).contains(first))
        return hidden();
    return Bindings::select(path, JSONValue(state));
}

JSONValue resultForAgents(const JSONValue& result, const JSONValue& document)
{
    if (result.isNull() || !readsClipboard(document))
        return result;
    return hidden();
}

QString errorForAgents(const QString& message, const JSONValue& document)
{
    return readsClipboard(document) ? hiddenError() : message;
}

QSet<QString> dropped(const JSONValue& oldDocument, const JSONValue& newDocument)
{
    return keys(oldDocument) - keys(newDocument);
}

bool isStoredSecret(const QString& text, const QStringList& secrets)
{
    const QString copied = Unicode::trimmedWithLineBreaks(text);
    if (copied.isEmpty())
        return false;
    for (const QString& secret : secrets) {
        const qsizetype length = Unicode::graphemeCount(secret);
        if (length <= 3)
            continue;
        if (copied == secret || (length > 7 && copied.contains(secret)))
            return true;
    }
    return false;
}

} // namespace ClipboardPrivacy
} // namespace merrowby
