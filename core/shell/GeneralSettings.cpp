#include "core/shell/GeneralSettings.h"

#include "core/agent/AgentSetup.h"
#include "core/cards/Design.h"
#include "core/shell/SettingsForm.h"

namespace merrowby {

using view::Color;
using view::View;

QString GeneralSettings::server(int port)
{
    return QStringLiteral("127.0.0.1:") + QString::number(port) + QStringLiteral(", local only");
}

QString GeneralSettings::copiedCommand(const QString& bridge)
{
    return AgentSetup::text(AgentSetup::Agent::ClaudeCode, bridge);
}

View GeneralSettings::agents() const
{
    view::Font mono = Design::scaled(view::TextStyle::Caption);
    mono.monospaced = true;
    const QString command = copiedCommand(bridge);
    const auto put = copy;
    std::vector<View> rows{
        SettingsForm::value(QStringLiteral("Server"), server(port)),
        SettingsForm::labelled(
            QStringLiteral("Connect Claude Code"),
            view::hstack(view::VAlign::Center, 8,
                         {view::text(shownCommand)
                              .font(mono)
                              .lineLimit(1),
                          view::button(QStringLiteral("Copy"),
                                       [put, command] {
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

View GeneralSettings::apps() const
{
    const auto run = exportAll;
    return SettingsForm::section(
        QStringLiteral("Apps"),
        {SettingsForm::value(QStringLiteral("Installed"), QString::number(installed)),
         view::hstack(view::VAlign::Center, 0,
                      {view::spacer(0), view::button(QStringLiteral("Export All Apps…"),
                                                     [run] {
                                                         if (run)
                                                             run();
                                                     })
                                            .id(QStringLiteral("general.exportAll"))})});
}

View GeneralSettings::body() const
{
    std::vector<View> sections{agents()};
    for (const Section& section : relaySections)
        sections.push_back(SettingsForm::section(section.title, {section.content}));
    sections.push_back(apps());
    return SettingsForm::form(std::move(sections));
}

} // namespace merrowby
