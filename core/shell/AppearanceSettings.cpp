#include "core/shell/AppearanceSettings.h"

#include "core/cards/BorderBeam.h"
#include "core/cards/Design.h"
#include "core/shell/SettingsForm.h"
#include "core/shell/ThemeStore.h"

#include <vector>

namespace merrowby {

using view::Color;
using view::View;

namespace {

// The miniature card of a preview: a surface with an accent dot and two bars of text.
View miniCard(const Color& surface, const Color& accent, const Color& text)
{
    return view::vstack(
               view::HAlign::Leading, 5,
               {view::hstack(view::VAlign::Center, 5,
                             {view::circle().fill(accent).frame(view::Frame{.width = 8, .height = 8}),
                              view::capsule().fill(text.opacity(0.9)).frame(view::Frame{.width = 36, .height = 5})}),
                view::capsule().fill(text.opacity(0.45)).frame(view::Frame{.width = 52, .height = 4})})
        .padding(8)
        .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::leading})
        .background(view::roundedRectangle(6).fill(surface))
        .padding(8)
        .frame(view::Frame{
            .maxWidth = view::infinity, .maxHeight = view::infinity, .alignment = view::Alignment::topLeading});
}

} // namespace

QString ThemeSwatch::name() const
{
    return theme ? theme->name : QStringLiteral("System");
}

QString ThemeSwatch::viewID(const QString& themeID)
{
    return QStringLiteral("theme.") + themeID;
}

View ThemeSwatch::body() const
{
    View preview;
    if (theme) {
        const Color under = theme->appearance == Theme::Appearance::Dark ? Color::black() : Color::white();
        preview = view::zstack(view::Alignment::topLeading,
                               {view::rectangle().fill(under), view::rectangle().fill(theme->backgroundColor),
                                miniCard(theme->surfaceColor, theme->accentColor, theme->textColor)});
    } else {
        const View light = view::zstack(view::Alignment::topLeading,
                                        {view::rectangle().fill(Color::white()),
                                         miniCard(Color::black().opacity(0.05), Color::accent(), Color::black())});
        const View dark =
            view::zstack(view::Alignment::topLeading,
                         {view::rectangle().fill(Color::black()), view::rectangle().fill(Color::rgba(0.12, 0.12, 0.12)),
                          miniCard(Color::white().opacity(0.06), Color::accent(), Color::white())});
        // Each half is cut to half the preview, however wide its miniature card would be.
        const auto half = [](const View& side) {
            return side.frame(view::Frame{.width = (ThemeSwatch::minWidth + 16) / 2, .height = previewHeight})
                .clipShape(view::ShapeGeometry::rectangle());
        };
        preview = view::hstack(view::VAlign::Center, 0, {half(light), half(dark)});
    }
    const View border = selected ? view::roundedRectangle(10).strokeBorder(Color::accent(), 2)
                                 : view::roundedRectangle(10).strokeBorder(Color::primary().opacity(0.12), 0.5);
    const View label = view::vstack(view::HAlign::Leading, 4,
                                    {preview.frame(view::Frame{.height = previewHeight, .maxWidth = view::infinity})
                                         .clipShape(view::ShapeGeometry::rounded(10))
                                         .overlay(border),
                                     view::text(name()).font(Design::font(Design::TextStyle::Label)).lineLimit(1)});
    const auto run = choose;
    return view::button(label,
                        [run] {
                            if (run)
                                run();
                        })
        .buttonStyle(view::ButtonStyle::plain())
        .accessibilityLabel(name())
        .accessibilityValue(selected ? QStringLiteral("selected") : QString())
        .frame(view::Frame{.width = minWidth + 16})
        .id(viewID(theme ? theme->id : Themes::system));
}

QString AppearanceSettings::currentID() const
{
    if (store && store->current())
        return store->current()->id;
    return Themes::system;
}

bool AppearanceSettings::beamEnabled() const
{
    return store && store->current() && store->current()->appearance == Theme::Appearance::Dark;
}

View AppearanceSettings::themes() const
{
    ThemeStore* shared = store;
    const QString current = currentID();
    const auto swatch = [shared, &current](std::optional<Theme> theme) {
        const QString id = theme ? theme->id : Themes::system;
        return ThemeSwatch{std::move(theme), id == current,
                           [shared, id] {
                               if (shared)
                                   shared->setSelectedID(id);
                           }}
            .body();
    };
    std::vector<View> swatches{swatch(std::nullopt)};
    for (const Theme& theme : Themes::builtIn())
        swatches.push_back(swatch(theme));
    if (store)
        for (const Theme& theme : store->custom())
            swatches.push_back(swatch(theme));
    return SettingsForm::section(
        QStringLiteral("Theme"),
        {view::flow(12, std::move(swatches)).padding(view::EdgesVertical, 4), SettingsForm::note(themeNote)});
}

View AppearanceSettings::effects() const
{
    ThemeStore* shared = store;
    const BorderBeam::Mode mode = store ? store->beamMode() : BorderBeam::Mode::Off;
    const std::vector<SettingsForm::Option> options{
        {BorderBeam::rawValue(BorderBeam::Mode::Off), QStringLiteral("Off")},
        {BorderBeam::rawValue(BorderBeam::Mode::Hover), QStringLiteral("On hover")},
        {BorderBeam::rawValue(BorderBeam::Mode::Always), QStringLiteral("Always")},
    };
    const bool enabled = beamEnabled();
    const View picker = SettingsForm::picker(
        QStringLiteral("Border beam"), options, BorderBeam::rawValue(mode),
        [shared](const QString& value) {
            for (const BorderBeam::Mode each :
                 {BorderBeam::Mode::Off, BorderBeam::Mode::Hover, BorderBeam::Mode::Always})
                if (shared && BorderBeam::rawValue(each) == value)
                    shared->setBeamMode(each);
        },
        beamPickerID, enabled);
    return SettingsForm::section(QStringLiteral("Effects"),
                                 {SettingsForm::labelled(QStringLiteral("Border beam"), picker),
                                  SettingsForm::note(enabled ? beamNote : beamUnavailable)});
}

View AppearanceSettings::files() const
{
    ThemeStore* shared = store;
    std::vector<View> rows;
    if (store)
        for (const QString& problem : store->problems())
            rows.push_back(view::hstack(view::VAlign::FirstTextBaseline, 4,
                                        {view::symbol(QStringLiteral("exclamationmark.triangle.fill"))
                                             .font(Design::scaled(view::TextStyle::Caption))
                                             .foreground(Color::hue(view::Hue::Orange)),
                                         SettingsForm::warning(problem)}));
    rows.push_back(SettingsForm::note(filesNote));
    rows.push_back(view::hstack(view::VAlign::Center, 0,
                                {view::button(QStringLiteral("Open Themes Folder"),
                                              [shared] {
                                                  if (shared)
                                                      shared->openThemesFolder();
                                              })
                                     .id(QStringLiteral("appearance.openFolder")),
                                 view::spacer(), view::button(QStringLiteral("Reload"), [shared] {
                                                     if (shared)
                                                         shared->reload();
                                                 }).id(QStringLiteral("appearance.reload"))}));
    return SettingsForm::section(QStringLiteral("Your themes"), std::move(rows));
}

View AppearanceSettings::body() const
{
    return SettingsForm::form({themes(), effects(), files()});
}

} // namespace merrowby
