#pragma once

// Keys of the view environment values a card sets for its parts (view::Environment::custom);
// those its window sets are in CardEnvironment.h.

#include "core/cards/CardEnvironment.h"

#include <QString>

namespace merrowby {

namespace CardEnvironment {

// PosterLook: present only on a card drawn as a poster.
inline const QString poster = QStringLiteral("poster");
// bool: true inside the card's footer.
inline const QString inCardFooter = QStringLiteral("inCardFooter");
// std::shared_ptr<RowKeys>: the card's keyboard row navigation.
inline const QString rowKeys = QStringLiteral("rowKeys");
// QString: the colour name of the text of the tile around the part; absent off tiles.
inline const QString tileText = QStringLiteral("tileText");
// bool: the part sits on a tile.
inline const QString onTile = QStringLiteral("onTile");
// bool: the pointer is over the list row around the part; absent outside rows.
inline const QString listRowHovered = QStringLiteral("listRowHovered");
// bool: the person asked that colour not carry meaning alone.
inline const QString differentiateWithoutColor = QStringLiteral("differentiateWithoutColor");
// bool: a screen reader is running.
inline const QString voiceOver = QStringLiteral("voiceOver");
// bool: the part is the trailing part of a cell.
inline const QString cellTrailing = QStringLiteral("cellTrailing");
// bool: fields hide their labels.
inline const QString fieldLabelHidden = QStringLiteral("fieldLabelHidden");
// bool: the card wants its first search field focused when it appears.
inline const QString focusesSearch = QStringLiteral("focusesSearch");
// bool: controls inside hide their built-in labels.
inline const QString controlLabelsHidden = QStringLiteral("controlLabelsHidden");

} // namespace CardEnvironment
} // namespace merrowby
