/*
 * Checks the declared sources one at a time and gathers findings, permission needs and implied
 * action arguments in a shared CheckContext. Each source passes through the steps common to the
 * kinds, is required to have exactly one kind, and is then sent by that kind's catalogue row to
 * its own check. The helpers at the end, for triggers, timing, dotted paths and stray keys, serve
 * those checks too. Most problems are reported without stopping, so later members are still
 * examined; a source stops early only when its kind can't be settled or it isn't an object.
 */
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/SourceKinds.h"
#include "core/platform/SystemControls.h"
#include "core/text/Unicode.h"
#include "core/validate/CheckCommands_p.h"
#include "core/validate/CheckSources_p.h"
#include "core/validate/CheckWords_p.h"

#include <QRegularExpression>

namespace merrowby {

using CheckWords::joinPath;
using CheckWords::quotedList;

// The text and value checkers are built on the same context, so what they report lands beside this
// class's own findings. The context is held by reference and must outlive the checker.
SourceChecker::SourceChecker(CheckContext& context) : m_context(context), m_texts(context), m_values(context) {}

void SourceChecker::checkSources(const JSONValue& sources)
{
    const QString sourcesPath = QStringLiteral("sources");
    const JSONObject* members = m_context.object(sources, sourcesPath, QStringLiteral("an object"));
    if (!members)
        return;
    // Walking the members by code points keeps the order of findings independent of the order in
    // which the document lists its sources.
    for (const JSONObject::Member* member : members->byCodePoints())
        checkSource(member->value, member->key, joinPath(sourcesPath, member->key));
}

// The name is checked before the value, so a bad name is reported even when the value isn't an
// object. The single kind must be settled before anything that reads the row, since the platforms,
// the shared keys and the dispatch depend on it.
void SourceChecker::checkSource(const JSONValue& value, const QString& name, const QString& path)
{
    // A source writes the state key of its own name.
    m_texts.checkStateKey(name, path);
    const JSONObject* source = m_context.object(
        value, path, QStringLiteral("a source like { \"cli\": \"lsof\", \"args\": [...], \"every\": 10 }"));
    if (!source)
        return;
    m_context.unknownKeys(*source, Catalogue::sourceKeys(), path, QStringLiteral("a source"));

    QStringList kinds;
    for (const QString& kind : Catalogue::sourceKinds()) {
        if (source->contains(kind))
            kinds.append(kind);
    }
    // No kind and several kinds are the same error; only the second adds the "(found …)" part. A
    // source with both "cli" and "fetch" ends here, because neither kind's rules could be applied
    // fairly to the other's keys.
    if (kinds.size() != 1) {
        QString message = QStringLiteral("A source needs exactly one of ") + quotedList(Catalogue::sourceKinds());
        if (!kinds.isEmpty())
            message += QStringLiteral(" (found ") + quotedList(kinds) + u')';
        m_context.error(path, QStringLiteral("source_kind"), message, Catalogue::sourceKinds());
        return;
    }
    const QString& kind = kinds.first();
    const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };
    // The result is dereferenced unchecked, so each name in Catalogue::sourceKinds() must have a
    // row in SourceKinds.
    const SourceKind& row = *SourceKinds::find(kind);

    if (const JSONValue* platforms = source->find(QStringLiteral("platforms"))) {
        QStringList runsOn;
        // A system source runs where its reading does.
        if (row.family == SourceFamily::System) {
            // For a system source the platforms depend on the word being read, not on the kind, so
            // they are looked up by that word.
            if (const std::optional<QString> word = source->value(kind).stringValue())
                runsOn = SystemControls::platforms().value(*word);
        } else {
            runsOn = Catalogue::sourcePlatforms().value(kind);
        }
        checkSourcePlatforms(*platforms, kind, runsOn, at("platforms"));
    }
    // "when" and "ignore" are keys of a run: a kind pushed to, never run, refuses them with its
    // other keys.
    const bool runs = row.family != SourceFamily::Inbox;
    // The inbox family is left out here so that its own check can report the key once as not
    // belonging to it.
    if (const JSONValue* when = source->find(QStringLiteral("when")); when && runs)
        m_texts.checkTextOrBinding(*when, at("when"), {});
    // The row decides who may have "ignore", so allowing it for another kind means changing that
    // row. The contents are checked later, in the kind's own check.
    if (source->contains(QStringLiteral("ignore")) && runs && !row.keys.contains(QStringLiteral("ignore")))
        m_context.error(at("ignore"), QStringLiteral("not_for_this_kind"),
                        QStringLiteral("'ignore' only applies to a clipboard source (the apps whose copies it "
                                       "skips), not ")
                            + kind);

    // Several kinds can share one check, since the row names the check and not the kind. There is
    // no default label, which lets a compiler warn when a new SourceCheck value has no case.
    switch (row.check) {
    case SourceCheck::None:
        break;
    case SourceCheck::Command:
        checkCommandSource(*source, kind, path);
        break;
    case SourceCheck::Inbox:
        checkInboxSource(*source, row, path);
        // The trigger of an inbox source is checked here, after its own check; the other checks
        // called from this switch do it themselves.
        if (const JSONValue* onChange = source->find(QStringLiteral("on_change")))
            checkSourceOnChange(*onChange, at("on_change"));
        break;
    case SourceCheck::System:
        checkSystemSource(*source, row, path);
        break;
    case SourceCheck::Devices:
        checkDeviceListSource(*source, row, path);
        break;
    case SourceCheck::Clipboard:
        checkClipboardSource(*source, row, path);
        break;
    case SourceCheck::Calendar:
        checkCalendarSource(*source, row, path);
        break;
    case SourceCheck::Activity:
        checkActivitySource(*source, row, path);
        break;
    case SourceCheck::Folder:
        checkFolderSource(*source, row, path);
        break;
    }
}

// Inbox keys are refused first, by name, so that the message can say where they belong.
// CommandChecker is a temporary on the same context, and its findings therefore come between those
// and the ones about timing.
void SourceChecker::checkCommandSource(const JSONObject& source, const QString& kind, const QString& path)
{
    for (const QString& key : Catalogue::inboxOnlyKeys()) {
        if (source.contains(key))
            m_context.error(joinPath(path, key), QStringLiteral("not_for_this_kind"),
                            u'\'' + key + QStringLiteral("' only applies to inbox sources, not ") + kind);
    }
    // The command keys of fetch, cli and script (the kind's main value, the keys only fetch or
    // only a process takes, arguments, environment, parsing, "select", "timeout" and the
    // permissions they need), before the timing.
    CommandChecker(m_context).checkCommand(source, kind, path, {});
    if (const JSONValue* every = source.find(QStringLiteral("every")))
        checkEvery(*every, joinPath(path, QStringLiteral("every")));
    if (const JSONValue* on = source.find(QStringLiteral("on")))
        m_context.oneOf(*on, {QStringLiteral("open")}, joinPath(path, QStringLiteral("on")));
    if (const JSONValue* onChange = source.find(QStringLiteral("on_change")))
        checkSourceOnChange(*onChange, joinPath(path, QStringLiteral("on_change")));
}

void SourceChecker::checkSourcePlatforms(const JSONValue& value, const QString& kind, const QStringList& runsOn,
                                         const QString& path)
{
    // A true result is what makes the dereference of arrayValue() below valid, so this test must
    // stay ahead of it.
    if (!m_values.checkPlatformList(value, path))
        return;
    const JSONArray& elements = *value.arrayValue();
    for (size_t i = 0; i < elements.size(); ++i) {
        // Only a known platform outside "runsOn" is reported. If a kind runs on one platform and
        // the list names that one and another known one, the finding is at the second entry and
        // carries "runsOn" as the allowed values.
        const std::optional<QString> platform = elements[i].stringValue();
        // Unknown words are the platform list's own finding.
        if (!platform || !Catalogue::platforms().contains(*platform) || runsOn.contains(*platform))
            continue;
        m_context.error(path + QStringLiteral("[%1]").arg(i), QStringLiteral("source_platform"),
                        QStringLiteral("A ") + kind + QStringLiteral(" source doesn't run on ")
                            + Catalogue::platformNames().value(*platform)
                            + QStringLiteral(", so \"platforms\" can't list '") + *platform
                            + QStringLiteral("'. It only narrows where the source runs"),
                        runsOn);
    }
}

// The short and the long form are brought to one action value and one path, then checked alike.
// For "on_change": "save" the path stays as given; for { "action": "save" } it gains "action", so
// a finding points at the name itself.
void SourceChecker::checkSourceOnChange(const JSONValue& value, const QString& path)
{
    const JSONValue* action = &value;
    QString actionPath = path;
    if (const JSONObject* trigger = value.objectValue()) {
        m_context.unknownKeys(*trigger, {QStringLiteral("action"), QStringLiteral("watch")}, path,
                              QStringLiteral("on_change"));
        actionPath = joinPath(path, QStringLiteral("action"));
        action = trigger->find(QStringLiteral("action"));
        // The path is set before the lookup so that the missing key is reported where it should
        // stand. "watch" isn't examined in that case.
        if (!action) {
            m_context.error(actionPath, QStringLiteral("missing_key"), QStringLiteral("on_change needs 'action'"),
                            m_context.declared.actionNames);
            return;
        }
        if (const JSONValue* watch = trigger->find(QStringLiteral("watch")))
            m_texts.checkTextOrBinding(*watch, joinPath(path, QStringLiteral("watch")), {});
    }
    const std::optional<QString> name = action->stringValue();
    if (!name) {
        m_context.wrongType(actionPath, QStringLiteral("text"), *action);
        return;
    }
    // The arguments are noted only for a name that passed the check. They go into a set, so an
    // action used by several triggers still has each of them once.
    if (m_texts.checkActionName(*name, actionPath)) {
        std::set<QString>& args = m_context.implicitArgs[*name];
        args.insert(QStringLiteral("value"));
        args.insert(QStringLiteral("previous"));
    }
}

void SourceChecker::checkEvery(const JSONValue& value, const QString& path)
{
    m_context.number(value, path, Catalogue::minEvery);
}

void SourceChecker::checkSelect(const JSONValue& value, const QString& path, const QString& into, const QString& like)
{
    // The whole text must match: "output.name" passes, while "a..b", ".a", "$a" and an empty text
    // don't. The pattern is compiled once and shared by later calls.
    static const QRegularExpression dotted(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)*")));
    const std::optional<QString> text = m_context.text(value, path);
    if (text && !dotted.match(*text).hasMatch())
        m_context.error(path, QStringLiteral("invalid_value"),
                        QStringLiteral("'select' is a dotted path into the ") + into + QStringLiteral(", like \"")
                            + like + QStringLiteral("\" (no '$')"));
}

void SourceChecker::refuseKeys(const JSONObject& source, const QStringList& allowed, const QString& path,
                               const QString& rest)
{
    // The document's key order is replaced by a sorted one so that the same source gives its
    // findings in the same order however it was written.
    for (const QString& key : Unicode::sortedByCodePoints(source.keys())) {
        if (!allowed.contains(key))
            m_context.error(joinPath(path, key), QStringLiteral("not_for_this_kind"),
                            u'\'' + key + QStringLiteral("' ") + rest, allowed);
    }
}
} // namespace merrowby
