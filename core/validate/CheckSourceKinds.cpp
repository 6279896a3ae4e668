// The kinds of source that read the system and run by themselves: system words, the user's
// other devices, the clipboard, a folder, calendars and reminders, and the user's activity.

#include "core/catalogue/Catalogue.h"
#include "core/platform/SystemControls.h"
#include "core/sources/Activity.h"
#include "core/validate/CheckSources_p.h"
#include "core/validate/CheckWords_p.h"

namespace merrowby {

using CheckWords::didYouMean;
using CheckWords::joinPath;

using CheckWords::indexed;

// The word under "system" falls into one of three groups: open words pass, words with a read
// permission record that need, and the rest are refused with a suggestion. A refused word doesn't
// end the check. The other keys, the timing, "select" and "on_change" are still examined, so one
// pass can report several findings for the same source.
void SourceChecker::checkSystemSource(const JSONObject& source, const SourceKind& kind, const QString& path)
{
    const auto at = [&](const char* key) { return joinPath(path, QString::fromLatin1(key)); };
    if (const std::optional<QString> word = m_context.text(source.value(QStringLiteral("system")), at("system"))) {
        // The order of the tests matters: a word in the open list never reaches the permission
        // lookup, so it records no need and gets no advice about "every".
        if (SystemControls::open().contains(*word)) {
            // Reading it needs nothing, and it is cheap enough to read without a timer.
        } else if (const std::optional<Permission> permission = SystemControls::readPermission(*word)) {
            m_context.need(PermissionNeed::exact(*permission), at("system"));
            // Both conditions must hold: the word is polled and "every" is absent. The path ends
            // in "every" although the key isn't there, to point at the place where it belongs.
            // When "every" is present, even with a bad value, this stays quiet and checkEvery
            // below judges the value.
            if (SystemControls::polled().contains(*word) && !source.contains(QStringLiteral("every")))
                m_context.warning(at("every"), QStringLiteral("no_every"),
                                  QStringLiteral("A ") + *word
                                      + QStringLiteral(" source has no change notice, so without 'every' it reads "
                                                       "only when the app starts, opens or runs refresh. Add "
                                                       "\"every\": 5 (or more seconds)"));
        } else {
            // The same list feeds the suggestion and the finding's allowed values, so the two
            // can't disagree.
            const QStringList& words = SystemControls::sources();
            m_context.error(at("system"), QStringLiteral("invalid_value"),
                            u'\'' + *word + QStringLiteral("' isn't something a system source reads.")
                                + didYouMean(*word, words),
                            words);
        }
    }
    // The allowed keys come from the kind's row, so a key becomes valid for system sources by a
    // change to the catalogue, not here.
    refuseKeys(source, kind.allKeys(), path, QStringLiteral("doesn't apply to a system source"));
    if (const JSONValue* every = source.find(QStringLiteral("every")))
        checkEvery(*every, at("every"));
    if (const JSONValue* on = source.find(QStringLiteral("on")))
        m_context.oneOf(*on, {QStringLiteral("open")}, at("on"));
    // The last two arguments only fill in the message of a bad path. The check is of the path's
    // form; whether the reading has such a field isn't looked at.
    if (const JSONValue* select = source.find(QStringLiteral("select")))
        checkSelect(*select, at("select"), QStringLiteral("value"), QStringLiteral("output.name"));
    if (const JSONValue* onChange = source.find(QStringLiteral("on_change")))
        checkSourceOnChange(*onChange, at("on_change"));
}

// There is no timing to check for this kind, so only the list's name, the stray keys and the
// trigger are examined.
void SourceChecker::checkDeviceListSource(const JSONObject& source, const SourceKind& kind, const QString& path)
{
    const QString devicesPath = joinPath(path, QStringLiteral("devices"));
    const std::optional<QString> list = m_context.text(source.value(QStringLiteral("devices")), devicesPath);
    // The comparison is skipped when no text came back, so a value that isn't text doesn't also
    // get the message about list names.
    if (list && !Catalogue::devicesLists().contains(*list))
        m_context.error(devicesPath, QStringLiteral("invalid_value"),
                        QStringLiteral("A devices source lists \"others\": the user's other signed-in devices, the "
                                       "ones a send can go to"),
                        Catalogue::devicesLists());
    refuseKeys(source, kind.allKeys(), path,
               QStringLiteral("doesn't apply to a devices source: it updates by itself when a device signs in or "
                              "is removed"));
    if (const JSONValue* onChange = source.find(QStringLiteral("on_change")))
        checkSourceOnChange(*onChange, joinPath(path, QStringLiteral("on_change")));
}

// The need for clipboard reading is recorded whatever checkClipboardKinds finds, so a source with
// a bad list of kinds still shows the permission it would use.
void SourceChecker::checkClipboardSource(const JSONObject& source, const SourceKind& kind, const QString& path)
{
    const QString clipboardPath = joinPath(path, QStringLiteral("clipboard"));
    m_values.checkClipboardKinds(source.value(QStringLiteral("clipboard")), clipboardPath,
                                 QStringLiteral("A clipboard source"));
    // Whatever it keeps, it reads the clipboard.
    m_context.need(PermissionNeed::exact(Permission(Permission::Kind::ClipboardRead)), clipboardPath);
    refuseKeys(source, kind.allKeys(), path,
               QStringLiteral("doesn't apply to a clipboard source: it runs by itself after each copy"));
    if (const JSONValue* onChange = source.find(QStringLiteral("on_change")))
        checkSourceOnChange(*onChange, joinPath(path, QStringLiteral("on_change")));
    // "ignore" is examined for this kind alone. For the other kinds that run, checkSource has
    // already reported the key unless their row lists it.
    if (const JSONValue* ignore = source.find(QStringLiteral("ignore")))
        checkIgnoredApps(*ignore, joinPath(path, QStringLiteral("ignore")));
}

// Two forms are accepted: one text, normally a binding to a setting, or a list of ids. The text
// form is handed on whole and none of the list rules apply to it.
void SourceChecker::checkIgnoredApps(const JSONValue& value, const QString& path)
{
    if (value.isString()) {
        m_texts.checkTextOrBinding(value, path, {});
        return;
    }
    const JSONArray* apps = value.arrayValue();
    // The example names a terminal as this desktop does: its desktop-file id and window class.
    if (!apps) {
        m_context.error(path, QStringLiteral("wrong_type"),
                        QStringLiteral("'ignore' is \"$settings.<apps setting>\" (the person picks the apps) or a "
                                       "list of bundle ids like [\"xfce4-terminal\"]"));
        return;
    }
    // Exactly 200 apps pass and 201 are reported. There is no return here, so the entries of an
    // overlong list are still checked one by one.
    if (qsizetype(apps->size()) > maxIgnoredApps)
        m_context.error(path, QStringLiteral("too_many"),
                        QStringLiteral("'ignore' lists at most %1 apps").arg(maxIgnoredApps));
    // An empty text is refused like a value of the wrong type. In ["a", "", 5] the findings are at
    // [1] and [2]. An empty list passes, and repeated ids aren't reported.
    for (size_t i = 0; i < apps->size(); ++i) {
        const std::optional<QString> app = (*apps)[i].stringValue();
        if (!app || app->isEmpty())
            m_context.error(indexed(path, i), QStringLiteral("wrong_type"),
                            QStringLiteral("Each app in 'ignore' is a bundle id like \"xfce4-terminal\""));
    }
}

// The stray keys and the trigger are examined before the folder itself, so a bad folder value
// can't hide findings about them.
void SourceChecker::checkFolderSource(const JSONObject& source, const SourceKind& kind, const QString& path)
{
    refuseKeys(source, kind.allKeys(), path,
               QStringLiteral("doesn't apply to a folder source: it runs by itself when a file is added, removed or "
                              "renamed in the folder"));
    if (const JSONValue* onChange = source.find(QStringLiteral("on_change")))
        checkSourceOnChange(*onChange, joinPath(path, QStringLiteral("on_change")));
    const QString folderPath = joinPath(path, QStringLiteral("folder"));
    // The need is tied to the setting that holds the folder, so it can be recorded only when
    // checkFolderSetting gives one back. A refused value adds no need.
    if (const std::optional<QString> setting = m_values.checkFolderSetting(
            source.value(QStringLiteral("folder")), folderPath, QStringLiteral("A folder source")))
        m_values.needFolder(*setting, false, folderPath);
}

// One check serves two kinds, calendars and reminders. They share the permission, key and trigger
// steps and differ in their messages and options, which the family in the row decides. The
// permission is recorded before the options are read, so malformed options don't lose it.
void SourceChecker::checkCalendarSource(const JSONObject& source, const SourceKind& row, const QString& path)
{
    const QString& kind = row.name;
    const bool calendar = row.family == SourceFamily::Calendar;
    // The kind's name is also the key that holds its options, so every option path below starts
    // from it. The permission taken next is the first in the row, which means a row using this
    // check must list at least one.
    const QString kindPath = joinPath(path, kind);
    // The kind's one permission: what it reads.
    m_context.need(PermissionNeed::exact(Permission(row.permissions.front())), kindPath);
    refuseKeys(source, row.allKeys(), path,
               QStringLiteral("doesn't apply to a ") + kind
                   + (calendar ? QStringLiteral(" source: it refreshes by itself when an event changes, and at "
                                                "midnight")
                               : QStringLiteral(" source: it refreshes by itself when a reminder changes")));
    if (const JSONValue* onChange = source.find(QStringLiteral("on_change")))
        checkSourceOnChange(*onChange, joinPath(path, QStringLiteral("on_change")));

    const JSONValue optionsValue = source.value(kind);
    const JSONObject* options =
        m_context.object(optionsValue, kindPath,
                         calendar ? QStringLiteral("{} or { \"days\": 1, \"calendars\": [\"Work\"] }")
                                  : QStringLiteral("{} or { \"list\": \"Groceries\", \"done\": false }"));
    // Without an object there are no options to look up, and the steps above have already run.
    if (!options)
        return;
    // The two kinds have separate option lists, so "days" in a reminders source is judged against
    // the reminders options only.
    m_context.unknownKeys(*options, calendar ? Catalogue::calendarOptions() : Catalogue::remindersOptions(), kindPath,
                          QStringLiteral("a ") + kind + QStringLiteral(" source"));
    const auto at = [&](const char* key) { return joinPath(kindPath, QString::fromLatin1(key)); };
    // A text with a "$" is a binding; anything else must be the plain value.
    const auto isBound = [](const JSONValue& value) {
        const std::optional<QString> text = value.stringValue();
        return text && text->contains(u'$');
    };

    if (calendar) {
        if (const JSONValue* days = options->find(QStringLiteral("days"))) {
            // A plain value must lie from 1 to 31, so 31 passes and 32 doesn't. For a bound value
            // only the binding is checked here, as its number isn't known yet.
            if (isBound(*days))
                m_texts.checkTextOrBinding(*days, at("days"), {});
            else
                m_context.number(*days, at("days"), 1, 31, true);
        }
        if (const JSONValue* calendars = options->find(QStringLiteral("calendars"))) {
            // A single text goes to the text check with or without a "$". The list form is checked
            // entry by entry, so a finding names the entry, as in calendars[1]. An empty list
            // gives no finding.
            if (calendars->isString()) {
                m_texts.checkTextOrBinding(*calendars, at("calendars"), {});
            } else if (const JSONArray* names = calendars->arrayValue()) {
                for (size_t i = 0; i < names->size(); ++i) {
                    if ((*names)[i].isString())
                        m_texts.checkTextOrBinding((*names)[i], indexed(at("calendars"), i), {});
                    else
                        m_context.wrongType(indexed(at("calendars"), i), QStringLiteral("text"), (*names)[i]);
                }
            } else {
                m_context.wrongType(at("calendars"),
                                    QStringLiteral("a list of calendar names like [\"Work\"], or a setting like "
                                                   "\"$settings.calendars\""),
                                    *calendars);
            }
        }
        // Calendars end here; what follows applies to reminders only.
        return;
    }
    if (const JSONValue* list = options->find(QStringLiteral("list"))) {
        // The name of the list is checked as text or a binding. Whether the user has a list of
        // that name isn't looked up.
        if (list->isString())
            m_texts.checkTextOrBinding(*list, at("list"), {});
        else
            m_context.wrongType(at("list"), QStringLiteral("text"), *list);
    }
    if (const JSONValue* done = options->find(QStringLiteral("done"))) {
        // Text without a "$", such as "true" in quotes, isn't bound and so goes to the boolean
        // check like any other value.
        if (isBound(*done))
            m_texts.checkTextOrBinding(*done, at("done"), {});
        else
            m_context.boolean(*done, at("done"));
    }
}

// The list of items is examined twice: once entry by entry for findings, then as a whole to work
// out the permissions. The second step runs even after findings, so one misspelt item doesn't hide
// the needs of the others.
void SourceChecker::checkActivitySource(const JSONObject& source, const SourceKind& kind, const QString& path)
{
    refuseKeys(source, kind.allKeys(), path,
               QStringLiteral("doesn't apply to an activity source: it runs by itself when the mic, camera, front "
                              "app, open apps, lock, sleep or displays change, and checks idle every 30 s"));
    if (const JSONValue* onChange = source.find(QStringLiteral("on_change")))
        checkSourceOnChange(*onChange, joinPath(path, QStringLiteral("on_change")));

    const QString listPath = joinPath(path, QStringLiteral("activity"));
    const JSONValue& list = source.value(QStringLiteral("activity"));
    const QStringList& items = Activity::items();
    if (const JSONArray* elements =
            m_context.array(list, listPath, QStringLiteral("a list like [\"mic\", \"camera\"]"))) {
        // An empty list has the right type but would follow nothing, so it gets a finding of its
        // own. The loop then has nothing to visit.
        if (elements->empty())
            m_context.error(listPath, QStringLiteral("invalid_value"),
                            QStringLiteral("List what to follow, like [\"mic\", \"camera\"]"), items);
        QStringList seen;
        for (size_t i = 0; i < elements->size(); ++i) {
            const std::optional<QString> item = m_context.text((*elements)[i], indexed(listPath, i));
            // An entry without text is left out of "seen" too, so two such entries aren't called
            // duplicates of each other.
            if (!item)
                continue;
            // Unknown comes before duplicate. With ["mic", "mic"] the second entry is a duplicate
            // at [1], while a misspelt word written twice gets invalid_value both times.
            if (!items.contains(*item))
                m_context.error(indexed(listPath, i), QStringLiteral("invalid_value"),
                                u'\'' + *item + QStringLiteral("' isn't something an activity source follows.")
                                    + didYouMean(*item, items),
                                items);
            else if (seen.contains(*item))
                m_context.error(indexed(listPath, i), QStringLiteral("duplicate"),
                                u'\'' + *item + QStringLiteral("' is listed twice"));
            // Each text is added after its own test; adding it earlier would make every known item
            // a duplicate of itself.
            seen.append(*item);
        }
    }
    // Needs follow from the items that are real, whatever else the list holds.
    for (const Permission& permission : Activity::permissions(Activity::asked(std::optional<JSONValue>(list))))
        m_context.need(PermissionNeed::exact(permission), listPath);
}
} // namespace merrowby
