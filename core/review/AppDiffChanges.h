#pragma once

// What changes in what an app does between two versions, for the user who approves the new one:
// one item per change, in a fixed order (sections entry by entry, sign-ins, alarms, what runs on
// sync, synced state, card effects). Summaries are inline Markdown for people; details plain
// text with raw names and JSON. Only the behaviour part of a document is compared: a version
// that only changes looks gives no item. Pure functions: no state, no failure.

#include <QString>
#include <QStringList>

#include <vector>

namespace merrowby {

class JSONValue;

namespace AppDiff {

struct Change {
    QString summary; // inline Markdown, one sentence without a final full stop
    QString detail;  // plain text; two lines for a changed card element, else one

    friend bool operator==(const Change& a, const Change& b) = default;
};

// The changes from `old` to `updated`, empty when nothing in the behaviour part differs (which
// can happen with different fingerprints: a duplicate of an element the old version had).
std::vector<Change> changes(const JSONValue& old, const JSONValue& updated);
// The details of the same changes, in the same order.
QStringList lines(const JSONValue& old, const JSONValue& updated);

// The summary of a section compared whole (a null pointer is an absent member). Permissions are
// named in the approval sheet's words for the Mac.
QString sectionSummary(const QString& key, const JSONValue* old, const JSONValue* updated);
// "path: old → new" for each differing leaf; past `limit`, the first ones and "and N more".
QStringList diffLines(const JSONValue* old, const JSONValue* updated, int limit);
// The names of the places that differ; from four on, the first three and "N more places".
QStringList places(const JSONValue* old, const JSONValue* updated);
// "its value", "step 2 (url)", the last member name (escaped) or "a value".
QString placeName(const QStringList& path);
// The words after a changed entry's name: what it now also or no longer does, then where it
// changes; for a script, the lines added and removed.
QString changedEntryWords(const QString& section, const QString& name, const JSONValue& old, const JSONValue& updated);
// Card elements added, removed, or changed in something other than their words.
std::vector<Change> effectChanges(const QStringList& old, const QStringList& updated);
// "nothing", or the compact JSON shortened to 240 characters.
QString valueText(const JSONValue* value);

} // namespace AppDiff
} // namespace merrowby
