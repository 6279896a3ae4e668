/*
 * Feeds small JSON documents with a "settings" section to the validator and compares the findings
 * with exact lines of the form "E path | code | message". Most documents come from settings(),
 * which wraps the members of one section; cases that also need sources, actions, state or
 * permissions write the whole document out. expectCases takes pairs of a document and its expected
 * lines. Those lines don't carry the values a finding allows, so separate checks read these with
 * allowedAt and compare them with the catalogue's own lists.
 */
#include "core/catalogue/Catalogue.h"
#include "core/validate/CheckSettings_p.h"
#include "tests/core/validate/DocumentCases.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace merrowby {

namespace {

using DocumentCases::allowedAt;
using DocumentCases::expectCases;
using DocumentCases::validated;

// Takes the whole value of the "settings" key as UTF-8 JSON text, braces included, and puts it in
// a document: {"f": {}} becomes {"settings": {"f": {}}}. Nothing is escaped or checked here, so a
// typing slip in a case reaches the validator as broken JSON.
QString settings(const char* members)
{
    // The raw literal leaves its object open and u'}' closes it, so the text is complete only once
    // all three pieces are joined.
    return QStringLiteral(R"({"settings": )") + QString::fromUtf8(members) + u'}';
}

// Covers the shape of a declaration: its name, its type, the keys a type takes, and the kind of
// value each type accepts as default or bound.
TEST(CheckSettingsTest, DeclarationsAndTypes)
{
    // One character over the limit of 60 that the expected message names. The joined text goes
    // through toUtf8() because settings() takes a const char*; that temporary lives until the end
    // of the full expression, and settings() has copied it by then.
    const QString label61(61, u'l');
    // Several rules show only by what is absent. A declaration without a label draws no error
    // about it, and a number setting takes 2.5 as its max. Among platforms, the first "macos"
    // passes and the repeat at index 1 is reported. The two list types differ: a text default is
    // refused for calendar.calendars, an array for reminders.lists. The missing_permission lines
    // stand after the other findings of their document, not beside the setting they belong to.
    expectCases({
        {R"({"settings": []})", {"E settings | wrong_type | Expected an object, found an array"}},
        {settings(R"({"2fa": {"type": "text", "label": "Code", "required": true, "sync": false, "default": "x"}})"),
         {"E settings.2fa | invalid_name | Setting '2fa' must start with a letter or '_' and use only letters, "
          "digits, '_' or '-' (max 40)"}},
        {settings(R"({"f": "folder"})"),
         {"E settings.f | wrong_type | Expected a setting like { \"type\": \"folder\", \"label\": \"Project folder\" "
          "}, found string 'folder'"}},
        {settings(R"({"f": {"label": "Folder"}})"), {"E settings.f.type | missing_key | A setting needs 'type'"}},
        // An unknown type hides everything else of the declaration.
        {settings(R"({"f": {"type": "folders", "label": 3, "x": 1}})"),
         {"E settings.f.type | invalid_value | 'folders' is not allowed here. Did you mean 'folder'?"}},
        {settings(R"({"u": {"type": "url", "placeholder": "x", "platforms": ["macos"]}})"),
         {"E settings.u.placeholder | unknown_key | Unknown key 'placeholder' in a url setting."}},
        {settings((R"({"u": {"type": "text", "label": ")" + label61 + R"(", "required": "yes"}})").toUtf8()),
         {"E settings.u.label | too_long | Text is 61 characters; the limit is 60",
          "E settings.u.required | wrong_type | Expected true or false, found string 'yes'"}},
        {settings(R"({"t": {"type": "toggle", "default": "yes"}})"),
         {"E settings.t.default | wrong_type | Expected true or false, found string 'yes'"}},
        {settings(R"({"n": {"type": "number", "default": "3", "min": "1", "max": 2.5}})"),
         {"E settings.n.default | wrong_type | Expected a number, found string '3'",
          "E settings.n.min | wrong_type | Expected a number, found string '1'"}},
        {settings(R"({"d": {"type": "duration", "min": 0.5}})"),
         {"E settings.d.min | out_of_range | 0.5 is too small; the minimum is 1"}},
        {settings(R"({"c": {"type": "connection", "default": "x", "kind": "oauth"}})"),
         {"E settings.c.default | not_allowed | A connection setting can't have a default: the user always picks "
          "it",
          "E settings.c.kind | invalid_value | 'oauth' is not allowed here."}},
        {settings(R"({"c": {"type": "calendar.calendars", "default": "Work"}, "d": {"type": "apps",
            "default": ["com.apple.Terminal", 2]}, "e": {"type": "reminders.lists", "default": []}})"),
         {"E settings.c.default | wrong_type | Expected a list of calendar names like [\"Work\"], found string "
          "'Work'",
          "E settings.d.default[1] | wrong_type | Expected text, found number 2",
          "E settings.e.default | wrong_type | Expected text, found an array",
          "E settings.c.type | missing_permission | This step needs the permission 'calendar.read'. Add it to "
          "\"permissions\"",
          "E settings.e.type | missing_permission | This step needs the permission 'reminders.read'. Add it to "
          "\"permissions\""}},
        {settings(R"({"p": {"type": "text", "platforms": []}, "q": {"type": "text",
            "platforms": ["macos", "macos", "android"]}})"),
         {"E settings.p.platforms | invalid_value | List at least one platform, or leave the key out",
          "E settings.q.platforms[1] | invalid_value | 'macos' is listed twice",
          "E settings.q.platforms[2] | invalid_value | 'android' is not allowed here."}},
    });
    // The missing 'type' finding offers the catalogue's full list of setting types. Comparing with
    // the catalogue instead of a written list keeps this true when a type is added.
    EXPECT_EQ(allowedAt(validated(settings(R"({"f": {}})")), "settings.f.type", "missing_key"),
              Catalogue::settingTypes());
}

// Covers types whose keys depend on each other or on other sections of the document, such as a
// select's source or the action behind a connection's test.
TEST(CheckSettingsTest, SelectStorageFileAndConnection)
{
    expectCases({
        {settings(R"({"s": {"type": "select"}})"),
         {"E settings.s | select_options | A select setting needs exactly one of 'options' (a list of strings) or "
          "'options_from' (a source name)"}},
        {settings(R"({"s": {"type": "select", "options": ["a", 2], "options_from": "x"}})"),
         {"E settings.s | select_options | A select setting needs exactly one of 'options' (a list of strings) or "
          "'options_from' (a source name)",
          "E settings.s.options[1] | wrong_type | Expected text, found number 2",
          "E settings.s.options_from | unknown_source | 'options_from' names source 'x', which doesn't exist."}},
        {R"({"sources": {"feed": {"system": "device"}}, "settings": {"s": {"type": "select",
            "options_from": "feeds"}, "t": {"type": "select", "options_from": "feed"}}})",
         {"E settings.s.options_from | unknown_source | 'options_from' names source 'feeds', which doesn't exist. "
          "Did you mean 'feed'?"}},
        {settings(R"({"b": {"type": "storage", "allow": ["folder", "s4"], "public_base": "HTTPS://cdn.example",
            "create": "no"}})"),
         {"E settings.b.allow[1] | invalid_value | 's4' is not allowed here. Did you mean 's3'?",
          "E settings.b.create | wrong_type | Expected true or false, found string 'no'"}},
        {settings(R"({"b": {"type": "storage", "allow": "s3", "public_base": "http://cdn.example"}})"),
         {"E settings.b.allow | wrong_type | Expected a list like [\"folder\", \"s3\"], found string 's3'",
          "E settings.b.public_base | invalid_value | 'public_base' is an https:// URL that public links start "
          "with, e.g. a bucket's custom domain"}},
        {settings(R"({"f": {"type": "folder", "must_contain": 1, "create": 0}, "g": {"type": "file",
            "accept": "public.png"}, "h": {"type": "file", "accept": ["public.png", null]}})"),
         {"E settings.f.must_contain | wrong_type | Expected text, found number 1",
          "E settings.f.create | wrong_type | Expected true or false, found number 0",
          "E settings.g.accept | wrong_type | Expected an array of UTType identifiers like \"public.png\", found "
          "string 'public.png'",
          "E settings.h.accept[1] | wrong_type | Expected text, found null null"}},
        {R"({"state": {"n": {"type": "number"}}, "actions": {"ping": {"args": {"host": "text"}, "steps": [{"increment":
            {"n": 1}}]}, "check": {"steps": [{"increment": {"n": 1}}]}},
            "settings": {"a": {"type": "connection", "kind": "bearer", "test": "ping"},
                         "b": {"type": "connection", "test": "pong"},
                         "c": {"type": "connection", "test": "check"}}})",
         {"E settings.a.test | action_needs_args | Action 'ping' takes args, so the Test button can't run it",
          "E settings.b.test | unknown_action | Action 'pong' does not exist. Did you mean 'ping'?"}},
    });
    // An unknown connection kind is reported with the catalogue's kinds as the allowed values,
    // which the text line for the same mistake in the first test can't show.
    EXPECT_EQ(allowedAt(validated(settings(R"({"c": {"type": "connection", "kind": "oauth"}})")), "settings.c.kind",
                        "invalid_value"),
              Catalogue::connectionKinds());
}

// Covers the "list" type, whose 'item' holds declarations of its own, checked by narrower rules
// than top-level settings.
TEST(CheckSettingsTest, ListEntries)
{
    // The first case expects no finding, so an empty default passes even with a min of 1. Here min
    // and max must be whole numbers: 2.5 is refused, though a number setting accepts it as max.
    // The missing 'item' is reported after the faulty bounds, so one mistake doesn't hide the
    // others.
    expectCases({
        {settings(R"({"l": {"type": "list", "item": {"url": {"type": "url", "label": "Feed"}}, "min": 1,
            "max": 10, "default": []}})"),
         {}},
        {settings(R"({"l": {"type": "list", "min": "1", "max": 2.5}})"),
         {"E settings.l.min | wrong_type | Expected a whole number, found string '1'",
          "E settings.l.max | wrong_type | Expected a whole number, found 2.5",
          "E settings.l.item | missing_key | A list setting needs 'item': the fields of one entry, e.g. { \"url\": { "
          "\"type\": \"url\" } }"}},
        {settings(R"({"l": {"type": "list", "item": []}})"),
         {"E settings.l.item | wrong_type | Expected an object, found an array"}},
        // Fields take the list-entry types only and no "platforms".
        {settings(R"({"l": {"type": "list", "item": {"2x": {"type": "text"}, "f": {"type": "folder"},
            "t": {"type": "text", "platforms": ["macos"]}}}})"),
         {"E settings.l.item.2x | invalid_name | Field '2x' must start with a letter or '_' and use only letters, "
          "digits, '_' or '-' (max 40)",
          "E settings.l.item.f.type | invalid_value | 'folder' is not allowed here.",
          "E settings.l.item.t.platforms | unknown_key | Unknown key 'platforms' in a text setting."}},
    });
    // "folder" is a valid type for a setting but not for a field of a list entry, so the finding
    // must offer the shorter list for entries and not settingTypes().
    EXPECT_EQ(allowedAt(validated(settings(R"({"l": {"type": "list", "item": {"f": {"type": "folder"}}}})")),
                        "settings.l.item.f.type", "invalid_value"),
              Catalogue::listItemSettingTypes());
}

// A reminders.lists setting needs 'reminders.read', and holding 'reminders.write' satisfies that
// need too.
TEST(CheckSettingsTest, WritingRemindersCoversReadingTheirLists)
{
    // Declares write access alone; with no permissions at all, the same type draws
    // missing_permission in the first test.
    const ValidationResult result =
        validated(R"({"permissions": ["reminders.write"], "settings": {"r": {"type": "reminders.lists"}}})");
    // Looks for the one code and not for a fully valid document, so unrelated findings can't make
    // this fail.
    EXPECT_TRUE(std::none_of(result.errors.begin(), result.errors.end(),
                             [](const Issue& issue) { return issue.code == u"missing_permission"; }));
    // The counterpart with the exact read permissions: both types together must leave the document
    // valid.
    EXPECT_TRUE(validated(R"({"permissions": ["calendar.read", "reminders.read"], "settings": {
        "c": {"type": "calendar.calendars"}, "r": {"type": "reminders.lists"}}})")
                    .ok);
}

} // namespace
} // namespace merrowby
