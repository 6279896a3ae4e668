#include "core/cards/ViewMemory.h"

#include <QSettings>
#include <QUrl>

#include <memory>

namespace merrowby {

namespace ViewMemory {

namespace {

// Every remembered key lives in this one group of the settings file.
const QString group = QStringLiteral("views/");

std::unique_ptr<QSettings>& settings()
{
    static std::unique_ptr<QSettings> shared;
    return shared;
}

// Letters, digits, "-", "_" and "~" stay; everything else, "." and "," included, becomes %XX of
// its UTF-8 bytes, so the pieces of a key can't run into each other.
QString encoded(const QString& piece)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(piece, QByteArray(), QByteArrayLiteral(".,")));
}

} // namespace

void useFile(const QString& path)
{
    if (path.isEmpty())
        settings().reset();
    else
        settings() = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString key(const QString& prefix, const QStringList& pieces)
{
    QString joined = prefix;
    for (const QString& piece : pieces)
        joined += QLatin1Char('.') + encoded(piece);
    return joined;
}

QString key(const QString& prefix, const QString& piece, const QStringList& listPiece)
{
    QStringList items;
    for (const QString& item : listPiece)
        items.append(encoded(item));
    return key(prefix, {piece}) + QLatin1Char('.') + items.join(QLatin1Char(','));
}

std::optional<bool> flag(const QString& key)
{
    if (!settings())
        return std::nullopt;
    const QVariant value = settings()->value(group + key);
    // The ini file reads every value back as text: only the two words a bool is written as count.
    const QString word = value.toString();
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (word == QLatin1String("true"))
        return true;
    if (word == QLatin1String("false"))
        return false;
    return std::nullopt;
}

void setFlag(const QString& key, bool value)
{
    if (settings())
        settings()->setValue(group + key, value);
}

std::optional<QString> text(const QString& key)
{
    if (!settings())
        return std::nullopt;
    const QVariant value = settings()->value(group + key);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

void setText(const QString& key, const QString& value)
{
    if (settings())
        settings()->setValue(group + key, value);
}

} // namespace ViewMemory
} // namespace merrowby
