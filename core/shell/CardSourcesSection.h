#pragma once

// The "Card Sources" section of the Settings window's Apps pane: the sources the user saved,
// each with its title, its text or the problem its last read met, its count of cards once read,
// "Show in File Manager" for a folder and "Remove"; then a field that adds a source typed as a
// folder path or a GitHub link (a text that names neither is refused with the sentence saying
// what is expected, the field keeping what was typed), "Choose Folder…", and "Add Merrowby
// cards" while the official repository isn't saved. The field's text and the refusal are the
// section's own view state; everything else comes in as values from the host, which reads the
// program's card source list and does what the controls ask.
//
//   CardSourcesSection section;
//   section.saved = list.saved(); section.cards = list.cards(); section.problems = list.problems();
//   section.home = QDir::homePath(); section.handlers.add = [&](const auto& source) { list.add(source); };
//   host.setView(section.body());

#include "core/shell/CardSources.h"
#include "core/view/View.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

struct CardSourcesSection {
    struct Handlers {
        std::function<void(const CardSources::Source& source)> add;
        std::function<void(const QString& text)> remove;       // the saved text, exactly
        std::function<void(const QString& folder)> showFolder; // a folder source's path
        std::function<void()> chooseFolder;
    };

    QStringList saved;                                    // in the user's order
    QHash<QString, std::vector<CardSources::Card>> cards; // by saved text; none: not read yet
    QHash<QString, QString> problems;                     // by saved text
    QString home;                                         // what "~" stands for
    Handlers handlers;

    static QString title();
    static QString footer();
    static QString emptyText();
    static QString fieldTitle();
    static QString prompt();
    // The sentence under the field after a text that names no source.
    static QString refusal();
    // "1 card", else the count and " cards" (0 too).
    static QString count(qsizetype cards);

    // What the field's Add does with a typed text: hands the source to `add` and gives none, or
    // gives the refusal and adds nothing.
    std::optional<QString> add(const QString& link) const;
    // Whether "Add Merrowby cards" shows: the official repository's address parses and no saved
    // source is that repository itself (at another ref or in a folder of it, it doesn't count).
    bool offersOfficial() const;

    view::View body() const;
    view::View row(const QString& text) const;
};

} // namespace merrowby
