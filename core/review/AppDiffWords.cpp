/*
 * Puts parts of an app document into short English phrases for Markdown summaries. `sourceWords`,
 * `stepWords` and `shortcutWords` return lists, so that a caller can compare two versions phrase
 * by phrase before `spokenList` joins the result. `effectWords` describes a captured card element
 * from its JSON text. Names and addresses from the document go through `quoted`, `escaped` or
 * `hostOrText` on their way into a phrase. Members are visited in a fixed order, so that equal
 * objects give equal words, which `effectChanges` needs for its pairing.
 */
#include "core/review/AppDiffWords.h"

#include "core/catalogue/Catalogue.h"
#include "core/json/JSONValue.h"
#include "core/platform/Platforms.h"
#include "core/review/AppDiff.h"
#include "core/text/Unicode.h"

#include <QSet>
#include <QStringView>
#include <QUrl>

#include <algorithm>

namespace merrowby {

namespace AppDiff {

namespace {

const QString ellipsis = QStringLiteral("\u2026");

// Member names in ascending code-point order.
QStringList sortedKeys(const JSONObject& object)
{
    return Unicode::sortedByCodePoints(object.keys());
}

// The action a trigger member names: itself as a text, its own "action" text, else "an action".
QString actionName(const JSONValue& member)
{
    if (auto name = member.stringValue())
        return *name;
    if (auto name = member[QStringLiteral("action")].stringValue())
        return *name;
    return QStringLiteral("an action");
}

// The step kinds the action engine runs; the catalogue holds the same set in its own order.
bool isStepKind(const QString& key)
{
    // Built once, on the first call, so that later lookups don't search the catalogue's list.
    static const QSet<QString> kinds = [] {
        QSet<QString> set;
        for (const QString& kind : Catalogue::stepOrder())
            set.insert(kind);
        return set;
    }();
    return kinds.contains(key);
}

// `phrases` is shared by the whole recursion, so a phrase said in one branch isn't repeated for
// another, and the order is that of first appearance.
void walkSteps(const JSONValue& steps, QStringList& phrases)
{
    const JSONArray* list = steps.arrayValue();
    if (!list)
        return;
    for (const JSONValue& step : *list) {
        const JSONObject* members = step.objectValue();
        if (!members)
            continue;
        // Which branch runs isn't known here, so both are described. If `then` shows a toast and
        // `else` shows a toast and refreshes a source, the result is one notification phrase and
        // one refresh phrase.
        if (members->contains(QStringLiteral("if"))) {
            walkSteps(members->value(QStringLiteral("then")), phrases);
            walkSteps(members->value(QStringLiteral("else")), phrases);
            continue;
        }
        if (members->contains(QStringLiteral("each"))) {
            const JSONValue* inner = members->find(QStringLiteral("steps"));
            walkSteps(inner ? *inner : members->value(QStringLiteral("do")), phrases);
            continue;
        }
        // A step gives at most one phrase, for the first member name in code-point order that is a
        // step kind. Other members are passed over, and a step without a known kind adds nothing.
        for (const QString& key : sortedKeys(*members)) {
            if (!isStepKind(key))
                continue;
            const QString phrase = stepWord(key, members->value(key));
            if (!phrases.contains(phrase))
                phrases.append(phrase);
            break;
        }
    }
}

// "your iPhone", "your computer", or the platform word as typed.
QString platformWords(const QString& platform)
{
    if (platform == Platforms::ios)
        return QStringLiteral("your iPhone");
    if (platform == Platforms::macos)
        return QStringLiteral("your computer");
    return escaped(platform);
}

} // namespace

// A backtick would end the code span early, so it becomes an apostrophe. Don't pass text through
// `escaped` first: backslashes inside a code span show as they are.
QString quoted(const QString& text)
{
    QString inner = text;
    inner.replace(u'`', u'\'');
    return u'`' + inner + u'`';
}

// Turns a_b into a\_b. The backslash is itself in the list, so a second pass would escape the
// escapes: apply this once, and after any shortening, or the cut could part a backslash from its
// character.
QString escaped(const QString& text)
{
    static const QString special = QStringLiteral("\\`*_~[]<>#!");
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (special.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

QString shortened(const QString& text, qsizetype limit)
{
    // Fewer UTF-16 units than the limit can't hold more characters than it.
    if (text.size() <= limit)
        return text;
    // Only the start is read: a break before the end of the part read doesn't depend on what
    // follows it, so the part grows until it holds more than `limit` characters or is the text.
    qsizetype window = std::min(text.size(), (limit + 1) * 4);
    for (;;) {
        // The boundaries include both ends of the part read, so there is one more of them than
        // there are characters.
        const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(QStringView(text).left(window));
        const qsizetype characters = qsizetype(bounds.size()) - 1;
        // The end of a partial window may fall inside a character, so one character more than the
        // limit isn't proof enough unless the window is the whole text. With `limit` 60, 61 plain
        // letters are read whole and cut to 60 and the ellipsis. The window doubles up to the
        // text's size, so the loop ends.
        if (characters > limit + 1 || (window == text.size() && characters > limit))
            return text.left(bounds[size_t(limit)]) + ellipsis;
        if (window == text.size())
            return text;
        window = std::min(text.size(), window * 2);
    }
}

QString hostOrText(const QString& text)
{
    // Strict parsing rejects a malformed address where the default mode would try to repair it.
    const QUrl url(text, QUrl::StrictMode);
    // The host as its ASCII form: a decoded international name can pass for another one.
    const QString host = url.host(QUrl::EncodeUnicode);
    // Only the host is shown, without path or query. An address with a scheme but no host, such as
    // a mail link, falls back to its own text.
    if (url.isValid() && !url.scheme().isEmpty() && !host.isEmpty())
        return escaped(host);
    return escaped(shortened(text, 60));
}

// Four phrases read "a, b, c and d", five read "a, b, c and 2 more". The count is therefore at
// least 2.
QString spokenList(const QStringList& phrases)
{
    const qsizetype count = phrases.size();
    if (count == 0)
        return {};
    if (count == 1)
        return phrases.first();
    if (count <= 4)
        return phrases.mid(0, count - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + phrases.last();
    return phrases.mid(0, 3).join(QStringLiteral(", ")) + QStringLiteral(" and ") + QString::number(count - 3)
           + QStringLiteral(" more");
}

QString countWord(qsizetype count, const QString& noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QStringList scriptLines(const QString& text)
{
    // A final line break ends the last line and doesn't begin another: "a\nb\n" is two lines,
    // "a\n\n" is "a" and an empty line, and an empty text has none. The split gives at least one
    // part, so `last` has something to read.
    QStringList lines = text.split(u'\n', Qt::KeepEmptyParts);
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString singular(const QString& section)
{
    if (section == u"settings")
        return QStringLiteral("setting");
    if (section == u"sources")
        return QStringLiteral("source");
    if (section == u"scripts")
        return QStringLiteral("script");
    if (section == u"actions")
        return QStringLiteral("action");
    return QStringLiteral("shortcut");
}

QStringList sourceWords(const JSONValue& source)
{
    QStringList phrases;
    if (!source.isObject())
        return phrases;
    if (auto script = source[QStringLiteral("script")].stringValue())
        phrases.append(QStringLiteral("runs script ") + quoted(*script));
    if (auto cli = source[QStringLiteral("cli")].stringValue())
        phrases.append(QStringLiteral("runs ") + quoted(*cli));
    if (auto inbox = source[QStringLiteral("inbox")].stringValue())
        phrases.append(QStringLiteral("listens on inbox ") + quoted(*inbox));
    for (const char* key : {"fetch", "url"}) {
        if (auto address = source[key].stringValue())
            phrases.append(QStringLiteral("fetches from ") + hostOrText(*address));
    }
    // `%g` writes 60 as "60" and 0.5 as "0.5", with six significant digits at most.
    if (auto every = source[QStringLiteral("every")].numberValue())
        phrases.append(QStringLiteral("every ") + QString::asprintf("%g", *every) + QStringLiteral(" s"));
    if (const JSONArray* platforms = source[QStringLiteral("platforms")].arrayValue()) {
        QStringList named;
        for (const JSONValue& platform : *platforms) {
            if (auto word = platform.stringValue())
                named.append(platformWords(*word));
        }
        if (!named.isEmpty())
            phrases.append(QStringLiteral("on ") + spokenList(named));
    }
    return phrases;
}

QStringList stepWords(const JSONValue& steps)
{
    QStringList phrases;
    walkSteps(steps, phrases);
    return phrases;
}

QString stepWord(const QString& kind, const JSONValue& value)
{
    const std::optional<QString> text = value.stringValue();
    if (kind == u"script")
        return QStringLiteral("runs script ") + quoted(text.value_or(QStringLiteral("?")));
    // The value is a command text or an array of words, of which only the first, the program, is
    // named. A changed argument in an array therefore leaves the phrase as it was.
    if (kind == u"cli") {
        QString program = text.value_or(QStringLiteral("?"));
        if (const JSONArray* words = value.arrayValue(); words && !words->empty()) {
            if (auto first = words->front().stringValue())
                program = *first;
        }
        return QStringLiteral("runs ") + quoted(program);
    }
    if (kind == u"send") {
        if (const JSONObject* inboxes = value.objectValue(); inboxes && !inboxes->isEmpty())
            return QStringLiteral("sends to ") + quoted(sortedKeys(*inboxes).first());
        return QStringLiteral("sends to your devices");
    }
    if (kind == u"fetch") {
        QString address = text.value_or(QStringLiteral("?"));
        if (auto url = value[QStringLiteral("url")].stringValue(); value.isObject() && url)
            address = *url;
        return QStringLiteral("fetches from ") + hostOrText(address);
    }
    if (kind == u"open")
        return QStringLiteral("opens ") + hostOrText(text.value_or(QStringLiteral("a link")));
    // These kinds share one phrase, and `walkSteps` drops repeats, so a run of state steps is told
    // once.
    if (Catalogue::stateSteps().contains(kind))
        return QStringLiteral("updates its state");
    if (kind == u"refresh")
        return QStringLiteral("refreshes ") + quoted(text.value_or(QStringLiteral("a source")));
    if (kind == u"notify" || kind == u"toast")
        return QStringLiteral("shows a notification");
    if (kind == u"notch")
        return QStringLiteral("shows an alert in the notch");
    return quoted(kind);
}

QStringList shortcutWords(const QString& name, const JSONValue& entry)
{
    // The name decides the meaning: `actions` maps action names to keys, and another name stands
    // for a key that opens the app.
    if (name != u"actions")
        return {QStringLiteral("a key that opens it")};
    QStringList phrases;
    if (const JSONObject* actions = entry.objectValue()) {
        for (const QString& action : sortedKeys(*actions))
            phrases.append(QStringLiteral("a key that runs ") + quoted(action));
    }
    return phrases;
}

QString newEntryWords(const QString& section, const QString& name, const JSONValue& entry)
{
    if (section == u"scripts")
        return countWord(scriptLines(entry.stringValue().value_or(QString())).size(), QStringLiteral("line"));
    // Joined with commas, not with `spokenList`, which would fold a fifth phrase into "and 2
    // more".
    if (section == u"sources")
        return sourceWords(entry).join(QStringLiteral(", "));
    if (section == u"actions") {
        const JSONValue* steps = entry.member(QStringLiteral("steps"));
        return spokenList(stepWords(steps ? *steps : entry));
    }
    if (section == u"shortcuts")
        return spokenList(shortcutWords(name, entry));
    if (section == u"settings") {
        if (auto type = entry[QStringLiteral("type")].stringValue())
            return QStringLiteral("a ") + escaped(*type) + QStringLiteral(" setting");
    }
    return {};
}

QString effectWords(const QString& effect)
{
    const std::optional<JSONValue> parsed = JSONValue::parse(effect);
    const JSONObject* members = parsed ? parsed->objectValue() : nullptr;
    if (!members)
        return quoted(shortened(effect, 80));

    // The first key present in the order of `labelKeys` decides, even if its value isn't a text;
    // the element is then called "something".
    std::optional<QString> label;
    for (const QString& key : labelKeys) {
        if (const JSONValue* value = members->find(key)) {
            label = value->stringValue();
            break;
        }
    }

    QStringList phrases;
    // `action` goes before `on`, and `args` is mentioned only when neither is there. A change in
    // `args` beside an action thus leaves the words equal, and `effectChanges` can pair the two
    // versions.
    const JSONValue* action = members->find(QStringLiteral("action"));
    if (!action)
        action = members->find(QStringLiteral("on"));
    if (action)
        phrases.append(QStringLiteral("runs ") + quoted(actionName(*action)));
    else if (members->contains(QStringLiteral("args")))
        phrases.append(QStringLiteral("passes values to an action"));
    if (const JSONValue* submit = members->find(QStringLiteral("submit")))
        phrases.append(QStringLiteral("runs ") + quoted(actionName(*submit)) + QStringLiteral(" when submitted"));
    for (const char* key : {"url", "link", "href", "open", "preview"}) {
        if (auto address = members->value(QString::fromLatin1(key)).stringValue())
            phrases.append(QStringLiteral("opens ") + hostOrText(*address));
    }
    if (members->contains(QStringLiteral("confirm")))
        phrases.append(QStringLiteral("asks before it runs"));
    const QStringList keys = sortedKeys(*members);
    for (const QString& key : keys) {
        if (!key.startsWith(QLatin1String("on_")))
            continue;
        // `on_long_press` with the action `save` reads "runs `save` on long press".
        QString spoken = key;
        spoken.replace(u'_', u' ');
        phrases.append(QStringLiteral("runs ") + quoted(actionName(members->value(key))) + u' ' + escaped(spoken));
    }
    // Tells of addresses under names not covered above. The test is only for "://" somewhere in
    // the text; `hostOrText` then picks the host or falls back to the text.
    for (const QString& key : keys) {
        if (effectKeys.contains(key) || key.startsWith(QLatin1String("on_")) || labelKeys.contains(key))
            continue;
        if (auto text = members->value(key).stringValue(); text && text->contains(QLatin1String("://")))
            phrases.append(QStringLiteral("loads from ") + hostOrText(*text));
    }

    // Shortened before it is escaped, so that the added backslashes don't count towards the 60
    // characters.
    QString words = label ? QStringLiteral("\u201c") + escaped(shortened(*label, 60)) + QStringLiteral("\u201d")
                          : QStringLiteral("something");
    if (!phrases.isEmpty())
        words += QStringLiteral(", which ") + spokenList(phrases);
    return words;
}

} // namespace AppDiff
} // namespace merrowby
