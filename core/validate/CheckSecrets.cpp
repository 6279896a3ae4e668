#include "core/validate/CheckSecrets_p.h"

#include "core/catalogue/Catalogue.h"
#include "core/text/Unicode.h"

#include <vector>

namespace merrowby {

namespace SecretScan {

void checkSecret(CheckContext& context, const QString& text, const QString& path)
{
    for (const QString& prefix : Catalogue::secretPrefixes()) {
        const qsizetype at = text.indexOf(prefix);
        if (at < 0)
            continue;
        const QString rest = text.mid(at + prefix.size());
        const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(rest);
        qsizetype count = 0;
        for (size_t i = 0; i + 1 < bounds.size() && count < minSecretLength; ++i) {
            const char32_t c = Unicode::codePointAt(rest, bounds[i]);
            if (!Unicode::isAlphabetic(c) && !Unicode::hasNumericType(c))
                break;
            ++count;
        }
        if (count < minSecretLength)
            continue;
        context.error(path, QStringLiteral("secret_in_app"),
                      QStringLiteral("This looks like a secret ('") + prefix
                          + QStringLiteral("…'). Secrets never go in the app: use \"auth\": \"<connection>\" for "
                                           "fetch, or \"env\": { \"KEY\": \"connection:<name>\" } for cli/script"));
        return;
    }
}

} // namespace SecretScan
} // namespace merrowby
