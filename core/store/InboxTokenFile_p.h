#pragma once

// Reading "inbox-tokens.json", apart from writing it, so that the hook forwarder, which only
// reads a token, links no more of the store than this. Internal to the store.

#include <QMap>
#include <QString>

namespace merrowby {

namespace InboxTokenFile {

// "inbox-tokens.json" in the store root.
QString path(const QString& root);

struct ReadTokens {
    QMap<QString, QString> tokens;
    bool damaged = false; // the file is there but not wholly an object of texts
};

ReadTokens readTokens(const QString& root);

} // namespace InboxTokenFile
} // namespace merrowby
