#pragma once

// How findings word what they are about: a value as messages show it, the path of a member,
// the name and slug rules, lists of words, and the suggestion for a word outside a vocabulary.
// Every area of the check words its findings with these, so the texts agents match on stay the
// same wherever a finding comes from.

#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace merrowby {

namespace CheckWords {

// ---- Values, paths and names -----------------------------------------------------------

// A found value as messages show it: a text in single quotes (cut to 40 characters and "…"),
// "an array", "an object", or the plain text ("null" for null).
QString describe(const JSONValue& value);
// A number as the standard text of a double: the shortest digits that read back as it, always
// with a fraction ("5.0", "2.5"), in exponent form below 1e-4 and from 1e16 on ("1e+16").
QString doubleText(double number);
// The path of a member: the key alone at the top, else "<parent>.<key>".
QString joinPath(const QString& parent, const QString& key);
// The path of an element: "<path>[<i>]".
QString indexed(const QString& path, size_t i);
// [A-Za-z_][A-Za-z0-9_-]{0,39}, the whole text.
bool isName(const QString& text);
// [a-z0-9]+(-[a-z0-9]+)*, the whole text.
bool isSlug(const QString& text);
constexpr qsizetype maxNameLength = 40;
constexpr qsizetype maxShownCharacters = 40;

// ---- Words -------------------------------------------------------------------------------

// Whether the list holds the word exactly (case matters), as QStringList::contains. The lists
// are short and their words differ mostly in length or first letter, told apart without a call.
bool listed(const QStringList& words, const QString& word);

// The allowed word to suggest for a word outside the vocabulary: the nearest by
// case-insensitive Levenshtein distance in user-perceived characters, the first listed on a
// tie, returned as listed. Accepted only within 1 or 2 edits for words of up to 5 characters
// and within a third of the length for longer ones; an exact or case-only match gets none.
std::optional<QString> closest(const QString& word, const QStringList& allowed);

// " Did you mean '<word>'?", or "" without a word.
QString suggestionText(const std::optional<QString>& word);

// " Did you mean '<suggestion>'?" to append after a sentence, or "" when none is close.
QString didYouMean(const QString& word, const QStringList& allowed);

// 'a', 'b', 'c' in list order; "" for no words.
QString quotedList(const QStringList& words);

// What a finding about an object that names none of `kinds` shows: its keys in code-point
// order, and didYouMean for the first of them that is close to a kind ("" when none is).
struct KindlessKeys {
    QStringList keys;
    QString suggestion;
};
KindlessKeys kindlessKeys(const JSONObject& members, const QStringList& kinds);

} // namespace CheckWords
} // namespace merrowby
