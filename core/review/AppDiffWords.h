#pragma once

// What an app does, in short English phrases for the change review: words for a source, the
// steps of an action, a shortcut, a new entry of a section and a card element (an effect). The
// phrases are inline Markdown: names as code spans, other text from the document escaped so it
// shows as typed. Lengths count user-perceived characters. Pure functions that never fail: a
// member of an unexpected kind counts as absent.

#include <QString>
#include <QStringList>

namespace merrowby {

class JSONValue;

namespace AppDiff {

// A code span: the text between backticks, each backtick inside it turned into an apostrophe.
QString quoted(const QString& text);
// A backslash before each of \ ` * _ ~ [ ] < > # !
QString escaped(const QString& text);
// The first `limit` characters and "…" when the text is longer; else the text.
QString shortened(const QString& text, qsizetype limit);
// The host of an absolute address, else the text shortened to 60; escaped either way.
QString hostOrText(const QString& text);
// "a", "a and b", "a, b and c", up to four named; five or more as "a, b, c and 2 more".
QString spokenList(const QStringList& phrases);
// "1 line", "0 lines", "3 lines".
QString countWord(qsizetype count, const QString& noun);
// Lines split at each line feed, empty ones kept; a last empty piece is dropped.
QStringList scriptLines(const QString& text);
// "setting", "source", "script", "action"; "shortcut" for any other section.
QString singular(const QString& section);

// What a source declaration does, in declaration order (not de-duplicated).
QStringList sourceWords(const JSONValue& source);
// What a step list does, each phrase once, steps inside "if" and "each" included.
QStringList stepWords(const JSONValue& steps);
// One step of `kind` with the value under it.
QString stepWord(const QString& kind, const JSONValue& value);
// The keys a member of the document's "shortcuts" object gives.
QStringList shortcutWords(const QString& name, const JSONValue& entry);
// The words after a new entry's name in the review; empty when there are none.
QString newEntryWords(const QString& section, const QString& name, const JSONValue& entry);
// The card element an effect text names and what it does.
QString effectWords(const QString& effect);

} // namespace AppDiff
} // namespace merrowby
