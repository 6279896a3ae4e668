#pragma once

// Who the agent of an MCP session is. Shared between the session, its server's initialize hook
// (which writes it) and the tools (which read it to name the agent in events, grants and sheets);
// every field is guarded by one lock.

#include "core/grants/Origin.h"
#include "core/json/JSONValue.h"

#include <QSet>
#include <QString>

#include <mutex>
#include <optional>

namespace merrowby {

class ClientName {
public:
    // Set when the program itself acts in place of an agent (gallery and starter-card installs).
    struct Fixed {
        QString id;
        QString display;
    };

    explicit ClientName(std::optional<Fixed> fixed = std::nullopt,
                        std::optional<QString> verifiedSource = std::nullopt);

    // The client's implementation record from its initialize request (name, optional title,
    // version and further optional descriptions), replaced as a whole.
    void setInfo(const JSONObject& info);
    std::optional<JSONObject> info() const;

    // The id of `fixed`; else the reported name; else "unknown".
    QString id() const;
    // The id of `fixed`; else the text of the agent origin of id() ("mcp:" followed by it).
    QString key() const;
    // The display of `fixed`; "an MCP client" before initialize; "Claude Code" for the reported
    // name "claude-code"; else the reported title when there is one, otherwise the name.
    QString display() const;

    std::optional<QString> verifiedSource() const;

    // Permissions and connections already approved for scratch apps in this session.
    QSet<QString> approved() const;
    void addApproved(const QSet<QString>& items);

private:
    QString idLocked() const;

    mutable std::mutex lock;
    std::optional<JSONObject> info_;
    std::optional<Fixed> fixed_;
    std::optional<QString> verifiedSource_;
    QSet<QString> approved_;
};
} // namespace merrowby
