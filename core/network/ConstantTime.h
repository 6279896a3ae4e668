#pragma once

// Comparing secrets (tokens, proofs) without letting the time taken tell how much matched.

#include <QByteArrayView>

namespace merrowby {

namespace ConstantTime {

// True when both hold the same bytes. Only a difference in length ends early.
bool equal(QByteArrayView given, QByteArrayView expected);

} // namespace ConstantTime
} // namespace merrowby
