/*
 * Builds one JSON object of named sections that tells agents how to write an app document. build()
 * calls one function per section, and these walk the vocabulary tables of the program, so a new
 * part, step, source or pipe row appears here without an edit. Hint texts are looked up beside
 * those names through byName and hintFor, and expand fills word lists into them. Nothing is passed
 * between sections, so they can be reordered freely. document() keeps the finished object for the
 * rest of the run, and resource() keeps its encoded text, so later changes to the vocabulary would
 * not show.
 */
#include "core/catalogue/AgentCatalogue.h"

#include "core/catalogue/AgentCatalogueTexts_p.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/PartKinds.h"
#include "core/catalogue/RunsOn.h"
#include "core/catalogue/SourceKinds.h"
#include "core/catalogue/StepKinds.h"
#include "core/permissions/Permission.h"
#include "core/pipes/PipeTable.h"

#include <QHash>

#include <functional>

namespace merrowby {

namespace AgentCatalogue {

namespace {

using AgentCatalogueTexts::Entry;

// Turns a table's char text into a QString. Optional fields are tested for null before they come
// here, so that the member is left out instead of being written with an empty text.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Makes a JSON array of strings, keeping the list's order and its duplicates; an empty list gives
// an empty array, not null.
JSONValue texts(const QStringList& list)
{
    return JSONValue(JSONArray(list.begin(), list.end()));
}

// An example written as JSON; a text that is not JSON stays a text (the tests report it).
JSONValue example(const char* text)
{
    // The bytes are named because they are used twice: value_or takes a ready value, so the
    // fallback text is built even when the parse succeeds. The cost is small, as the whole
    // catalogue is built once.
    const QByteArray bytes(text);
    return JSONValue::parse(bytes).value_or(JSONValue(QString::fromUtf8(bytes)));
}

// Indexes a table by name for the lookups of one section. The map holds pointers into the vector,
// not copies, so the vector must outlive the map and must not grow or move while the map is in
// use.
QHash<QString, const Entry*> byName(const std::vector<Entry>& entries)
{
    QHash<QString, const Entry*> map;
    // The loop variable has to be a reference: with a copy, the stored address would point at a
    // local that is gone after the turn. Where two entries share a name, the later one wins,
    // because QHash::insert replaces.
    for (const Entry& entry : entries)
        map.insert(utf8(entry.name), &entry);
    // The keys are owned QStrings, while the values still point into the caller's table.
    return map;
}

// The word lists a hint may name as "{list}": the hint then shows the list itself, so it can't
// drift from the vocabulary.
const QHash<QString, std::function<const QStringList&()>>& wordLists()
{
    // The keys are written without braces, which expand adds. The values are functions, not lists,
    // so a list is fetched only when a hint names it. A list that hints should be able to name
    // needs a row here; without one its mark stays in the hint as typed.
    static const QHash<QString, std::function<const QStringList&()>> lists{
        {QStringLiteral("sizes"), Catalogue::sizes},
        {QStringLiteral("bigSizes"), Catalogue::bigSizes},
        {QStringLiteral("tones"), Catalogue::tones},
        {QStringLiteral("hues"), Catalogue::hues},
        {QStringLiteral("fillHues"), Catalogue::fillHues},
        {QStringLiteral("fillTexts"), Catalogue::fillTexts},
        {QStringLiteral("labelFills"), Catalogue::labelFills},
        {QStringLiteral("labelTexts"), Catalogue::labelTexts},
        {QStringLiteral("emphases"), Catalogue::emphases},
        {QStringLiteral("badgeStyles"), Catalogue::badgeStyles},
        {QStringLiteral("progressStyles"), Catalogue::progressStyles},
        {QStringLiteral("gaugeStyles"), Catalogue::gaugeStyles},
        {QStringLiteral("timerModes"), Catalogue::timerModes},
        {QStringLiteral("timerFormats"), Catalogue::timerFormats},
        {QStringLiteral("weekStarts"), Catalogue::weekStarts},
        {QStringLiteral("calendarViews"), Catalogue::calendarViews},
        {QStringLiteral("calendarMarks"), Catalogue::calendarMarks},
        {QStringLiteral("stepStates"), Catalogue::stepStates},
        {QStringLiteral("stepDirections"), Catalogue::stepDirections},
        {QStringLiteral("messageSenders"), Catalogue::messageSenders},
        {QStringLiteral("messageStyles"), Catalogue::messageStyles},
        {QStringLiteral("listStyles"), Catalogue::listStyles},
        {QStringLiteral("columnStyles"), Catalogue::columnStyles},
        {QStringLiteral("gaps"), Catalogue::gaps},
        {QStringLiteral("aligns"), Catalogue::aligns},
        {QStringLiteral("justifies"), Catalogue::justifies},
        {QStringLiteral("buttonStyles"), Catalogue::buttonStyles},
        {QStringLiteral("buttonSizes"), Catalogue::buttonSizes},
        {QStringLiteral("buttonLayouts"), Catalogue::buttonLayouts},
        {QStringLiteral("fieldTypes"), Catalogue::fieldTypes},
        {QStringLiteral("chartKinds"), Catalogue::chartKinds},
        {QStringLiteral("imageFits"), Catalogue::imageFits},
        {QStringLiteral("imageShapes"), Catalogue::imageShapes},
        {QStringLiteral("cellAccessories"), Catalogue::cellAccessories},
        {QStringLiteral("checkStyles"), Catalogue::checkStyles},
        {QStringLiteral("tabStyles"), Catalogue::tabStyles},
        {QStringLiteral("widths"), Catalogue::widths},
        {QStringLiteral("chromes"), Catalogue::chromes},
        {QStringLiteral("inMenu"), Catalogue::inMenu},
    };
    return lists;
}

// A hint with every "{list}" replaced by the list's words joined with ", ".
QString expand(const char* hint)
{
    // Works on a copy of the hint, so the table keeps its marks. With the words s, m and l in
    // Catalogue::sizes, "one of {sizes}" would become "one of s, m, l".
    QString text = utf8(hint);
    const auto& lists = wordLists();
    // This is a single pass in QHash order, which is not fixed. A vocabulary word must therefore
    // not itself contain a mark such as "{tones}": whether it was replaced too would depend on the
    // order.
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        // The braces are part of the searched text, so "{sizes}" is not found inside "{bigSizes}".
        // The match is exact, letter case included. The contains test below spares fetching and
        // joining lists the hint does not name.
        const QString mark = u'{' + it.key() + u'}';
        if (text.contains(mark))
            text.replace(mark, it.value()().join(QStringLiteral(", ")));
    }
    // Braces around a name that is not in wordLists come through unchanged, so a hint can still
    // show an object shape such as { label, icon }.
    return text;
}

// The hint of an option: the kind's own before the shared one; the empty text when there is
// none.
QString hintFor(const QHash<QString, const Entry*>& shared, const std::vector<OptionHint>& own, const QString& key)
{
    // The first match in the kind's own hints ends the search, so the shared text is not added to
    // it. For "style" the shared part hint is just "a style word"; a kind with its own "style"
    // hint shows that one instead. The option name is read as Latin-1, so it has to be plain ASCII
    // to match reliably.
    for (const OptionHint& hint : own)
        if (key == QLatin1String(hint.option))
            return expand(hint.text);
    // The nullptr default marks an option without a shared hint. The result is then an empty text,
    // and the option still appears in the catalogue under its name.
    const Entry* entry = shared.value(key, nullptr);
    return entry ? expand(entry->description) : QString();
}

// Gives an object of key to hint. Callers whose kinds have no hints of their own leave out the
// last argument, and then only the shared table is asked.
JSONValue keysWithHints(const QStringList& keys, const QHash<QString, const Entry*>& shared,
                        const std::vector<OptionHint>& own = {})
{
    JSONObject out;
    // The vocabulary's keys drive the loop and the hint tables are only looked up. A hint for a
    // key the vocabulary lacks never reaches the output, and a key without a hint still does.
    for (const QString& key : keys)
        out.insert(key, hintFor(shared, own, key));
    return JSONValue(std::move(out));
}

// ---- Sections ---------------------------------------------------------------------------

JSONValue documentSection()
{
    // Pairs the top-level keys with their descriptions. These texts go through utf8 and not
    // expand, so a "{list}" mark in them would be shown as written.
    JSONObject keys;
    const auto words = byName(AgentCatalogueTexts::documentKeys());
    // The contains test must come before the lookup is dereferenced: value() gives a null pointer
    // for a key that has no entry.
    for (const QString& key : Catalogue::topLevelKeys())
        keys.insert(key, words.contains(key) ? utf8(words.value(key)->description) : QString());
    // The limits and key lists are read from Catalogue, while the example is written out and has
    // to be kept valid by hand. In it, "start" sets ends_at to $now plus 240 seconds, four minutes
    // ahead, and both the card and the menu bar label read that one key.
    return JSONValue({
        {QStringLiteral("description"),
         QStringLiteral("An app is one JSON document. Validate it with validate_app before you install it.")},
        {QStringLiteral("schema"), Catalogue::schemaVersion()},
        {QStringLiteral("keys"), JSONValue(std::move(keys))},
        {QStringLiteral("required"), texts(Catalogue::requiredTopLevelKeys())},
        {QStringLiteral("sync"), texts(Catalogue::syncModes())},
        {QStringLiteral("limits"),
         JSONValue({{QStringLiteral("max_app_bytes"), double(Catalogue::maxAppBytes)},
                    {QStringLiteral("max_script_bytes"), double(Catalogue::maxScriptBytes)}})},
        {QStringLiteral("example"), example(R"J({
  "schema": "merrowby/v0", "app": "tea-timer", "name": "Tea Timer", "icon": "cup.and.saucer",
  "permissions": [],
  "state": { "ends_at": { "type": "number" } },
  "actions": {
    "start": { "steps": [{ "set": { "ends_at": "$now | add:240" } }] }
  },
  "cards": [{ "id": "main", "layout": { "column": [
    { "text": "Ready {$ends_at | until}", "size": "l" },
    { "button": "Brew", "on": "start", "style": "primary" }
  ] } }],
  "views": { "menubar": { "label": "{$ends_at | until}", "icon": "cup.and.saucer", "card": "main" } }
})J")},
    });
}

// Describes the part kinds, one member per row of PartKinds::all(), under the kind's name. The
// prop names come from the row, and so do the hints that take the place of shared ones.
JSONValue componentsSection()
{
    JSONObject out;
    // Indexed once before the loop, since the same shared hints serve the different kinds.
    const auto hints = byName(AgentCatalogueTexts::propHints());
    for (const PartKind& kind : PartKinds::all()) {
        // "props" is written even when a kind has none, as an empty object, so a reader can rely
        // on it being there.
        JSONObject item{{QStringLiteral("description"), utf8(kind.description)},
                        {QStringLiteral("props"), keysWithHints(kind.props, hints, kind.hints)}};
        // A row without an example gets no "example" member; passing the null on would put an
        // empty value in the catalogue.
        if (kind.example)
            item.insert(QStringLiteral("example"), example(kind.example));
        // Written only when true, so a missing "container" means that the kind is not a container.
        if (kind.container)
            item.insert(QStringLiteral("container"), true);
        // The item is moved out here, so members have to be added to it before this line.
        out.insert(kind.name, JSONValue(std::move(item)));
    }
    return JSONValue(std::move(out));
}

// Covers what belongs to the card as a whole and to parts in general; the single kinds are in
// componentsSection. The toolbar, swipe, tab and depth limits come from Catalogue's constants, but
// the "at most 12" of context_menu is plain text and needs its own edit if that limit changes.
JSONValue cardsSection()
{
    return JSONValue({
        {QStringLiteral("description"),
         QStringLiteral("A card is { id, layout, footer, params, toolbar, style }; layout is one part, "
                        "usually a column. A part is an object keyed by its kind (the main value) with "
                        "options beside it; every part also takes the common props.")},
        {QStringLiteral("card_keys"), texts(Catalogue::cardKeys())},
        {QStringLiteral("common_props"),
         JSONValue({{QStringLiteral("when"), QStringLiteral("a binding: the part shows only while it is true")},
                    {QStringLiteral("grow"), QStringLiteral("true: take the free space of its row or column")},
                    {QStringLiteral("span"), QStringLiteral("in a grid: how many columns it takes")},
                    {QStringLiteral("platforms"), QStringLiteral("where it shows: a list of macos and ios")},
                    {QStringLiteral("context_menu"),
                     QStringLiteral("right-click entries { label, icon, on, args, style }, at most 12")},
                    {QStringLiteral("drag"), QStringLiteral("a file or text the user can drag out")},
                    {QStringLiteral("on_dragged"), QStringLiteral("the action run after it was dragged out")}})},
        {QStringLiteral("style"), JSONValue({{QStringLiteral("keys"), texts(Catalogue::cardStyleKeys())},
                                             {QStringLiteral("look"), texts(Catalogue::cardLooks())},
                                             {QStringLiteral("fill"), texts(Catalogue::cardFills())},
                                             {QStringLiteral("text_color"), texts(Catalogue::fillTexts())}})},
        {QStringLiteral("toolbar"), QStringLiteral("1 to %1 icon buttons { icon, on, args, label }, each with an icon")
                                        .arg(Catalogue::maxToolbarItems)},
        {QStringLiteral("context_menu_item_keys"), texts(Catalogue::contextItemKeys())},
        {QStringLiteral("swipe"), JSONValue({{QStringLiteral("sides"), texts(Catalogue::swipeSides())},
                                             {QStringLiteral("item_keys"), texts(Catalogue::swipeItemKeys())},
                                             {QStringLiteral("max_per_side"), Catalogue::maxSwipeItems}})},
        {QStringLiteral("tabs_part"), JSONValue({{QStringLiteral("tab_keys"), texts(Catalogue::tabKeys())},
                                                 {QStringLiteral("max_tabs"), Catalogue::maxTabs}})},
        {QStringLiteral("max_container_depth"), Catalogue::maxContainerDepth},
        {QStringLiteral("params"), QStringLiteral("a card opened with open_card reads its args as $params")},
    });
}

// Lists the design words by group. They come from the same Catalogue functions that wordLists
// uses, so a word added there shows up both here and in the hints that name its list.
JSONValue tokensSection()
{
    return JSONValue({
        {QStringLiteral("description"), QStringLiteral("Design words: use these, never colours or point sizes.")},
        {QStringLiteral("tones"), texts(Catalogue::tones())},
        {QStringLiteral("hues"), texts(Catalogue::hues())},
        {QStringLiteral("sizes"), texts(Catalogue::sizes())},
        {QStringLiteral("big_sizes"), texts(Catalogue::bigSizes())},
        {QStringLiteral("fill_hues"), texts(Catalogue::fillHues())},
        {QStringLiteral("fill_texts"), texts(Catalogue::fillTexts())},
        {QStringLiteral("label_fills"), texts(Catalogue::labelFills())},
        {QStringLiteral("label_texts"), texts(Catalogue::labelTexts())},
        {QStringLiteral("densities"), texts(Catalogue::densities())},
        {QStringLiteral("gaps"), texts(Catalogue::gaps())},
        {QStringLiteral("aligns"), texts(Catalogue::aligns())},
        {QStringLiteral("justifies"), texts(Catalogue::justifies())},
    });
}

// Describes the pipes from the rows of the pipe table, with no hint table in between.
JSONValue formattersSection()
{
    JSONObject out;
    for (const Formatters::PipeRow& pipe : Formatters::pipeRows()) {
        // The summary goes in without utf8() and the example is tested with isEmpty(): unlike the
        // other tables, this one does not hold char pointers.
        JSONObject item{{QStringLiteral("description"), pipe.summary}};
        // The example is a piece of binding text and not JSON, so it is inserted as it stands and
        // not put through example().
        if (!pipe.example.isEmpty())
            item.insert(QStringLiteral("example"), pipe.example);
        // Only the fact that the pipe has such a place is published, as a flag, and not the number
        // itself. Zero or less leaves the member out.
        if (pipe.bindingArgsPlace > 0)
            item.insert(QStringLiteral("binding_args"), true);
        out.insert(pipe.name, JSONValue(std::move(item)));
    }
    return JSONValue(std::move(out));
}

// Explains the binding syntax in prose. The field names of the $meta and $job records are joined
// in from Catalogue while building, so those two sentences follow the vocabulary; the other roots
// are written out and must be edited here.
JSONValue bindingsSection()
{
    return JSONValue({
        {QStringLiteral("description"),
         QStringLiteral("Any string may be a binding (\"$count\", \"$ends_at | until\") or a template "
                        "that mixes text and bindings in braces (\"Ends {$ends_at | until}\"). Pipes "
                        "follow \"|\" and take arguments after \":\" ('quoted text', numbers, true, "
                        "false, {key: 'value'} or a $binding). Write $$ for a literal dollar sign at "
                        "the start. A missing value is null, never an error.")},
        {QStringLiteral("roots"),
         JSONValue(
             {{QStringLiteral("$<state key>"), QStringLiteral("a state key, or the value of the source of that name")},
              {QStringLiteral("$settings.<key>"), QStringLiteral("a setting's value")},
              {QStringLiteral("$meta.<source>"),
               QStringLiteral("a source's record: ") + Catalogue::metaFields().join(QStringLiteral(", "))},
              {QStringLiteral("$running.<action>"), QStringLiteral("true while the action runs")},
              {QStringLiteral("$job.<action>"),
               QStringLiteral("a job's record: ") + Catalogue::jobFields().join(QStringLiteral(", "))},
              {QStringLiteral("$now"),
               QStringLiteral("the current time in seconds; cards using it redraw by themselves")},
              {QStringLiteral("$item, $index"), QStringLiteral("the item and its position in list templates and each")},
              {QStringLiteral("$args.<name>"), QStringLiteral("an action's args")},
              {QStringLiteral("$ui.<name>"), QStringLiteral("the values of a show_ui panel")},
              {QStringLiteral("$params.<name>"), QStringLiteral("the params of a card opened with open_card")},
              {QStringLiteral("$<as>"), QStringLiteral("an earlier step's result, inside the same action")}})},
        {QStringLiteral("reserved_roots"), texts(Catalogue::reservedRoots())},
        {QStringLiteral("example"), QStringLiteral("{$done | count} of {$tasks | count} done")},
    });
}

// Describes the step kinds, one member per row of StepKinds::all(), in the same manner as
// componentsSection but with the platforms and the permission added.
JSONValue stepsSection()
{
    JSONObject out;
    const auto hints = byName(AgentCatalogueTexts::stepKeyHints());
    for (const StepKind& kind : StepKinds::all()) {
        JSONObject item{{QStringLiteral("description"), utf8(kind.description)}};
        // A step without further keys has no "keys" member at all, unlike "props" in
        // componentsSection, which is written even when empty.
        if (!kind.keys.isEmpty())
            item.insert(QStringLiteral("keys"), keysWithHints(kind.keys, hints, kind.hints));
        if (kind.example)
            item.insert(QStringLiteral("example"), example(kind.example));
        // Present only for a kind whose row has a permission text; the text is shown as written,
        // without filling in word lists.
        if (kind.permissionText)
            item.insert(QStringLiteral("permission"), utf8(kind.permissionText));
        // The row's runsOn value is turned into platform words by Catalogue::platformsOf, the
        // function that platformsSection also compares with.
        item.insert(QStringLiteral("runs_on"), texts(Catalogue::platformsOf(kind.runsOn)));
        // The number in the row is reduced to a flag: above zero the member is true, otherwise it
        // is left out.
        if (kind.notInEach > 0)
            item.insert(QStringLiteral("not_in_each"), true);
        out.insert(kind.name, JSONValue(std::move(item)));
    }
    return JSONValue(std::move(out));
}

// Describes an action around its steps. The argument types and the bounds of each come from
// Catalogue, while the prose carries numbers and step names of its own, such as the timeout of 1
// to 3600 seconds and the tap-only steps, which have to be kept in step by hand.
JSONValue actionsSection()
{
    return JSONValue({
        {QStringLiteral("description"),
         QStringLiteral("An action is { steps, args, confirm, timeout, runs_on, job, expose }. Steps run "
                        "in order; a step's \"as\" keeps its result for the next steps; the first "
                        "failure stops the action.")},
        {QStringLiteral("keys"),
         JSONValue(
             {{QStringLiteral("steps"), QStringLiteral("the steps, in order")},
              {QStringLiteral("args"), QStringLiteral("declared args: name → type")},
              {QStringLiteral("confirm"),
               QStringLiteral("a question asked before it runs, or { \"text\": …, \"auth\": \"biometric\" } to ask for "
                              "the device owner's fingerprint or password instead; cancelling stops the action and the "
                              "run fails with \"Not confirmed\"")},
              {QStringLiteral("timeout"), QStringLiteral("seconds it may run, 1 to 3600")},
              {QStringLiteral("runs_on"), QStringLiteral("where it runs: macos, ios")},
              {QStringLiteral("job"),
               QStringLiteral("true: runs in the background with $job.<action> status (idle, running, done, failed, "
                              "cancelled), progress and a Stop button; no state key or as may be named job")},
              {QStringLiteral("expose"),
               QStringLiteral(
                   "true: offer it to the desktop as the key made readable (\"mute\" gives \"Mute\"): "
                   "in the app launcher's menu, as the desktop's application actions (ActivateAction on the "
                   "program's D-Bus name) and as merrowby --run <app>/<action>; only actions with no args, "
                   "no confirm, no use of $args and no tap-only step, and only on devices where it runs")}})},
        {QStringLiteral("arg_types"), texts(Catalogue::argTypes())},
        {QStringLiteral("args_the_program_sets"),
         JSONValue(
             {{QStringLiteral("files"),
               QStringLiteral("from a drop zone: a list of { path, name, base, ext, kind, type, size, modified }")},
              {QStringLiteral("value, previous"), QStringLiteral("a field's or source's change")},
              {QStringLiteral("event, from, from_id, from_app, from_app_name, file"),
               QStringLiteral("an inbox event or a received send")}})},
        {QStringLiteral("tap_only_steps"),
         QStringLiteral("clipboard.read, scan.code, location.get, ask, pickers, the camera and share run only "
                        "from the user's own click or tap (the clipboard also from a shortcut)")},
        {QStringLiteral("each"), JSONValue({{QStringLiteral("default_max"), Catalogue::eachDefault},
                                            {QStringLiteral("max"), Catalogue::eachMax},
                                            {QStringLiteral("not_inside"), texts(Catalogue::notInEach())}})},
        {QStringLiteral("example"), example(R"J({ "add": { "args": { "title": "text" }, "steps": [
  { "push": { "tasks": { "id": "{$now}", "title": "$args.title", "done": false } }, "at": "end" } ] } })J")},
    });
}

// Describes the source kinds, one member per row of SourceKinds::all().
JSONValue sourcesSection()
{
    JSONObject out;
    const auto hints = byName(AgentCatalogueTexts::sourceKeyHints());
    for (const SourceKind& kind : SourceKinds::all()) {
        // No hints of the kind's own are passed, so a key reads the same under whichever source
        // kind it appears.
        JSONObject item{{QStringLiteral("description"), utf8(kind.description)},
                        {QStringLiteral("keys"), keysWithHints(kind.keys, hints)},
                        {QStringLiteral("runs_on"), texts(Catalogue::platformsOf(kind.runsOn))}};
        if (kind.example)
            item.insert(QStringLiteral("example"), example(kind.example));
        // A missing "permission" member means that the kind's row has no permission text.
        if (kind.permissionText)
            item.insert(QStringLiteral("permission"), utf8(kind.permissionText));
        out.insert(kind.name, JSONValue(std::move(item)));
    }
    return JSONValue(std::move(out));
}

// Describes the permission patterns. The names come from Permission::patterns(), and the table of
// texts is only looked up.
JSONValue permissionsSection()
{
    JSONObject out;
    const auto words = byName(AgentCatalogueTexts::permissions());
    for (const QString& pattern : Permission::patterns()) {
        // A pattern without a text gives null here. It is still listed, with an empty description,
        // so the set of patterns stays complete.
        const Entry* entry = words.value(pattern, nullptr);
        JSONObject item{{QStringLiteral("description"), entry ? utf8(entry->description) : QString()}};
        // Entry's extra field depends on the table it is in: here it is the wording under
        // "shown_as", while in systemSection it is the permission.
        if (entry && entry->extra)
            item.insert(QStringLiteral("shown_as"), utf8(entry->extra));
        out.insert(pattern, JSONValue(std::move(item)));
    }
    return JSONValue(std::move(out));
}

// Describes the system readings. Here the table itself gives the names, so a reading is listed
// exactly when it has an entry.
JSONValue systemSection()
{
    JSONObject out;
    for (const Entry& entry : AgentCatalogueTexts::systemReadings()) {
        // "source" is built from the entry's name and shows how to ask for the reading: an entry
        // named x gives { "system": "x" }. The example is used without a null test, so an entry is
        // expected to have one.
        JSONObject item{{QStringLiteral("description"), utf8(entry.description)},
                        {QStringLiteral("reading"), example(entry.example)},
                        {QStringLiteral("source"), JSONValue({{QStringLiteral("system"), utf8(entry.name)}})}};
        if (entry.extra)
            item.insert(QStringLiteral("permission"), utf8(entry.extra));
        out.insert(utf8(entry.name), JSONValue(std::move(item)));
    }
    return JSONValue(std::move(out));
}

// Describes the setting types in the same way as the permissions: the types come from Catalogue,
// and the texts are looked up.
JSONValue settingsSection()
{
    JSONObject out;
    const auto words = byName(AgentCatalogueTexts::settingTypes());
    for (const QString& type : Catalogue::settingTypes()) {
        const Entry* entry = words.value(type, nullptr);
        // The keys shared by the types come first, then the type's own. A type that has no row in
        // settingTypeKeys() gets an empty list from value() and so shows just the shared keys.
        JSONObject item{
            {QStringLiteral("description"), entry ? utf8(entry->description) : QString()},
            {QStringLiteral("keys"), texts(Catalogue::settingCommonKeys() + Catalogue::settingTypeKeys().value(type))}};
        // Both tests are needed and in this order: the type may have no entry, and an entry may
        // have no example.
        if (entry && entry->example)
            item.insert(QStringLiteral("example"), example(entry->example));
        // Written only when true; a missing "user_picks" means that the type is not in that list.
        if (Catalogue::userPickedSettingTypes().contains(type))
            item.insert(QStringLiteral("user_picks"), true);
        out.insert(type, JSONValue(std::move(item)));
    }
    return JSONValue(std::move(out));
}

// Describes state keys. "reserved_names" is the same list that bindingsSection gives as
// "reserved_roots", because a state key is read as $<name> and would clash with a root of that
// name.
JSONValue stateSection()
{
    return JSONValue({
        {QStringLiteral("description"),
         QStringLiteral("State keys hold the app's values: { type, default, sync, keep_days }. A source "
                        "writes the state key of its own name. \"sync\": true shares a key with the app's "
                        "copies on the user's other devices.")},
        {QStringLiteral("types"), texts(Catalogue::stateTypes())},
        {QStringLiteral("keys"), texts(Catalogue::stateKeys())},
        {QStringLiteral("reserved_names"), texts(Catalogue::reservedRoots())},
        {QStringLiteral("example"),
         example(R"J({ "tasks": { "type": "list", "default": [], "sync": true }, "ends_at": { "type": "number" } })J")},
    });
}

// Describes the views. The table of texts gives the names, and Catalogue gives the keys for each
// of them.
JSONValue viewsSection()
{
    JSONObject out;
    const auto hints = byName(AgentCatalogueTexts::viewKeyHints());
    for (const Entry& entry : AgentCatalogueTexts::views()) {
        const QString view = utf8(entry.name);
        // A view name that viewKeys() does not know gets an empty "keys" object, so the names in
        // the two tables must match exactly. The example is written without a null test, so an
        // entry needs one.
        out.insert(view, JSONValue({{QStringLiteral("description"), utf8(entry.description)},
                                    {QStringLiteral("keys"), keysWithHints(Catalogue::viewKeys().value(view), hints)},
                                    {QStringLiteral("example"), example(entry.example)}}));
    }
    return JSONValue(std::move(out));
}

// Describes keyboard shortcuts. The scopes, modifiers, named keys and quick panel places are
// Catalogue's lists; the example shows both forms, one shortcut that opens the app and one that
// runs an action.
JSONValue shortcutsSection()
{
    return JSONValue({
        {QStringLiteral("description"),
         QStringLiteral("Keyboard shortcuts: keys are modifier words and a key joined with +, the key "
                        "last; scope global works anywhere, app while the app's window is in front.")},
        {QStringLiteral("scopes"), texts(Catalogue::shortcutScopes())},
        {QStringLiteral("modifiers"), texts(Catalogue::shortcutModifiers())},
        {QStringLiteral("named_keys"), texts(Catalogue::namedKeys())},
        {QStringLiteral("quick_panel_at"), texts(Catalogue::quickPanelPlaces())},
        {QStringLiteral("example"), example(R"J({ "open": { "keys": "mod+opt+m" },
                       "actions": { "toggle_recording": { "keys": "mod+shift+r", "scope": "global" } } })J")},
    });
}

// Turns the platforms around: where the step and source sections say where one kind runs, this one
// gathers the steps that run on a single platform.
JSONValue platformsSection()
{
    QStringList macOnly;
    QStringList phoneOnly;
    // Walking stepOrder() and not the platform map gives both lists the vocabulary's order.
    for (const QString& kind : Catalogue::stepOrder()) {
        const QStringList on = Catalogue::stepPlatforms().value(kind);
        // The whole lists are compared, so a step counts as Mac-only when its platforms are
        // exactly the Mac list. One that runs on macos and ios matches neither test and is left
        // out of both lists.
        if (on == Catalogue::platformsOf(RunsOn::Mac))
            macOnly.push_back(kind);
        else if (on == Catalogue::platformsOf(RunsOn::Phone))
            phoneOnly.push_back(kind);
    }
    // Maps the platform word used in documents to its readable name.
    JSONObject names;
    for (const QString& platform : Catalogue::platforms())
        names.insert(platform, Catalogue::platformNames().value(platform));
    // Sources are listed in full with their platforms, not split into single-platform lists as the
    // steps are.
    JSONObject sources;
    for (const QString& kind : Catalogue::sourceKinds())
        sources.insert(kind, texts(Catalogue::sourcePlatforms().value(kind)));
    return JSONValue({
        {QStringLiteral("description"),
         QStringLiteral("The same document runs on the computer (macos) and the iPhone (ios); "
                        "validate_app with targets [\"macos\", \"ios\"] says what runs where.")},
        {QStringLiteral("platforms"), JSONValue(std::move(names))},
        {QStringLiteral("mac_only_steps"), texts(macOnly)},
        {QStringLiteral("iphone_only_steps"), texts(phoneOnly)},
        {QStringLiteral("sources"), JSONValue(std::move(sources))},
    });
}

// Describes the show_ui tool. "max_timeout" is read from Catalogue, but the 3600, 600 and 80 in
// the prose are written out. The two examples belong together: with the first migration ticked,
// the second not, and Run pressed, "$item.id" puts "2025_01_add_users" into $ui.selected, and the
// button's submit word "run" comes back as "button".
JSONValue showUISection()
{
    return JSONValue({
        {QStringLiteral("description"),
         QStringLiteral("The show_ui tool asks the user in a native card: title (at most 80 characters), "
                        "card (one part, e.g. a column), state (values the card reads as $<key>) and "
                        "timeout (seconds, 600 by default, at most 3600). Fields and checklists bind to "
                        "$ui.<name>; at least one button needs submit. No actions, links, sources or "
                        "permissions. It returns { status: submitted | cancelled | timeout, button?, "
                        "values } where values is exactly the $ui object.")},
        {QStringLiteral("keys"), texts(Catalogue::showUIKeys())},
        {QStringLiteral("max_timeout"), Catalogue::maxShowUITimeout},
        {QStringLiteral("example"), example(R"J({
  "title": "Which migrations should I run?",
  "card": { "column": [
    { "checklist": "$pending", "label": "$item.name", "value": "$item.id", "bind": "$ui.selected", "default_checked": true },
    { "row": [{ "button": "Cancel", "submit": "cancel" }, { "button": "Run", "submit": "run", "style": "primary" }], "justify": "end" }
  ] },
  "state": { "pending": [{ "id": "2025_01_add_users", "name": "Add users table" }, { "id": "2025_02_index_email", "name": "Index emails" }] },
  "timeout": 600
})J")},
        {QStringLiteral("returns"),
         example(R"J({ "status": "submitted", "button": "run", "values": { "selected": ["2025_01_add_users"] } })J")},
    });
}

// Gathers the sections under the names agents see. A new section function has no effect until it
// has a row here, and renaming a row changes what readers of the catalogue must ask for.
JSONValue build()
{
    return JSONValue({
        {QStringLiteral("document"), documentSection()},
        {QStringLiteral("components"), componentsSection()},
        {QStringLiteral("cards"), cardsSection()},
        {QStringLiteral("tokens"), tokensSection()},
        {QStringLiteral("bindings"), bindingsSection()},
        {QStringLiteral("formatters"), formattersSection()},
        {QStringLiteral("steps"), stepsSection()},
        {QStringLiteral("actions"), actionsSection()},
        {QStringLiteral("sources"), sourcesSection()},
        {QStringLiteral("system"), systemSection()},
        {QStringLiteral("permissions"), permissionsSection()},
        {QStringLiteral("settings"), settingsSection()},
        {QStringLiteral("state"), stateSection()},
        {QStringLiteral("views"), viewsSection()},
        {QStringLiteral("shortcuts"), shortcutsSection()},
        {QStringLiteral("platforms"), platformsSection()},
        {QStringLiteral("show_ui"), showUISection()},
    });
}

} // namespace

// Gives a reference to one shared object that lasts until the program ends, so callers need not
// copy it.
const JSONValue& document()
{
    // A function-local static is initialised on the first call and just once, even if several
    // threads arrive together; the others wait until build() is done.
    static const JSONValue catalogue = build();
    return catalogue;
}

// Returns by value, which is cheap because QByteArray shares its data until someone changes a
// copy; a caller that edits its copy leaves the kept bytes alone.
QByteArray resource()
{
    // Encoded once from document(), so the text and the object describe the same vocabulary. The
    // first call may build the catalogue as well.
    static const QByteArray bytes = document().encoded(false);
    return bytes;
}

} // namespace AgentCatalogue
} // namespace merrowby
