#pragma once

// What a test that pins the vocabulary says when it breaks. The pins (counts, first and last
// names, derived lists taken from the kind tables) guard the vocabulary against a change made by
// accident; a kind added or removed on purpose updates them, as core/catalogue/README.md lists
// under "Adding a kind".

namespace merrowby::KindPins {

inline constexpr const char* message =
    "this pins the vocabulary of the kind tables: a kind added or removed on purpose updates this pin "
    "(core/catalogue/README.md, \"Adding a kind\")";

} // namespace merrowby::KindPins
