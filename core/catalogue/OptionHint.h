#pragma once

// A kind's own hint for one of its options in the agent catalogue, read before the hint every
// kind shares for that option (AgentCatalogueTexts_p.h). A hint may name a word list of the
// catalogue as "{list}" (see AgentCatalogue.cpp).

namespace merrowby {

struct OptionHint {
    const char* option;
    const char* text;
};

} // namespace merrowby
