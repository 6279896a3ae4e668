#pragma once

// How findings word what they are about: a value as messages show it, the path of a member,
// the name and slug rules, lists of words, and the suggestion for a word outside a vocabulary.
// Every area of the check words its findings with these, so the texts agents match on stay the
// same wherever a finding comes from.

#include "core/base/WordIndex.h"
#include "core/json/JSONValue.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <optional>

namespace merrowby {

namespace CheckWords {

// ---- Values, paths and names -----------------------------------------------------------

// A found value as messages show it: a text in single quotes (cut to 40 characters and "…"),
// "an array", "an object", or the plain text ("null" for null).
QString describe(const JSONValue& value);
// What a finding says it found: a list or an object by its type alone ("an array"), a plain
// value by its type and itself ("number 5.0", "string 'x'").
QString found(const JSONValue& value);
// A number as the standard text of a double: the shortest digits that read back as it, always
// with a fraction ("5.0", "2.5"), in exponent form below 1e-4 and from 1e16 on ("1e+16").
QString doubleText(double number);
// The path of a member: the key alone at the top, else "<parent>.<key>".
QString joinPath(const QString& parent, const QString& key);
// The path of an element: "<path>[<i>]".
QString indexed(const QString& path, size_t i);

// A path handed to a check, joined only when a finding needs its text: nearly every value is
// fine, and joining the paths of all of them costs more than checking them. Either a whole path,
// or a parent (a whole path or another MemberPath) with a key or an element's index. It points at
// what it was made from, so it lives only as a parameter or a local of the call that made it.
class MemberPath {
public:
    MemberPath(const QString& path) : m_path(&path) {}
    MemberPath(const QString& parent, QStringView key) : m_path(&parent), m_key(key), m_joins(true) {}
    MemberPath(const MemberPath& parent, QStringView key) : m_parent(&parent), m_key(key), m_joins(true) {}
    // The element at `index` of the array at `parent`: "<parent>[<index>]".
    static MemberPath element(const MemberPath& parent, size_t index) { return MemberPath(parent, index); }
    static MemberPath element(const QString& parent, size_t index) { return MemberPath(parent, index); }
    MemberPath(const MemberPath&) = default;
    MemberPath& operator=(const MemberPath&) = delete;

    QString text() const
    {
        if (!m_joins && !m_element)
            return *m_path;
        const QString parent = m_parent ? m_parent->text() : *m_path;
        return m_element ? indexed(parent, m_index) : joinPath(parent, m_key.toString());
    }
    operator QString() const { return text(); }

private:
    MemberPath(const MemberPath& parent, size_t index) : m_parent(&parent), m_index(index), m_element(true) {}
    MemberPath(const QString& parent, size_t index) : m_path(&parent), m_index(index), m_element(true) {}

    const QString* m_path = nullptr;
    const MemberPath* m_parent = nullptr;
    QStringView m_key;
    size_t m_index = 0;
    bool m_joins = false;
    bool m_element = false;
};
// [A-Za-z_][A-Za-z0-9_-]{0,39}, the whole text.
bool isName(const QString& text);
// [a-z0-9]+(-[a-z0-9]+)*, the whole text.
bool isSlug(const QString& text);
constexpr qsizetype maxNameLength = 40;
constexpr qsizetype maxShownCharacters = 40;

// The members of an object under several keys, looked for in one pass over its members (most
// keys a check asks for are absent): each element is the member under that key, or nullptr, as
// JSONObject::find gives it. The keys are distinct and ASCII, their own canonical forms.
void findEach(const JSONObject& object, const QStringView* keys, std::size_t count, const JSONValue** found);
// The same for many keys, indexed once: each member's key is looked up in the index, the
// element at its place set.
void findEach(const JSONObject& object, const WordIndex& keys, const JSONValue** found);
template <std::size_t N>
std::array<const JSONValue*, N> findEach(const JSONObject& object, const QStringView (&keys)[N])
{
    std::array<const JSONValue*, N> found{};
    findEach(object, keys, N, found.data());
    return found;
}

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
