#include "core/review/TrustKey.h"

#include "core/json/JSONValue.h"
#include "core/review/AppDiff.h"
#include "core/review/SHA256Digest.h"
#include "core/text/Unicode.h"

#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace merrowby {

namespace Sandbox {

QString trustKey(const JSONValue& document, const QMap<QString, QString>& files)
{
    return trustKey(AppDiff::fingerprint(document), files);
}

QString trustKey(const QString& fingerprint, const QMap<QString, QString>& files)
{
    // Names in code-point order of their composed form: QMap's own order is by UTF-16 unit.
    std::vector<std::pair<QString, QString>> names; // NFC form, name as stored
    names.reserve(size_t(files.size()));
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        names.emplace_back(Unicode::nfc(it.key()), it.key());
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return Unicode::compareCodePoints(a.first, b.first) < 0; });
    QStringList lines;
    lines.reserve(qsizetype(names.size()));
    for (const auto& [composed, name] : names)
        lines.append(name + u'=' + files.value(name));
    const QString text = fingerprint + u'\n' + lines.join(u'\n');
    return SHA256Digest::hexPairs(text.toUtf8());
}

} // namespace Sandbox
} // namespace merrowby
