#pragma once

// The log of the card renderer ("merrowby.cards"): what a card falls back on when the system lacks something.

#include <QLoggingCategory>

namespace merrowby {

Q_DECLARE_LOGGING_CATEGORY(lcCards)

} // namespace merrowby
