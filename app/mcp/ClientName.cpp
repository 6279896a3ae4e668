/*
 * Works out what to call the agent behind a session, from a fixed identity or else from the client
 * record handed to setInfo(). The public accessors take the one lock and return copies, so a
 * caller never holds a reference into guarded state.
 */
#include "app/mcp/ClientName.h"

namespace merrowby {

ClientName::ClientName(std::optional<Fixed> fixed, std::optional<QString> verifiedSource)
    : fixed_(std::move(fixed)),
      verifiedSource_(std::move(verifiedSource))
{}

void ClientName::setInfo(const JSONObject& info)
{
    std::lock_guard guard(lock);
    info_ = info;
}

std::optional<JSONObject> ClientName::info() const
{
    std::lock_guard guard(lock);
    return info_;
}

namespace {

std::optional<QString> textMember(const std::optional<JSONObject>& info, const QString& key)
{
    if (!info)
        return std::nullopt;
    const JSONValue* value = info->find(key);
    if (!value || !value->isString())
        return std::nullopt;
    return *value->stringValue();
}

} // namespace

// Takes no lock itself: the caller must hold it, since one thread can't lock a std::mutex twice.
QString ClientName::idLocked() const
{
    if (fixed_)
        return fixed_->id;
    if (auto name = textMember(info_, QStringLiteral("name")))
        return *name;
    return QStringLiteral("unknown");
}

QString ClientName::id() const
{
    std::lock_guard guard(lock);
    return idLocked();
}

QString ClientName::key() const
{
    std::lock_guard guard(lock);
    if (fixed_)
        return fixed_->id;
    return Origin::agent(idLocked()).text();
}

QString ClientName::display() const
{
    std::lock_guard guard(lock);
    if (fixed_)
        return fixed_->display;
    if (!info_)
        return QStringLiteral("an MCP client");
    const QString name = textMember(info_, QStringLiteral("name")).value_or(QString());
    // Tested before the title, so this client keeps its label even when it reports a title.
    if (name == QLatin1String("claude-code"))
        return QStringLiteral("Claude Code");
    if (auto title = textMember(info_, QStringLiteral("title")))
        return *title;
    // A record with neither a text name nor a title gives an empty string here, not "unknown" as
    // id() does.
    return name;
}

std::optional<QString> ClientName::verifiedSource() const
{
    std::lock_guard guard(lock);
    return verifiedSource_;
}

QSet<QString> ClientName::approved() const
{
    std::lock_guard guard(lock);
    return approved_;
}

void ClientName::addApproved(const QSet<QString>& items)
{
    std::lock_guard guard(lock);
    approved_.unite(items);
}
} // namespace merrowby
