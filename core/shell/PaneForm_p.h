#pragma once

// The pieces the Settings window's Apps, Storage and Permissions panes share: a grouped form's
// titled section, the caption line, a small button and an app's name.

#include "core/cards/Design.h"
#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace merrowby::PaneForm {

using view::Color;
using view::TextStyle;
using view::View;

// The document's "name" when it is a text, else the app id.
inline QString appName(const JSONValue& document, const QString& id)
{
    const JSONValue& name = document[QStringLiteral("name")];
    return name.isString() ? *name.stringValue() : id;
}

inline View caption(const QString& text, const Color& colour = Color::secondary())
{
    return view::text(text).font(Design::scaled(TextStyle::Caption)).foreground(colour).fixedSize(false, true);
}

inline View secondary(const QString& text)
{
    return view::text(text).foreground(Color::secondary()).fixedSize(false, true);
}

// A small push button; an empty handler does nothing.
inline View smallButton(const QString& title, std::function<void()> action,
                        view::ButtonRole role = view::ButtonRole::None)
{
    return view::button(
               title,
               [action = std::move(action)] {
                   if (action)
                       action();
               },
               role)
        .controlSize(view::ControlSize::Small)
        .fixedSize();
}

// A section of a grouped form: its header over its rows in a rounded box, the rows divided.
inline View section(const std::optional<QString>& header, std::vector<View> rows)
{
    std::vector<View> parts;
    if (header)
        parts.push_back(view::text(*header)
                            .font(Design::scaled(TextStyle::Subheadline))
                            .fontWeight(view::Weight::semibold)
                            .foreground(Color::secondary()));
    std::vector<View> divided;
    for (View& row : rows) {
        if (!divided.empty())
            divided.push_back(view::divider());
        divided.push_back(std::move(row));
    }
    parts.push_back(view::vstack(view::HAlign::Leading, 8, std::move(divided))
                        .padding(10)
                        .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::leading})
                        .background(view::roundedRectangle(8).fill(Color::primary().opacity(0.04))));
    return view::vstack(view::HAlign::Leading, 6, std::move(parts));
}

// The form itself: its sections top to bottom, scrolled when taller than the pane.
inline View form(std::vector<View> sections)
{
    return view::scroll(view::vstack(view::HAlign::Leading, 18, std::move(sections))
                            .padding(20)
                            .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::topLeading}))
        .frame(view::Frame{.maxWidth = view::infinity, .maxHeight = view::infinity,
                           .alignment = view::Alignment::topLeading});
}

// An app's row: its icon, its two lines, a flexible space and its controls.
inline View appRow(View icon, View name, View detail, std::vector<View> controls)
{
    std::vector<View> line{std::move(icon),
                           view::vstack(view::HAlign::Leading, 1, {std::move(name), std::move(detail)}),
                           view::spacer()};
    for (View& control : controls)
        line.push_back(std::move(control));
    return view::hstack(view::VAlign::Center, 10, std::move(line));
}

} // namespace merrowby::PaneForm
