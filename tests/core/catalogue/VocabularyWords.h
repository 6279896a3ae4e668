#pragma once

// The names of the document vocabulary, as the words written for agents use them: a dotted word
// there that is none of these, or a word called a kind that is no kind, names a kind the tables
// lack.

#include "core/catalogue/AgentCatalogue.h"
#include "core/catalogue/Catalogue.h"
#include "core/catalogue/PartKinds.h"
#include "core/catalogue/SourceKinds.h"
#include "core/catalogue/StepKinds.h"
#include "core/permissions/Permission.h"
#include "core/platform/Platforms.h"
#include "core/platform/SystemControls.h"

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

namespace merrowby {

namespace VocabularyWords {

// A word of lower-case names of two letters or more joined by dots ("scan.code").
inline const QRegularExpression& dotted()
{
    static const QRegularExpression word(QStringLiteral("^[a-z_]{2,}(\\.[a-z_]{2,})+$"));
    return word;
}

// Whether a dotted word is a step kind, a permission, a setting type, a path into a document or
// an entry of the agent catalogue ("steps.send": a section and a name in it).
inline bool knownDotted(const QString& word)
{
    const JSONValue* section = AgentCatalogue::document().member(word.section(u'.', 0, 0));
    const bool entry = section && section->objectValue() && section->member(word.section(u'.', 1));
    return StepKinds::find(word) || Permission::parse(word) || Catalogue::settingTypes().contains(word)
           || Catalogue::topLevelKeys().contains(word.section(u'.', 0, 0)) || entry;
}

// The dotted words of a text written for agents, as it names kinds and permissions: not a part
// of a path, an address, a file name after a slash, or a call.
inline QStringList dottedWords(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("(?<![\\w$./@:-])[a-z_]{2,}(?:\\.[a-z_]{2,})+(?![\\w(/:-])"));
    QStringList words;
    for (const QRegularExpressionMatch& match : word.globalMatch(text))
        words << match.captured(0);
    return words;
}

// The words a text calls a step, part, component or source ("a cli step", "the link part") that
// are no such kind: a kind the tables lack. A source may be named by the system reading it
// reads, a step list by its key; the English words that come before those nouns are no names.
inline QStringList strangeKindWords(const QString& text)
{
    static const QRegularExpression called(
        QStringLiteral("\\b([A-Za-z_][A-Za-z0-9_.]*)`? (step|part|component|source)s?\\b"));
    static const QSet<QString> english{
        "a",        "an",      "the",   "one",  "every", "each",      "any",   "some",   "its",
        "no",       "or",      "and",   "for",  "in",    "about",     "other", "this",   "between",
        "common",   "earlier", "first", "last", "next",  "following", "only",  "second", "small",
        "optional", "native",  "app",   "url",  "usb",   "same",      "that",  "which",  "own",
    };
    QStringList strange;
    for (const QRegularExpressionMatch& match : called.globalMatch(text)) {
        const QString word = match.captured(1);
        const QString what = match.captured(2);
        if (english.contains(word.toLower()))
            continue;
        const bool known = what == u"step"     ? StepKinds::find(word) || Platforms::nestedStepLists().contains(word)
                           : what == u"source" ? SourceKinds::find(word) || SystemControls::sources().contains(word)
                                               : PartKinds::find(word) != nullptr;
        if (!known)
            strange << word + u' ' + what;
    }
    return strange;
}

} // namespace VocabularyWords
} // namespace merrowby
