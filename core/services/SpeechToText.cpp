#include "core/services/SpeechToText.h"

#include <QRegularExpression>

namespace merrowby {

namespace SpeechToText {

bool isLanguage(const QString& text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z]{2,3}([-_][A-Za-z0-9]{2,8})*")));
    return pattern.match(text).hasMatch();
}

} // namespace SpeechToText
} // namespace merrowby
