#pragma once

// An installed app written out as a bundle file: the bundle's files built from the store (the
// document and its carried files, never settings, state, grants or keys), and the zip or single
// JSON file they become. One export for every caller: the agent's export_app, the app's menus
// and the Apps window.

#include "core/base/Result.h"
#include "core/store/Bundles.h"

#include <QDateTime>
#include <QString>

namespace merrowby {

class StoreFiles;

namespace BundleFiles {

// The app's bundle as the store holds it: "app.json", the carried files the document can use,
// the icon and the manifest, at `now`. Refused with "The app's files are missing" when
// "app.json" can't be read or isn't JSON, and with the exporter's sentence when it refuses (a
// text that looks like a secret key).
Result<Bundles::Files> exportContents(const StoreFiles& store, const QString& id, const QDateTime& now);

// "<id>.quillet", or "<id>.quillet.json" for the single-JSON form.
QString fileName(const QString& id, bool asJSON);

// Writes the zip form to `path`, every entry under the folder "<name>.quillet". A file at
// `path` is removed first; the new file appears whole or not at all. Refused when `path` is a
// folder; else the file system's sentence on a failure.
Result<> writeBundleFile(const Bundles::Files& files, const QString& name, const QString& path);

// Writes the single-JSON form to `path`, whole or not at all; refused when `path` is a folder.
Result<> writeJSONFile(const Bundles::Files& files, const QString& path);

} // namespace BundleFiles
} // namespace merrowby
