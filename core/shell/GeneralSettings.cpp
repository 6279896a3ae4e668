/*
 * Builds the General settings pane as a tree of view values from the plain fields and callbacks
 * its owner filled in. body() puts the sections together in display order, and the sections read
 * their fields at the moment they are built, so a later change of a field shows only after body()
 * is called again. Edits leave through the callbacks; nothing here stores them. The handlers made
 * here capture copies of those callbacks and test them before the call, so a pane with unset
 * callbacks still draws.
 */
#include "core/shell/GeneralSettings.h"

#include "core/agent/AgentSetup.h"
#include "core/cards/Design.h"
#include "core/fetch/MapTiles.h"
#include "core/shell/SettingsForm.h"

#include <algorithm>

namespace merrowby {

using view::Color;
using view::View;

QString GeneralSettings::server(int port)
{
    return QStringLiteral("127.0.0.1:") + QString::number(port) + QStringLiteral(", local only");
}

QString GeneralSettings::copiedCommand(const QString& bridge)
{
    // Taken from AgentSetup rather than from shownCommand, which holds an ellipsis in place of the
    // path and wouldn't run as it stands.
    return AgentSetup::text(AgentSetup::Agent::ClaudeCode, bridge);
}

View GeneralSettings::agents() const
{
    view::Font mono = Design::scaled(view::TextStyle::Caption);
    mono.monospaced = true;
    // Worked out now and captured by value: Copy hands over this whole text, not the shortened one
    // drawn beside the button.
    const QString command = copiedCommand(bridge);
    // The button's handler runs after this method has returned, so it holds its own copy of the
    // callback and doesn't depend on the pane still existing.
    const auto put = copy;
    std::vector<View> rows{
        SettingsForm::value(QStringLiteral("Server"), server(port)),
        SettingsForm::labelled(
            QStringLiteral("Connect Claude Code"),
            view::hstack(view::VAlign::Center, 8,
                         {view::text(shownCommand).font(mono).lineLimit(1), view::button(QStringLiteral("Copy"),
                                                                                         [put, command] {
                                                                                             // Calling an empty std::function throws, so an unset
                                                                                             // callback has to be tested first.
                                                                                             if (put)
                                                                                                 put(command);
                                                                                         })
                                                                                .id(QStringLiteral("general.copy"))})),
    };
    if (showSetup)
        rows.push_back(SettingsForm::labelled(
            QStringLiteral("Codex, Cursor and others"),
            view::button(QStringLiteral("Show Setup…"), showSetup).id(QStringLiteral("general.showSetup"))));
    rows.push_back(SettingsForm::note(note));
    return SettingsForm::section(QStringLiteral("Agents (MCP)"), std::move(rows));
}

View GeneralSettings::modelAndMaps() const
{
    // The reference serves only while this method runs; what the handlers need later is copied
    // into choose and editAddress.
    const LanguageModel& model = languageModel;
    std::vector<SettingsForm::Option> options;
    // An absent list and an empty one both give no options here; the notes further down tell them
    // apart.
    if (model.models)
        for (const QString& name : *model.models)
            options.push_back({name, name});
    // The saved name wins, then the first one listed, then nothing. With no saved name and the
    // list "a", "b" this gives "a"; the fallback is only shown, and chooseModel isn't called for
    // it.
    const QString chosen = !model.model.isEmpty() ? model.model : options.empty() ? QString() : options.front().value;
    // A saved name the server doesn't list is added at the end, so the picker can still show the
    // current choice: "c" with the list "a", "b" gives "a", "b", "c". The same step keeps the
    // saved name visible while there is no list at all.
    if (!chosen.isEmpty()
        && std::none_of(options.begin(), options.end(),
                        [&chosen](const SettingsForm::Option& option) { return option.value == chosen; }))
        options.push_back({chosen, chosen});
    // Reached with an empty list only when chosen is empty too, so the value of "None" equals the
    // choice and the picker has a matching entry.
    if (options.empty())
        options.push_back({QString(), QStringLiteral("None")});
    const auto choose = model.chooseModel;
    const auto editAddress = model.editAddress;
    // The picker's last argument is true only when the server listed at least one model; a saved
    // name added above doesn't count.
    std::vector<View> rows{SettingsForm::labelled(
        QStringLiteral("Language model"),
        view::hstack(view::VAlign::Center, 8,
                     {SettingsForm::field(QStringLiteral("Model server"), model.address, model.defaultAddress,
                                          [editAddress](const QString& text) {
                                              if (editAddress)
                                                  editAddress(text);
                                          })
                          .frame(view::Frame{.width = 200})
                          .id(QStringLiteral("general.modelServer")),
                      SettingsForm::picker(
                          QStringLiteral("Model"), options, chosen,
                          [choose](const QString& name) {
                              if (choose)
                                  choose(name);
                          },
                          QStringLiteral("general.model"), model.models && !model.models->isEmpty())}))};
    // One line is shown, for the first case that holds, and the order matters. A refused address
    // comes first, since the other lines speak of the server that was asked. Asking comes before
    // the missing list, or a pending request would read as "Nothing answers". The test for an
    // unlisted name can only hold for a saved one, as a fallback choice comes from the list
    // itself.
    if (!model.addressTaken)
        rows.push_back(SettingsForm::problem(QStringLiteral("Only an address on this computer, such as ")
                                             + model.defaultAddress + QStringLiteral(", is taken.")));
    else if (model.asking)
        rows.push_back(SettingsForm::note(QStringLiteral("Asking the model server on ") + model.server
                                          + QStringLiteral(" for its models…")));
    else if (!model.models)
        rows.push_back(SettingsForm::warning(QStringLiteral("Nothing answers on ") + model.server
                                             + QStringLiteral(". Start a local model server, such as Ollama, on ")
                                             + model.server + u'.'));
    else if (model.models->isEmpty())
        rows.push_back(SettingsForm::warning(QStringLiteral("The model server on ") + model.server
                                             + QStringLiteral(" has no model yet: pull one into it.")));
    else if (!model.models->contains(chosen))
        rows.push_back(SettingsForm::warning(QStringLiteral("The model server on ") + model.server
                                             + QStringLiteral(" has no model named ") + chosen + u'.'));
    else
        rows.push_back(SettingsForm::note(
            QStringLiteral("Apps' ai.generate steps ask this model; prompts stay on this computer.")));

    const auto editTiles = mapTiles.edit;
    rows.push_back(
        SettingsForm::labelled(QStringLiteral("Map tiles"),
                               SettingsForm::field(QStringLiteral("Map tiles"), mapTiles.address, QStringLiteral("Off"),
                                                   [editTiles](const QString& text) {
                                                       if (editTiles)
                                                           editTiles(text);
                                                   })
                                   .frame(view::Frame{.width = 340})
                                   .id(QStringLiteral("general.mapTiles"))));
    // A refused address is reported before the test for an empty one. An address of spaces alone
    // counts as off when it was taken, because the test trims it.
    if (!mapTiles.taken)
        rows.push_back(
            SettingsForm::problem(QStringLiteral("A tile address is an https address holding {z}, {x} and {y}.")));
    else if (mapTiles.address.trimmed().isEmpty())
        rows.push_back(SettingsForm::note(QStringLiteral("Off: maps draw their places without tiles.")));
    else
        rows.push_back(SettingsForm::note(QStringLiteral("Maps fetch the tiles they show from here and credit “")
                                          + MapTiles::attribution + QStringLiteral("”; empty turns tiles off.")));
    return SettingsForm::section(QStringLiteral("Model and maps"), std::move(rows));
}

View GeneralSettings::apps() const
{
    const auto run = exportAll;
    return SettingsForm::section(
        QStringLiteral("Apps"), {SettingsForm::value(QStringLiteral("Installed"), QString::number(installed)),
                                 view::hstack(view::VAlign::Center, 0,
                                              {view::spacer(0), view::button(QStringLiteral("Export All Apps…"), [run] {
                                                                    if (run)
                                                                        run();
                                                                }).id(QStringLiteral("general.exportAll"))})});
}

View GeneralSettings::body() const
{
    std::vector<View> sections{agents()};
    // The relay's sections keep the order they were handed in and may be none; their content is
    // placed as it is, as the single row of a section.
    for (const Section& section : relaySections)
        sections.push_back(SettingsForm::section(section.title, {section.content}));
    sections.push_back(modelAndMaps());
    sections.push_back(apps());
    return SettingsForm::form(std::move(sections));
}

} // namespace merrowby
