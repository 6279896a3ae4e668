#pragma once

// The card a widget shows, as the user picks it: the picker's one parameter (the card), the
// entity that stands for one card (an app id and the name the program put in the index), and
// the query that lists and resolves cards from the snapshot index. Nothing here fails: a missing
// group folder, index or unreadable index all read as no cards.

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby::widgets {

struct WidgetCardEntity {
    QString id;   // the app id
    QString name; // the card's name, as the index gives it

    friend bool operator==(const WidgetCardEntity&, const WidgetCardEntity&) = default;

    // What the picker calls the kind of thing it picks.
    static constexpr const char* typeDisplayName = "Card";
    // The title a card shows in the picker: its name alone.
    QString displayTitle() const { return name; }
};

// The widget's configuration: the card chosen, or none until the user chooses.
struct PickCardIntent {
    static constexpr const char* title = "Pick a Card";
    static constexpr const char* cardTitle = "Card"; // the one parameter's title
    std::optional<WidgetCardEntity> card;

    friend bool operator==(const PickCardIntent&, const PickCardIntent&) = default;
};

// The index of the shared group's snapshot folder as entities, in the file's order, duplicates
// and all; empty without a folder or a readable index.
std::vector<WidgetCardEntity> readCardIndex();
// The same from a given folder (none: no container).
std::vector<WidgetCardEntity> readCardIndex(const std::optional<QString>& folder);

// Lists and resolves cards; each call reads the index afresh.
struct WidgetCardQuery {
    std::optional<QString> folder; // the snapshot folder; none: no container

    // The shared group's folder.
    static WidgetCardQuery shared();

    // The listed cards whose id is one of the identifiers, in index order, each listed card once.
    std::vector<WidgetCardEntity> entities(const QStringList& identifiers) const;
    // Every listed card, in index order; also the picker's options.
    std::vector<WidgetCardEntity> suggestedEntities() const;
    std::vector<WidgetCardEntity> results() const { return suggestedEntities(); }
    // The first listed card, or none.
    std::optional<WidgetCardEntity> defaultResult() const;
};

} // namespace merrowby::widgets
