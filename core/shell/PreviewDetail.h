#pragma once

// The preview of one JSON file as a view: a header with the document's name and kind, the
// validator's findings, every card drawn side by side at the narrow and default widths, each in
// the light and then the dark look, and under them the event line saying what the last button,
// submit or link would have done. The previews keep their own look whatever the window's;
// everything around them follows the window.
//
// The four previews of a card each get their own context over the one model: what a field of
// one writes shows in all four. The host redraws whenever the model tells of a change.

#include "core/cards/CardContext.h"
#include "core/view/Color.h"
#include "core/view/View.h"

#include <QString>

#include <memory>
#include <optional>

namespace merrowby {

class PreviewModel;
struct Issue;

struct PreviewDetail {
    static constexpr double spacing = 18;
    static constexpr double padding = 20;
    static constexpr double cardPadding = 14;
    static constexpr double cardRadius = 10;

    std::shared_ptr<PreviewModel> model;
    // How many card sections are drawn, from the first; none: all of them. A host draws a
    // document of many cards a few at a time, so its first card shows without waiting for all.
    std::optional<int> shownSections{};

    // The title: the document's "name" text, else its "title" text, else the file's name.
    static QString title(const PreviewModel& model);
    // "show_ui" for a request, else the document's "app" text, else empty.
    static QString subtitle(const PreviewModel& model);
    // One finding as its row reads: path, " · ", code, ": ", message.
    static QString findingText(const Issue& issue);
    // The card's background in a look: white, or white at level 0.17.
    static view::Color cardBackground(view::ColorScheme scheme);
    // The id of one card preview: the section's index, then the width and look words.
    static QString previewID(int section, CardWidth width, view::ColorScheme scheme);

    view::View body() const;
};

} // namespace merrowby
