#pragma once

// The words of the agent catalogue: a description (and, by section, an example or a hint) for
// every name that Catalogue and the permission vocabulary list. AgentCatalogue puts them beside
// those names; a name without its words is a fault the tests report. A pipe's words are in its
// row of the pipe table, and those of the step, part and source kinds in the kinds' rows
// (StepKinds.h, PartKinds.h, SourceKinds.h).

#include <vector>

namespace merrowby {

namespace AgentCatalogueTexts {

struct Entry {
    const char* name;
    const char* description;
    // By section: a JSON example (settings, views, system readings), or null.
    const char* example = nullptr;
    // By section: how a permission reads on the approval sheet, the permission a system reading
    // needs; null when there is none.
    const char* extra = nullptr;
};

// Hints for part options, by option, shared by every kind that takes it; a kind's own hint of an
// option is in its row. A hint may name a word list of the catalogue as "{list}" (see
// AgentCatalogue.cpp).
const std::vector<Entry>& propHints();
// Hints for step options besides the kind key, by option, likewise.
const std::vector<Entry>& stepKeyHints();
const std::vector<Entry>& permissions();
const std::vector<Entry>& systemReadings();
const std::vector<Entry>& sourceKeyHints();
const std::vector<Entry>& settingTypes();
const std::vector<Entry>& views();
const std::vector<Entry>& viewKeyHints();
const std::vector<Entry>& documentKeys();

} // namespace AgentCatalogueTexts
} // namespace merrowby
