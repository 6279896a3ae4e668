/*
 * Tests only the shape of a language code, so "zz" passes; \z makes a trailing line break fail.
 */
#include "core/platform/SpeechToText.h"

#include <QRegularExpression>

namespace merrowby {

namespace SpeechToText {

bool isLanguage(const QString& text)
{
    static const QRegularExpression code(QStringLiteral("\\A[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})*\\z"));
    return code.match(text).hasMatch();
}

} // namespace SpeechToText
} // namespace merrowby
