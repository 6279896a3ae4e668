// The hints of the catalogue's "components" section for part options that every kind taking the
// option shares; what each kind draws, its example and its own hints are the kind's row
// (PartKinds.cpp).

#include "core/catalogue/AgentCatalogueTexts_p.h"

namespace merrowby {

namespace AgentCatalogueTexts {

// Returned by reference to a list that lives as long as the program, because the lookup map of the
// components section keeps pointers to these entries. An entry is shown only under the kinds whose
// props include its name, and there only if the kind has no hint of its own for it. The order of
// the entries does not matter, but the names must be unique: of two alike, the later would win.
const std::vector<Entry>& propHints()
{
    // A word in braces names a list in wordLists (AgentCatalogue.cpp) and is replaced by that
    // list's words, so write "{tones}" and not the words themselves. A name that is not there is
    // shown with its braces. Keep the texts general, since one has to suit different kinds:
    // "style" says only "a style word", and a kind that can say more does so in its own row.
    // Entries here set just the name and the description.
    static const std::vector<Entry> list{
        {"size", "one of {sizes}"},
        {"tone", "one of {tones}, or a binding that gives one"},
        {"hue", "one of {hues}"},
        {"label", "a caption text"},
        {"on", "the name of the action to run"},
        {"args", "an object of values handed to the action as $args (bindings allowed)"},
        {"confirm", "a question asked before the action runs"},
        {"disabled", "true (or a binding) to grey it out"},
        {"limit", "the most items shown"},
        {"empty", "the text shown when there is nothing to show"},
        {"height", "one of {sizes}, or fill to take the card's height"},
        {"lines", "the most lines shown"},
        {"max", "the largest value"},
        {"min", "the smallest value"},
        {"on_select", "the action run when an item is clicked; it gets $args with the item"},
        {"preview", "true to open the picture larger on click"},
        {"icon", "a system symbol name"},
        {"icon_only", "true to show only the icon"},
        {"layout", "one of {buttonLayouts}: the icon above the label"},
        {"markdown", "true to read the text as Markdown"},
        {"mono", "true for fixed-width text"},
        {"status", "a tone word for a status dot: one of {tones}"},
        {"style", "a style word"},
        {"keys", "a keyboard shortcut such as mod+k or shift+return"},
        {"bind", "a state key written as a binding, e.g. \"$name\"; the control reads and writes it"},
        {"value", "the shown value when there is no bind"},
        {"on_change", "the action run with $args.value and $args.previous after a change"},
        {"item", "the part drawn for each item, with $item and $index"},
        {"selected", "true (or a binding) for the chosen one"},
        {"name", "a name shown beside it"},
        {"time", "a time shown small"},
        {"from", "the start"},
        {"note", "a small second line"},
        {"trailing", "a text or a part at the trailing end"},
        {"children", "the parts inside"},
        {"scale", "two to five hue names, e.g. [\"green\", \"yellow\", \"red\"], that colour the fill by value"},
        {"unit", "a unit shown after the value, e.g. \"%\" or \"ms\""},
        {"format", "a pipe with its arguments applied to the value, e.g. \"round:1\""},
        {"days", "how many days are shown"},
        {"marks", "highlighted ranges"},
        {"accept", "kinds or extensions accepted, e.g. [\"image\", \"pdf\"]"},
        {"multiple", "true to take more than one"},
        {"max_mb", "the largest file in megabytes"},
        {"shape", "one of {imageShapes}"},
    };
    return list;
}

} // namespace AgentCatalogueTexts
} // namespace merrowby
