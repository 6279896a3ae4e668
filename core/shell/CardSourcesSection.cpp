/*
 * Builds the section's views from plain values and reports the user's actions through the
 * handlers, changing no list itself. The saved text ties it together: row() parses it for display,
 * looks up its problem and cards under it, and hands it back for removal. body() lays out the rows
 * and, under them, the field, whose text and refusal are its two view states. A typed text goes
 * through add(), which parses it and either calls the handler or returns the sentence to show.
 */
#include "core/shell/CardSourcesSection.h"

#include "core/cards/Design.h"
#include "core/shell/FormControls_p.h"
#include "core/shell/PaneForm_p.h"
#include "core/shell/SettingsForm.h"
#include "core/text/DrawableText.h"
#include "core/text/SpacesAndTabs.h"

namespace merrowby {

using view::Color;
using view::View;

namespace {

View caption(const QString& text, const Color& colour)
{
    return view::text(text).font(Design::scaled(view::TextStyle::Caption)).foreground(colour);
}

} // namespace

QString CardSourcesSection::title()
{
    return QStringLiteral("Card Sources");
}

QString CardSourcesSection::footer()
{
    return QStringLiteral("Like plugin marketplaces: the Apps window lists every card in these with Install. A GitHub "
                          "repo is read from one commit; each card still shows what it can do before it's installed.");
}

QString CardSourcesSection::emptyText()
{
    return QStringLiteral("No sources yet. Add a folder of cards, or a public GitHub repo.");
}

QString CardSourcesSection::fieldTitle()
{
    return QStringLiteral("Folder path or GitHub link");
}

QString CardSourcesSection::prompt()
{
    // This hint and the refusal's example take the host from the constant parse() checks, so they
    // name a host it accepts.
    return QStringLiteral("https://") + CardSources::webHost + QStringLiteral("/owner/repo or /path/to/cards");
}

QString CardSourcesSection::refusal()
{
    return QStringLiteral("Use an absolute folder path, or a link like https://") + CardSources::webHost
           + QStringLiteral("/owner/repo/tree/main/cards.");
}

QString CardSourcesSection::count(qsizetype cards)
{
    // One alone is singular; 0 gives "0 cards".
    return cards == 1 ? QStringLiteral("1 card") : QString::number(cards) + QStringLiteral(" cards");
}

std::optional<QString> CardSourcesSection::add(const QString& link) const
{
    const std::optional<CardSources::Source> source = CardSources::parse(link, home);
    if (!source)
        return refusal();
    // With no handler set the text still counts as accepted, and body() clears the field.
    if (handlers.add)
        handlers.add(*source);
    return std::nullopt;
}

bool CardSourcesSection::offersOfficial() const
{
    // The button parses this same address when pressed, so if it didn't parse, pressing would add
    // nothing.
    if (!CardSources::parse(CardSources::official(), home))
        return false;
    // Saved texts that don't parse are passed over. A saved official repository at a ref or in a
    // folder fails isDefault(), so the button still shows beside it.
    for (const QString& text : saved)
        if (const std::optional<CardSources::Source> source = CardSources::parse(text, home))
            if (CardSources::isDefault(*source))
                return false;
    return true;
}

View CardSourcesSection::row(const QString& text) const
{
    // A saved text that no longer parses still gets a row, with the text itself as its name, the
    // folder symbol and Remove, so the user can take it out.
    const std::optional<CardSources::Source> source = CardSources::parse(text, home);
    const CardSources::Folder* folder = source ? source->folder() : nullptr;
    const bool github = source && source->github();
    // Texts from the settings file and from folder names are drawn as one safe line each.
    const QString name = Unicode::drawable(source ? source->title() : text, false);
    // Problems and cards are looked up by the exact saved text, not by source->text(), which may
    // be spelled differently. A problem takes the place of the text on the second line.
    const auto problem = problems.constFind(text);
    const View detail =
        (problem != problems.constEnd() ? caption(Unicode::drawable(*problem, false), Color::hue(view::Hue::Orange))
                                        : caption(Unicode::drawable(text, false), Color::secondary()))
            .lineLimit(2)
            .textSelection(true);

    std::vector<View> items{
        view::symbol(github ? QStringLiteral("link") : QStringLiteral("folder")).foreground(Color::secondary()),
        view::vstack(view::HAlign::Leading, 1, {view::text(name).lineLimit(1), detail}),
        view::spacer(),
    };
    // No entry means not read yet and shows no count, while an entry with an empty list shows "0
    // cards".
    if (const auto found = cards.constFind(text); found != cards.constEnd())
        items.push_back(caption(count(qsizetype(found->size())), Color::secondary()).monospacedDigit());
    // The path is copied into the closure: folder points into the local source, which is gone once
    // row() returns. The handler is copied for the same reason, so that the button needs nothing
    // of this struct.
    if (folder)
        items.push_back(PaneForm::smallButton(QStringLiteral("Show in File Manager"), [show = handlers.showFolder,
                                                                                       path = folder->path] {
                            if (show)
                                show(path);
                        }).id(QStringLiteral("source.show:") + text));
    // Hands back the saved text untouched, since the host has to find that very entry.
    items.push_back(PaneForm::smallButton(
                        QStringLiteral("Remove"),
                        [remove = handlers.remove, text] {
                            if (remove)
                                remove(text);
                        },
                        view::ButtonRole::Destructive)
                        .id(QStringLiteral("source.remove:") + text));
    return view::hstack(view::VAlign::Center, 10, std::move(items)).id(QStringLiteral("source:") + text);
}

View CardSourcesSection::body() const
{
    // The closures below hold this copy rather than a pointer to the section, so they still work
    // after the caller's struct is gone or changed.
    const CardSourcesSection self = *this;
    return view::build([self](view::BuildScope& scope) {
        const view::State<QString> link = scope.state<QString>(QStringLiteral("link"), QString());
        const view::State<QString> problem = scope.state<QString>(QStringLiteral("problem"), QString());
        // Shared by the field's submit and the Add button. A refusal returns early and leaves the
        // typed text for correction; success clears the old refusal and the field. Blank text
        // isn't tested here, as add() refuses it anyway.
        const auto submit = [self, link, problem] {
            if (const std::optional<QString> refused = self.add(link.get())) {
                problem.set(*refused);
                return;
            }
            problem.set(QString());
            link.set(QString());
        };

        std::vector<View> rows;
        if (self.saved.isEmpty())
            rows.push_back(view::text(emptyText()).foreground(Color::secondary()).id(QStringLiteral("sources.empty")));
        for (const QString& text : self.saved)
            rows.push_back(self.row(text));

        view::TextInput input;
        input.text = link.get();
        input.placeholder = prompt();
        // Editing changes the link alone, so a refusal stays in view until the next submit
        // replaces or clears it.
        input.onEdit = [link](const QString& typed) { link.set(typed); };
        input.onSubmit = submit;
        std::vector<View> addRow{
            FormControls::textBox(input, fieldTitle()).id(QStringLiteral("sources.field")),
            PaneForm::smallButton(QStringLiteral("Add"), submit)
                .disabled(Unicode::trimmedOfSpacesAndTabs(link.get()).isEmpty())
                .id(QStringLiteral("sources.add")),
            PaneForm::smallButton(QStringLiteral("Choose Folder…"),
                                  [choose = self.handlers.chooseFolder] {
                                      if (choose)
                                          choose();
                                  })
                .id(QStringLiteral("sources.choose")),
        };
        // The field, its refusal and the official repository's button sit under the sources.
        std::vector<View> adding{view::hstack(view::VAlign::Center, 8, std::move(addRow))};
        if (!problem.get().isEmpty())
            adding.push_back(
                caption(problem.get(), Color::hue(view::Hue::Orange)).id(QStringLiteral("sources.problem")));
        // Parses at the press and calls the handler directly instead of going through add(), so a
        // half-typed link in the field isn't cleared.
        if (self.offersOfficial())
            adding.push_back(PaneForm::smallButton(QStringLiteral("Add Merrowby cards"), [self] {
                                 const std::optional<CardSources::Source> official =
                                     CardSources::parse(CardSources::official(), self.home);
                                 if (official && self.handlers.add)
                                     self.handlers.add(*official);
                             }).id(QStringLiteral("sources.official")));
        // The adding controls go in as the last row, so they are part of the same divided list and
        // follow the sources or the empty text.
        rows.push_back(view::vstack(view::HAlign::Leading, 8, std::move(adding)));
        return view::vstack(view::HAlign::Leading, 6,
                            {SettingsForm::section(title(), PaneForm::divided(std::move(rows))),
                             SettingsForm::note(footer()).padding(view::EdgesHorizontal, 4)});
    });
}

} // namespace merrowby
