#pragma once

// The dotted names of the document vocabulary, as the words written for agents use them: a
// dotted word there that is none of these names a kind the tables lack.

#include "core/catalogue/Catalogue.h"
#include "core/catalogue/StepKinds.h"
#include "core/permissions/Permission.h"

#include <QRegularExpression>
#include <QString>

namespace merrowby {

namespace VocabularyWords {

// A word of lower-case names of two letters or more joined by dots ("scan.code").
inline const QRegularExpression& dotted()
{
    static const QRegularExpression word(QStringLiteral("^[a-z_]{2,}(\\.[a-z_]{2,})+$"));
    return word;
}

// Whether a dotted word is a step kind, a permission, a setting type or a path into a document.
inline bool knownDotted(const QString& word)
{
    return StepKinds::find(word) || Permission::parse(word) || Catalogue::settingTypes().contains(word)
           || Catalogue::topLevelKeys().contains(word.section(u'.', 0, 0));
}

} // namespace VocabularyWords
} // namespace merrowby
