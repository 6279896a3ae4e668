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

// An app's row: its icon, its two lines, a flexible space and its controls; `stacked` puts the
// controls on a line of their own under the lines, at the trailing edge, for rows whose controls
// would leave the lines no room.
inline View appRow(View icon, View name, View detail, std::vector<View> controls, bool stacked = false)
{
    const View lines = view::vstack(view::HAlign::Leading, 1, {std::move(name), std::move(detail)});
    if (stacked) {
        controls.insert(controls.begin(), view::spacer());
        return view::vstack(view::HAlign::Leading, 6,
                            {view::hstack(view::VAlign::Center, 10, {std::move(icon), lines, view::spacer()}),
                             view::hstack(view::VAlign::Center, 8, std::move(controls))});
    }
    std::vector<View> line{std::move(icon), lines.layoutPriority(1), view::spacer()};
    for (View& control : controls)
        line.push_back(std::move(control));
    return view::hstack(view::VAlign::Center, 10, std::move(line));
}

} // namespace merrowby::PaneForm
