/*
 * Holds the catalogue written for agents against the tables of kinds, pipes, steps, permissions,
 * sources, settings and views. The section tests fetch a section with section(), compare its keys
 * with the matching table through expectNames, then check the entries' texts, keys and examples.
 * Strings inside examples go through expectSoundBindings, while the two whole apps go to
 * Validator::check. A row added to a table therefore needs its catalogue entry, in the same place
 * in the order, before these tests pass.
 */
#include "core/catalogue/AgentCatalogue.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/CatalogueSections.h"
#include "core/catalogue/PartKinds.h"
#include "core/catalogue/SourceKinds.h"
#include "core/catalogue/StepKinds.h"
#include "core/expr/Bindings.h"
#include "core/permissions/Permission.h"
#include "core/pipes/Formatters.h"
#include "core/platform/Availability.h"
#include "core/validate/Validator.h"
#include "tests/core/catalogue/VocabularyWords.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

namespace merrowby {

namespace {

// A section that is absent or no object comes back as the empty static object, so the caller's
// name comparison fails with a message instead of following a null pointer. The reference
// otherwise points into what document() hands out, which has to outlive the call.
const JSONObject& section(const char* name)
{
    static const JSONObject none;
    const JSONValue* value = AgentCatalogue::document().member(QString::fromUtf8(name));
    const JSONObject* object = value ? value->objectValue() : nullptr;
    return object ? *object : none;
}

// A value that is no string reads as empty text, so a caller's isEmpty() check catches a wrong
// type as well as a blank.
QString text(const JSONValue& entry, const char* key)
{
    return entry[key].stringValue().value_or(QString());
}

// Every string inside a value, with its path.
void strings(const JSONValue& value, const QString& path,
             const std::function<void(const QString&, const QString&)>& visit)
{
    // Objects and arrays are walked to the bottom and each step is added to the path: from "row",
    // the value {"row": [{"text": "x"}]} visits "row.row[0].text" with "x". Member names are not
    // visited, and numbers, booleans and nulls end the walk silently.
    if (auto string = value.stringValue())
        visit(path, *string);
    else if (const JSONArray* array = value.arrayValue())
        for (size_t i = 0; i < array->size(); ++i)
            strings((*array)[i], path + QStringLiteral("[%1]").arg(i), visit);
    else if (const JSONObject* object = value.objectValue())
        for (const JSONObject::Member& member : *object)
            strings(member.value, path + u'.' + member.key, visit);
}

// A string of an example must parse, and every pipe it uses must be known and take its
// arguments; that is what the validator would say of it in a document.
void expectSoundBindings(const JSONValue& example, const QString& where)
{
    // The ASSERT inside the lambda leaves only the lambda, so a string that does not parse is
    // reported and the walk goes on to the next one. It must come before the loop, which reads the
    // expression.
    strings(example, where, [](const QString& path, const QString& string) {
        const Bindings::ParseResult parsed = Bindings::parse(string);
        ASSERT_TRUE(parsed.expression.has_value()) << path.toStdString() << ": " << string.toStdString();
        for (const Binding& binding : parsed.expression->bindingsWithArguments())
            for (const Pipe& pipe : binding.pipes) {
                EXPECT_TRUE(Formatters::names().contains(pipe.name))
                    << path.toStdString() << ": " << pipe.name.toStdString();
                const auto problem = Formatters::argumentProblem(pipe.name, pipe.args);
                EXPECT_FALSE(problem.has_value())
                    << path.toStdString() << ": " << problem.value_or(QString()).toStdString();
            }
    });
}

// Both sides are compared as lists, so a missing name, an extra name and a different order all
// fail: a, b does not equal b, a. Names can be any container whose elements turn into QString.
template <typename Names>
void expectNames(const JSONObject& entries, const Names& names, const char* what)
{
    EXPECT_EQ(entries.keys(), QStringList(names.begin(), names.end())) << what;
}

} // namespace

TEST(AgentCatalogue, ComponentsAgreeWithTheCatalogue)
{
    const JSONObject& components = section("components");
    expectNames(components, Catalogue::partKinds(), "components");
    for (const JSONObject::Member& entry : components) {
        const QString& kind = entry.key;
        SCOPED_TRACE(kind.toStdString());
        EXPECT_FALSE(text(entry.value, "description").isEmpty());
        // Plain components and containers keep their options in separate tables. The components
        // are asked first, and a kind found in neither gets an empty list, which then disagrees
        // with any hints written for it.
        const QStringList props = Catalogue::components().contains(kind) ? Catalogue::components().value(kind)
                                                                         : Catalogue::containerProps().value(kind);
        const JSONObject* hints = entry.value["props"].objectValue();
        EXPECT_TRUE(hints);
        // The loops here use EXPECT and continue where the next line needs the value: one broken
        // entry is reported, and the entries after it are still checked. An ASSERT would end the
        // whole test at the first one.
        if (!hints)
            continue;
        EXPECT_EQ(hints->keys(), props);
        for (const JSONObject::Member& hint : *hints) {
            EXPECT_FALSE(hint.value.stringValue().value_or(QString()).isEmpty()) << hint.key.toStdString();
            // Looks for a name of letters alone in braces, such as {sizes}, left where a list of
            // values should have been filled in. A binding with a dot, {{state.name}}, does not
            // match, but {{name}} would, since its inner braces hold letters only.
            static const QRegularExpression listMark(QStringLiteral("\\{[A-Za-z]+\\}"));
            EXPECT_FALSE(hint.value.stringValue().value_or(QString()).contains(listMark))
                << "unexpanded list in " << hint.key.toStdString();
        }

        // The example is a part of this kind with only the kind's own and the common options.
        const JSONValue example = entry.value["example"];
        EXPECT_TRUE(example.isObject());
        if (!example.isObject())
            continue;
        const QStringList kinds = Catalogue::kinds(*example.objectValue());
        EXPECT_FALSE(kinds.isEmpty());
        if (kinds.isEmpty())
            continue;
        // Only the first kind is compared here. That the example is a use of no second kind is
        // checked by EveryKindRowCarriesItsOwnWords.
        EXPECT_EQ(kinds.front(), kind);
        for (const QString& key : example.objectValue()->keys())
            EXPECT_TRUE(key == kind || props.contains(key) || Catalogue::commonPartProps().contains(key))
                << key.toStdString();
        expectSoundBindings(example, kind);
    }
}

// The catalogue's own words name no kind the kind tables lack: every dotted word of its
// descriptions, hints and permission texts is a name of the vocabulary, and every word they call
// a step, part or source is one. Examples, readings and answers are the kinds' and tools' own,
// checked above.
TEST(AgentCatalogue, WordsNameNoKindTheTablesLack)
{
    int words = 0;
    // A std::function rather than auto, because the lambda calls itself by name. It captures by
    // reference, so the count in words runs on across both walks below.
    const std::function<void(const JSONValue&, const QString&)> walk = [&](const JSONValue& value,
                                                                           const QString& path) {
        if (const JSONObject* object = value.objectValue()) {
            // The three names are left out at every depth, together with all that lies under them.
            // Only values are read for words; the member names just extend the path shown in a
            // failure.
            for (const JSONObject::Member& member : *object)
                if (member.key != QStringLiteral("example") && member.key != QStringLiteral("reading")
                    && member.key != QStringLiteral("returns"))
                    walk(member.value, path + u'.' + member.key);
        } else if (const JSONArray* array = value.arrayValue()) {
            // Elements share the path of their array, so a failure inside a list names the list
            // and not the index.
            for (const JSONValue& element : *array)
                walk(element, path);
        } else if (const std::optional<QString> text = value.stringValue()) {
            for (const QString& word : VocabularyWords::dottedWords(*text)) {
                ++words;
                EXPECT_TRUE(VocabularyWords::knownDotted(word)) << path.toStdString() << ": " << word.toStdString();
            }
            for (const QString& strange : VocabularyWords::strangeKindWords(*text))
                ADD_FAILURE() << path.toStdString() << ": " << strange.toStdString() << " is no kind of the tables";
        }
    };
    // The path starts empty, so places in the document are reported with a leading dot, as in
    // ".steps.send.description". The availability summary is a separate value and gets a prefix of
    // its own.
    walk(AgentCatalogue::document(), QString());
    walk(Availability::summary(), QStringLiteral("not_in_this_build"));
    // Without a floor the test would also pass if the walk reached no text or dottedWords found
    // nothing.
    EXPECT_GT(words, 50);
}

// Every row of the kind tables carries the words written for it, read from the row itself (the
// catalogue would give a row without words an empty text): a description, and an example that
// is a use of that very kind and of no other. EveryKind_test validates each example in an app.
TEST(AgentCatalogue, EveryKindRowCarriesItsOwnWords)
{
    // One check serves the three tables, with kindsOf telling which kinds an object is a use of.
    // The texts are plain C strings, so each is tested for null before its first character is
    // read. An ASSERT that fails leaves the lambda only, and the next row is still checked.
    const auto expectWords = [](const char* what, const QString& name, const char* description, const char* example,
                                const std::function<QStringList(const JSONObject&)>& kindsOf) {
        SCOPED_TRACE(std::string(what) + " " + name.toStdString());
        EXPECT_TRUE(description && *description) << "the row has no description";
        ASSERT_TRUE(example && *example) << "the row has no example";
        const std::optional<JSONValue> parsed = JSONValue::parse(QByteArray(example));
        ASSERT_TRUE(parsed && parsed->isObject()) << "the example is no JSON object: " << example;
        // Comparing with a list of exactly one name fails for an example that uses no kind and
        // also for one that uses this kind together with another.
        EXPECT_EQ(kindsOf(*parsed->objectValue()), QStringList{name})
            << "the example is no use of the kind: " << example;
    };
    for (const StepKind& kind : StepKinds::all())
        expectWords("step", kind.name, kind.description, kind.example,
                    [](const JSONObject& example) { return Catalogue::stepKinds(example); });
    for (const PartKind& kind : PartKinds::all())
        expectWords("part", kind.name, kind.description, kind.example,
                    [](const JSONObject& example) { return Catalogue::kinds(example); });
    for (const SourceKind& kind : SourceKinds::all())
        expectWords("source", kind.name, kind.description, kind.example, [](const JSONObject& example) {
            // held() gives pointers to rows, so their names are gathered first to be comparable
            // with the list expected above.
            QStringList names;
            for (const SourceKind* held : SourceKinds::held(JSONValue(example)))
                names << held->name;
            return names;
        });
}

TEST(AgentCatalogue, FormattersAgreeWithThePipeTable)
{
    const JSONObject& formatters = section("formatters");
    expectNames(formatters, Formatters::names(), "formatters");
    for (const JSONObject::Member& entry : formatters) {
        SCOPED_TRACE(entry.key.toStdString());
        EXPECT_FALSE(text(entry.value, "description").isEmpty());
        const QString example = text(entry.value, "example");
        const Bindings::ParseResult parsed = Bindings::parse(example);
        EXPECT_TRUE(parsed.expression.has_value()) << example.toStdString();
        if (!parsed.expression)
            continue;
        // A sound example could still show some other pipe. At least one pipe in it, in any of its
        // bindings, has to be the one the entry describes; further pipes beside it are allowed.
        bool uses = false;
        for (const Binding& binding : parsed.expression->bindingsWithArguments())
            for (const Pipe& pipe : binding.pipes)
                uses = uses || pipe.name == entry.key;
        EXPECT_TRUE(uses) << example.toStdString();
        expectSoundBindings(entry.value["example"], entry.key);
    }
}

TEST(AgentCatalogue, StepsAgreeWithTheCatalogue)
{
    const JSONObject& steps = section("steps");
    expectNames(steps, Catalogue::stepOrder(), "steps");
    for (const JSONObject::Member& entry : steps) {
        const QString& kind = entry.key;
        SCOPED_TRACE(kind.toStdString());
        EXPECT_FALSE(text(entry.value, "description").isEmpty());
        const QStringList keys = Catalogue::steps().value(kind);
        // A step without keys of its own must leave the "keys" member out altogether; an empty
        // object there fails too. For the others the hints must name the table's keys in the
        // table's order.
        if (keys.isEmpty()) {
            EXPECT_FALSE(entry.value.member("keys"));
        } else {
            const JSONObject* hints = entry.value["keys"].objectValue();
            EXPECT_TRUE(hints);
            if (!hints)
                continue;
            EXPECT_EQ(hints->keys(), keys);
            for (const JSONObject::Member& hint : *hints)
                EXPECT_FALSE(hint.value.stringValue().value_or(QString()).isEmpty()) << hint.key.toStdString();
        }
        const QStringList runsOn = Catalogue::stepPlatforms().value(kind);
        // Compared as a whole array, so the order of the platforms counts, and a step with no
        // platforms in the table calls for an empty array.
        EXPECT_EQ(entry.value["runs_on"], JSONValue(JSONArray(runsOn.begin(), runsOn.end())));
        if (const JSONValue* permission = entry.value.member("permission")) {
            const QString needed = permission->stringValue().value_or(QString());
            // The text may be one of the listed patterns or a permission that parses by itself. A
            // text that is not a string becomes empty here and has to pass the same test.
            EXPECT_TRUE(Permission::patterns().contains(needed) || Permission::parse(needed)) << needed.toStdString();
        }

        const JSONValue example = entry.value["example"];
        EXPECT_TRUE(example.isObject());
        if (!example.isObject())
            continue;
        EXPECT_TRUE(example.objectValue()->contains(kind));
        // Unlike parts, steps get no allowance for common options: besides the kind itself, an
        // example may use only keys the table gives that step.
        for (const QString& key : example.objectValue()->keys())
            EXPECT_TRUE(key == kind || keys.contains(key)) << key.toStdString();
        expectSoundBindings(example, kind);
    }
}

TEST(AgentCatalogue, PermissionsSystemAndSourcesAgree)
{
    const JSONObject& permissions = section("permissions");
    expectNames(permissions, Permission::patterns(), "permissions");
    for (const JSONObject::Member& entry : permissions) {
        EXPECT_FALSE(text(entry.value, "description").isEmpty()) << entry.key.toStdString();
        EXPECT_FALSE(text(entry.value, "shown_as").isEmpty()) << entry.key.toStdString();
    }

    // These names are written out here rather than taken from a table, so a reading added to the
    // catalogue has to be added to this list as well, at the same place in the order.
    const QStringList readings{"audio", "network",  "power",   "wifi",   "bluetooth",
                               "usage", "displays", "windows", "device", "media"};
    const JSONObject& system = section("system");
    expectNames(system, readings, "system");
    for (const JSONObject::Member& entry : system) {
        EXPECT_FALSE(text(entry.value, "description").isEmpty());
        EXPECT_FALSE(entry.value["reading"].isString()) << entry.key.toStdString();
        // A permission is optional, but when present it must follow from the entry's name: "audio"
        // may ask for "audio.read" and nothing else.
        if (const JSONValue* permission = entry.value.member("permission")) {
            EXPECT_EQ(*permission, JSONValue(entry.key + QStringLiteral(".read")));
        }
    }
    // Reading the device must stay free of a permission; the loop above would accept
    // "device.read", so this needs its own check.
    EXPECT_FALSE(system.value("device").member("permission"));

    const JSONObject& sources = section("sources");
    expectNames(sources, Catalogue::sourceKinds(), "sources");
    for (const JSONObject::Member& entry : sources) {
        SCOPED_TRACE(entry.key.toStdString());
        EXPECT_FALSE(text(entry.value, "description").isEmpty());
        const JSONValue example = entry.value["example"];
        EXPECT_TRUE(example.isObject());
        if (!example.isObject())
            continue;
        EXPECT_TRUE(example.objectValue()->contains(entry.key));
        const JSONObject* keys = entry.value["keys"].objectValue();
        EXPECT_TRUE(keys);
        if (!keys)
            continue;
        for (const JSONObject::Member& key : *keys) {
            // Hints are held against one list shared by all sources, so this catches an unknown
            // key but not a known key listed under the wrong source.
            EXPECT_TRUE(Catalogue::sourceKeys().contains(key.key)) << key.key.toStdString();
            EXPECT_FALSE(key.value.stringValue().value_or(QString()).isEmpty()) << key.key.toStdString();
        }
        // The example is held against the entry's own hints, not the shared list: a key it uses
        // must be explained in the same entry.
        for (const QString& key : example.objectValue()->keys())
            EXPECT_TRUE(key == entry.key || keys->contains(key)) << key.toStdString();
        expectSoundBindings(example, entry.key);
    }
}

TEST(AgentCatalogue, SettingsViewsAndDocumentAgree)
{
    expectNames(section("settings"), Catalogue::settingTypes(), "settings");
    for (const JSONObject::Member& entry : section("settings")) {
        SCOPED_TRACE(entry.key.toStdString());
        const JSONValue example = entry.value["example"];
        EXPECT_TRUE(example.isObject()) << entry.key.toStdString();
        if (!example.isObject())
            continue;
        EXPECT_EQ(example["type"], JSONValue(entry.key));
        // Here "keys" is an array of names and not an object of hints, hence the count over its
        // elements. The example carries "type", so "type" has to be listed too. If "keys" is no
        // array, the null test makes the check fail before the count.
        const JSONValue keys = entry.value["keys"];
        for (const QString& key : example.objectValue()->keys())
            EXPECT_TRUE(keys.arrayValue()
                        && std::count(keys.arrayValue()->begin(), keys.arrayValue()->end(), JSONValue(key)))
                << entry.key.toStdString() << "." << key.toStdString();
    }

    expectNames(section("views"), Catalogue::viewTypes(), "views");
    for (const JSONObject::Member& entry : section("views")) {
        const QStringList keys = Catalogue::viewKeys().value(entry.key);
        EXPECT_EQ(entry.value["keys"].objectValue()->keys(), keys);
        // The example may leave out keys of its view but may not bring any the table lacks.
        for (const QString& key : entry.value["example"].objectValue()->keys())
            EXPECT_TRUE(keys.contains(key)) << entry.key.toStdString() << "." << key.toStdString();
        expectSoundBindings(entry.value["example"], entry.key);
    }

    const JSONValue document = AgentCatalogue::document()["document"];
    EXPECT_EQ(document["keys"].objectValue()->keys(), Catalogue::topLevelKeys());
    for (const JSONObject::Member& key : *document["keys"].objectValue())
        EXPECT_FALSE(key.value.stringValue().value_or(QString()).isEmpty()) << key.key.toStdString();

    // The example app is a document the validator accepts as it stands.
    const ValidationResult example = Validator::check(document["example"], {});
    EXPECT_TRUE(example.ok) << example.json().encoded(true).toStdString();
}

// The shortcuts example is the document's "shortcuts" key as it stands: an agent that copies it
// into an app with the action it names gets an app the validator accepts.
TEST(AgentCatalogue, ShortcutsExampleIsAValidShortcutsKey)
{
    const JSONValue example = section("shortcuts").value(QStringLiteral("example"));
    // ASSERT rather than EXPECT, since the lines below build on the example and follow the pointer
    // to its actions.
    ASSERT_TRUE(example.isObject());
    const JSONValue* actions = example.member(QStringLiteral("actions"));
    ASSERT_NE(actions, nullptr);
    JSONObject declared;
    // Each action the example names is declared with a single step that sets "on" to true. The
    // state of the app below declares "on" as a bool, so the two must be changed together.
    for (const QString& name : actions->objectValue()->keys())
        declared.insert(name, JSONObject{{"steps", JSONArray{JSONObject{{"set", JSONObject{{"on", true}}}}}}});
    JSONValue app(
        JSONObject{{"schema", "merrowby/v0"},
                   {"app", "keys"},
                   {"name", "Keys"},
                   {"permissions", JSONArray{}},
                   {"state", JSONObject{{"on", JSONObject{{"type", "bool"}}}}},
                   {"actions", declared},
                   {"shortcuts", example},
                   {"cards", JSONArray{JSONObject{{"id", "main"}, {"layout", JSONObject{{"text", "Keys"}}}}}}});
    const ValidationResult checked = Validator::check(app, {});
    EXPECT_TRUE(checked.ok) << checked.json().encoded(true).toStdString();
}

TEST(AgentCatalogue, ResourceIsTheWholeCatalogue)
{
    const QByteArray bytes = AgentCatalogue::resource();
    // The get_catalog description promises over 40 KB for the whole catalogue.
    EXPECT_GT(bytes.size(), 40 * 1024);
    // The bytes must parse and give back the same document. A parse that fails yields no value,
    // which is not equal to the document, so broken JSON fails here as well.
    EXPECT_EQ(JSONValue::parse(bytes), AgentCatalogue::document());

    // Every section get_catalog's texts send the agent to is there.
    for (const char* name : {"components", "formatters", "steps", "permissions", "system", "sources", "show_ui",
                             "settings", "views", "tokens"})
        EXPECT_FALSE(section(name).isEmpty()) << name;
    // The loop above only asks that sections are not empty; these two entries are looked for by
    // name.
    EXPECT_TRUE(section("sources").contains("inbox"));
    EXPECT_TRUE(section("steps").contains("send"));

    // The summary is one line per entry of each indexed section.
    const JSONValue summary = CatalogueSections::summary(AgentCatalogue::document());
    for (const QString& name : CatalogueSections::indexed())
        for (const JSONObject::Member& entry : *summary[name].objectValue())
            EXPECT_TRUE(entry.value.isString()) << name.toStdString() << "." << entry.key.toStdString();
}
} // namespace merrowby
