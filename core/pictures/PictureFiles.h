#pragma once

// The files that picture references name: "assets/" inside the app's folder, "received/",
// "drawings/" and "files/" in their folders, plain, "~/" and file:// paths where the app may
// read. Apart from Pictures.h so that code without Qt GUI's types (the action engine) resolves
// references the same way.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace merrowby::Pictures {

// The extensions a picture an app carries may have, lower case: png, jpg, jpeg, gif, webp.
const QStringList& assetTypes();

// Where an app's references lead: its folders (absolute, none when it has no such folder) and
// whether it may read a file outside them. A plain or file:// path is a picture only when
// `canRead` is there and allows it, so a card can't show what its app may not read.
struct Places {
    std::optional<QString> app;
    std::optional<QString> received;
    std::optional<QString> drawings;
    std::optional<QString> kept;
    std::function<bool(const QString& path)> canRead;
};

// Whether the text begins with "assets/".
bool isAsset(const QString& text);
// The file a reference names: "received/", "drawings/" and "files/" in their folders (existing
// plain files inside them), "assets/" inside the app's folder with a picture extension and a
// carried file's path (not checked to exist), a plain, "~/" or file:// path as it stands (when
// `canRead` allows it); none for anything else, another scheme included.
std::optional<QString> file(const QString& reference, const Places& places);

} // namespace merrowby::Pictures
