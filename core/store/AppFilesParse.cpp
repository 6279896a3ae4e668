#include "core/store/AppFilesParse.h"

#include "core/text/Unicode.h"

#include <QStringDecoder>

namespace merrowby {

namespace AppFiles {

namespace {

QString kib(qint64 bytes)
{
    return QString::number(bytes / 1024);
}

bool isUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

Parsed parse(const JSONValue* files)
{
    Parsed out;
    if (!files || files->isNull())
        return out;
    const JSONObject* entries = files->objectValue();
    if (!entries) {
        out.issues.emplace_back(
            QStringLiteral("files"), QStringLiteral("invalid_type"),
            QString::fromUtf8(
                R"TXT('files' is an object of path → text, like { "scripts/ports.sh": "#!/bin/sh\n…" })TXT"));
        return out;
    }
    if (entries->size() > maxFiles)
        out.issues.emplace_back(QStringLiteral("files"), QStringLiteral("too_many"),
                                QStringLiteral("At most %1 files; this has %2").arg(maxFiles).arg(entries->size()));

    static const QStringList allowedPaths{QStringLiteral("scripts/<name>.sh"), QStringLiteral("assets/<name>"),
                                          QStringLiteral("icon.png")};
    qint64 total = 0;
    for (const QString& path : Unicode::sortedByCodePoints(entries->keys())) {
        const QString issuePath = QStringLiteral("files.") + path;
        if (const std::optional<QString> problem = pathProblem(path)) {
            out.issues.emplace_back(issuePath, QStringLiteral("invalid_path"), *problem, allowedPaths);
            continue;
        }
        const JSONValue value = entries->value(path);
        QByteArray bytes;
        if (value.isObject()) {
            const std::optional<QString> encoded = value[QStringLiteral("base64")].stringValue();
            auto decoded =
                encoded ? QByteArray::fromBase64Encoding(encoded->toLatin1(), QByteArray::AbortOnBase64DecodingErrors)
                        : QByteArray::FromBase64Result{};
            // Characters outside Latin-1 become '?', which is outside the alphabet too.
            if (!encoded || !decoded) {
                out.issues.emplace_back(issuePath, QStringLiteral("invalid_value"),
                                        QString::fromUtf8(R"TXT(A binary file is { "base64": "…" })TXT"));
                continue;
            }
            bytes = *decoded;
        } else if (auto text = value.stringValue()) {
            bytes = text->toUtf8();
        } else {
            out.issues.emplace_back(issuePath, QStringLiteral("invalid_type"),
                                    QString::fromUtf8(R"TXT(A file is its text, or { "base64": "…" } for binary)TXT"));
            continue;
        }
        const bool isScript = path.startsWith(QLatin1String("scripts/"));
        const qint64 limit = isScript ? maxScript : maxAsset;
        if (bytes.size() > limit) {
            out.issues.emplace_back(
                issuePath, QStringLiteral("too_large"),
                QStringLiteral("%1 is %2 KB; the limit is %3 KB").arg(path, kib(bytes.size()), kib(limit)));
            continue;
        }
        if (isScript && !isUtf8(bytes)) {
            out.issues.emplace_back(issuePath, QStringLiteral("invalid_value"),
                                    QStringLiteral("Scripts are UTF-8 text"));
            continue;
        }
        total += bytes.size();
        out.files.insert(path, bytes);
    }
    if (total > maxTotal)
        out.issues.emplace_back(
            QStringLiteral("files"), QStringLiteral("too_large"),
            QStringLiteral("Files add up to %1 KB; the limit is %2 MB").arg(kib(total)).arg(maxTotal / 1048576));
    return out;
}

} // namespace AppFiles
} // namespace merrowby
