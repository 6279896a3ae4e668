#pragma once
// TEMPORARY: stand-ins for the drawing file operations until they land; removed at that merge.
#include "core/pictures/Markup.h"
#include <QDateTime>
#include <utility>
namespace merrowby::Markup {
std::optional<Drawing> load(const JSONValue& value, const std::optional<QString>& folder);
std::optional<QString> pictureFile(const Drawing& drawing, const std::optional<QString>& folder);
JSONValue emptyValue(const QDateTime& now);
std::pair<JSONValue, Drawing> save(const Drawing& drawing, const QString& id, const QString& paper,
                                   const std::optional<QString>& picture, const QString& folder, const QDateTime& now);
}
