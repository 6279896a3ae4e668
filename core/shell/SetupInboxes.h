#pragma once

// The setup sheet's inbox section: for each inbox the app has here, the hook line an agent's hook
// runs, buttons that copy it or the agent's hook settings, one that replaces the inbox's token,
// and, while this computer is connected to the service, the inbox's public URL through the relay
// with its delivery target. What the section remembers lives in the sheet's model; requests go
// out through `InboxActions`, and their answers come back through `SetupInboxes` below, so that
// only the latest request of an inbox is applied.

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace merrowby {

struct SetupInboxState {
    QMap<QString, QString> publicURLs;   // by inbox, once one was obtained in this sheet
    QMap<QString, QString> deliver;      // "here" or "devices"; an inbox without one reads "here"
    QMap<QString, int> urlRequests;      // requests started, by inbox
    std::optional<QString> relayProblem; // the last failed public-URL request, for every inbox
    // A "New token" or "Remove" that failed, by inbox, until that inbox's next success.
    QMap<QString, QString> problems;
};

// What the inbox rows do; an empty member does nothing.
struct InboxActions {
    bool connected = false; // this computer is connected to the service
    std::function<void(const QString& inbox)> newToken;
    // (inbox, rotate, target): a public URL, a new one in its place, or a change of target.
    std::function<void(const QString& inbox, bool rotate, std::optional<QString> deliver)> requestURL;
    std::function<void(const QString& inbox)> removeURL;
};

namespace SetupInboxes {

// The text between single quotes as the shell reads it back unchanged, whatever it holds.
QString shellQuoted(const QString& text);
// The example "Copy curl" copies: a POST of a small JSON object to the URL.
QString curlLine(const QString& url);
// The two delivery targets and the texts that say what the chosen one reaches.
QString deliveryNote(const QString& deliver);
QString deliverOf(const SetupInboxState& state, const QString& inbox);

// A request of the inbox begins: its number, and the target asked for shown at once.
int begin(SetupInboxState& state, const QString& inbox, const std::optional<QString>& deliver);
// Its answer, dropped when a later request of the inbox began; false then.
bool succeeded(SetupInboxState& state, const QString& inbox, int request, const QString& url, const QString& deliver);
// A failure puts an asked-for target back to the other one and shows the failure's text.
bool failed(SetupInboxState& state, const QString& inbox, int request, const std::optional<QString>& askedDeliver,
            const QString& message);

} // namespace SetupInboxes
} // namespace merrowby
