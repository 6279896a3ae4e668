#pragma once

// What the Settings window's Apps, Storage and Permissions panes share besides SettingsForm: an
// app's name and row, a small button, and a section whose header is a view of its own (an app's
// icon and name) or nothing, in SettingsForm's rounded box.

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
using view::View;

// The document's "name" when it is a text, else the app id.
inline QString appName(const JSONValue& document, const QString& id)
{
    const JSONValue& name = document[QStringLiteral("name")];
    return name.isString() ? *name.stringValue() : id;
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

// The rows with a divider between each two.
inline std::vector<View> divided(std::vector<View> rows)
{
    std::vector<View> out;
    for (View& row : rows) {
        if (!out.empty())
            out.push_back(view::divider());
        out.push_back(std::move(row));
    }
    return out;
}

// A section with a header of its own making (none: no header), its rows divided.
inline View section(std::optional<View> header, std::vector<View> rows)
{
    std::vector<View> parts;
    if (header)
        parts.push_back(*header);
    parts.push_back(view::vstack(view::HAlign::Leading, 10, divided(std::move(rows)))
                        .padding(12)
                        .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::leading})
                        .background(view::roundedRectangle(8).fill(Color::primary().opacity(0.04))));
    return view::vstack(view::HAlign::Leading, 6, std::move(parts));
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
