#include "core/messaging/InboxFeed.h"

#include "core/text/Unicode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace merrowby {

std::optional<QString> InboxFeed::alertText(const QString& text)
{
    // Control characters and every kind of white space or line end become a space; format
    // characters (joiners, marks) stay, so emoji sequences and accents survive whole.
    QString spaced;
    spaced.reserve(text.size());
    for (const char32_t c : text.toUcs4()) {
        const bool blank = QChar::category(c) == QChar::Other_Control || QChar::isSpace(c)
                           || Unicode::isSpaceOrLineBreak(c) || c == 0x2028 || c == 0x2029;
        if (blank)
            spaced += u' ';
        else
            spaced += QString::fromUcs4(&c, 1);
    }
    const QString joined = spaced.split(u' ', Qt::SkipEmptyParts).join(u' ');
    if (joined.isEmpty())
        return std::nullopt;
    const std::vector<qsizetype> bounds = Unicode::graphemeBoundaries(joined);
    const qsizetype count = qsizetype(bounds.size()) - 1;
    if (count <= maxAlert)
        return joined;
    return joined.left(bounds[maxAlert - 1]) + QChar(0x2026);
}

} // namespace merrowby

namespace merrowby {

namespace InboxFeed {

namespace {

void putText(JSONObject& object, const QString& key, const std::optional<QString>& text)
{
    if (text)
        object.insert(key, JSONValue(*text));
}

// A member that is absent or null reads as none; one of another kind spoils the item.
bool readText(const JSONObject& object, const QString& key, std::optional<QString>& into)
{
    const JSONValue* value = object.find(key);
    if (!value || value->isNull())
        return true;
    into = value->stringValue();
    return into.has_value();
}

std::optional<Feed> feedOf(const JSONValue& value)
{
    const JSONArray* items = value.arrayValue();
    if (!items)
        return std::nullopt;
    Feed feed;
    feed.reserve(items->size());
    for (const JSONValue& each : *items) {
        std::optional<Item> read = Item::read(each);
        if (!read)
            return std::nullopt;
        feed.push_back(std::move(*read));
    }
    return feed;
}

} // namespace

JSONValue Item::json() const
{
    JSONObject object{{QStringLiteral("id"), id}, {QStringLiteral("app"), app}, {QStringLiteral("inbox"), inbox}};
    putText(object, QStringLiteral("from"), from);
    putText(object, QStringLiteral("alert"), alert);
    putText(object, QStringLiteral("file"), file);
    putText(object, QStringLiteral("fileName"), fileName);
    putText(object, QStringLiteral("fileType"), fileType);
    object.insert(QStringLiteral("fileFailed"), fileFailed);
    object.insert(QStringLiteral("at"), double(at.toMSecsSinceEpoch()) / 1000.0);
    object.insert(QStringLiteral("seen"), seen);
    return JSONValue(std::move(object));
}

std::optional<Item> Item::read(const JSONValue& value)
{
    const JSONObject* object = value.objectValue();
    if (!object)
        return std::nullopt;
    Item item;
    const std::optional<QString> id = object->value(QStringLiteral("id")).stringValue();
    const std::optional<QString> app = object->value(QStringLiteral("app")).stringValue();
    const std::optional<QString> inbox = object->value(QStringLiteral("inbox")).stringValue();
    const std::optional<bool> fileFailed = object->value(QStringLiteral("fileFailed")).boolValue();
    const std::optional<double> at = object->value(QStringLiteral("at")).numberValue();
    const std::optional<bool> seen = object->value(QStringLiteral("seen")).boolValue();
    if (!id || !app || !inbox || !fileFailed || !at || !seen || !std::isfinite(*at))
        return std::nullopt;
    item.id = *id;
    item.app = *app;
    item.inbox = *inbox;
    item.fileFailed = *fileFailed;
    item.at = QDateTime::fromMSecsSinceEpoch(qRound64(*at * 1000.0), Qt::UTC);
    item.seen = *seen;
    if (!readText(*object, QStringLiteral("from"), item.from) || !readText(*object, QStringLiteral("alert"), item.alert)
        || !readText(*object, QStringLiteral("file"), item.file)
        || !readText(*object, QStringLiteral("fileName"), item.fileName)
        || !readText(*object, QStringLiteral("fileType"), item.fileType))
        return std::nullopt;
    return item;
}

std::optional<Item> item(const Relay::Event& event, const std::optional<QString>& file, const QDateTime& at)
{
    if (event.replay || (!event.alert && !event.file))
        return std::nullopt;
    Item made;
    made.id = event.appID + u'/' + event.inbox + u'/' + QString::number(event.sequence);
    made.app = event.appID;
    made.inbox = event.inbox;
    made.from = event.from;
    made.alert = event.alert;
    made.file = file;
    if (event.file) {
        made.fileName = event.file->name;
        made.fileType = event.file->type;
    }
    made.fileFailed = event.file && !file;
    made.at = at;
    return made;
}

Feed adding(const Item& item, const Feed& feed)
{
    for (const Item& each : feed)
        if (each.id == item.id)
            return feed;
    Feed added;
    added.reserve(std::min<size_t>(feed.size() + 1, kept));
    added.push_back(item);
    for (const Item& each : feed) {
        if (added.size() >= size_t(kept))
            break;
        added.push_back(each);
    }
    return added;
}

qsizetype unseen(const Feed& feed)
{
    return std::count_if(feed.begin(), feed.end(), [](const Item& each) { return !each.seen; });
}

Feed load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<JSONValue> read = JSONValue::parse(file.readAll());
    if (!read)
        return {};
    return feedOf(*read).value_or(Feed());
}

void save(const Feed& feed, const QString& path)
{
    JSONArray items;
    items.reserve(feed.size());
    for (const Item& each : feed)
        items.push_back(each.json());
    const QByteArray bytes = JSONValue(std::move(items)).encoded();
    if (!QDir().mkpath(QFileInfo(path).path()))
        return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return;
    file.commit();
}

} // namespace InboxFeed
} // namespace merrowby
