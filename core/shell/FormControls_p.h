#pragma once

// The text box and the switch that the setup sheet and the bucket form draw their fields with.

#include "core/view/View.h"

#include <QString>

#include <functional>
#include <utility>

namespace merrowby::FormControls {

using view::Color;
using view::View;

// A one-line text control in its faint rounded box.
inline View textBox(view::TextInput input, const QString& label)
{
    return view::textInput(std::move(input))
        .frame(view::Frame{.maxWidth = view::infinity})
        .padding(view::EdgesHorizontal, 7)
        .padding(view::EdgesVertical, 4)
        .background(view::roundedRectangle(6).fill(Color::primary().opacity(0.045)))
        .overlay(view::roundedRectangle(6).strokeBorder(Color::primary().opacity(0.15), 0.5))
        .accessibilityLabel(label);
}

// The on-off switch with its title beside it.
inline View toggle(const QString& label, bool on, std::function<void(bool)> set)
{
    const double width = 26, height = 15, knob = 13;
    const view::Alignment end = on ? view::Alignment::trailing : view::Alignment::leading;
    const View drawn = view::zstack(end, {view::capsule()
                                              .fill(on ? Color::accent() : Color::secondary().opacity(0.35))
                                              .frame(view::Frame{.width = width, .height = height, .alignment = end}),
                                          view::circle()
                                              .fill(Color::white())
                                              .shadow(Color::black().opacity(0.25), 1, 0, 0.5)
                                              .frame(view::Frame{.width = knob, .height = knob})
                                              .padding(1)});
    return view::button(view::hstack(view::VAlign::Center, 8, {drawn, view::text(label)}), [set, on] { set(!on); })
        .buttonStyle(view::ButtonStyle::plain())
        .accessibilityLabel(label)
        .accessibilityValue(on ? QStringLiteral("On") : QStringLiteral("Off"));
}

} // namespace merrowby::FormControls
