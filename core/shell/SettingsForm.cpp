/*
 * Builds the pieces of a settings pane as plain view values that nest: rows go into sections, and
 * sections into one scrolling form. Nothing here stores a setting; the current value comes in as
 * an argument and a change goes out through the caller's callback, so a pane shows a new value by
 * being built again with it.
 */
#include "core/shell/SettingsForm.h"

#include "core/cards/Design.h"
#include "core/cards/PopUpButton.h"
#include "core/shell/FormControls_p.h"

#include <utility>

namespace merrowby::SettingsForm {

using view::Color;
using view::TextStyle;
using view::View;

namespace {

// Only the height is fixed to the text's own, so a long sentence wraps within the width offered.
View caption(const QString& text, const Color& colour)
{
    return view::text(text).font(Design::scaled(TextStyle::Caption)).foreground(colour).fixedSize(false, true);
}

} // namespace

View form(std::vector<View> sections)
{
    return view::scroll(view::vstack(view::HAlign::Leading, 20, std::move(sections))
                            .padding(20)
                            .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::topLeading}));
}

View section(const QString& title, std::vector<View> rows)
{
    // The id is made from the title, "Apps" giving "section.Apps", so sections of one form need
    // different titles for their ids to differ.
    return view::vstack(view::HAlign::Leading, 6,
                        {view::text(title)
                             .font(Design::scaled(TextStyle::Subheadline))
                             .fontWeight(view::Weight::semibold)
                             .foreground(Color::secondary()),
                         view::vstack(view::HAlign::Leading, 10, std::move(rows))
                             .padding(12)
                             .frame(view::Frame{.maxWidth = view::infinity, .alignment = view::Alignment::leading})
                             .background(view::roundedRectangle(8).fill(Color::primary().opacity(0.04)))})
        .id(QStringLiteral("section.") + title);
}

View labelled(const QString& label, const View& content)
{
    return view::hstack(view::VAlign::Center, 12, {view::text(label).lineLimit(1), view::spacer(0), content});
}

View value(const QString& label, const QString& text)
{
    return labelled(label, view::text(text).foreground(Color::secondary()).lineLimit(1));
}

View field(const QString& label, const QString& text, const QString& placeholder,
           std::function<void(const QString&)> edited, bool secure)
{
    view::TextInput input;
    input.text = text;
    input.placeholder = placeholder;
    input.secure = secure;
    input.onEdit = std::move(edited);
    return FormControls::textBox(std::move(input), label);
}

View note(const QString& text)
{
    return caption(text, Color::secondary());
}

View problem(const QString& text)
{
    return caption(text, Color::hue(view::Hue::Red));
}

View warning(const QString& text)
{
    return caption(text, Color::hue(view::Hue::Orange));
}

View picker(const QString& label, const std::vector<Option>& options, const QString& chosen,
            std::function<void(const QString& value)> pick, const QString& id, bool enabled)
{
    // Stays empty when `chosen` matches no option, and then no item is checked either. With the
    // values "a" and "b" titled "A" and "B", a `chosen` of "b" makes this "B" and checks only the
    // second item.
    QString current;
    std::vector<view::MenuItem> items;
    for (const Option& option : options) {
        if (option.value == chosen)
            current = option.title;
        view::MenuItem item;
        item.label = option.title;
        item.checked = option.value == chosen;
        // Each item owns a copy of `pick` and of its value, since the menu can be used after this
        // call's arguments are gone. The checked item carries the action too, so `pick` must
        // accept the value already chosen.
        item.action = [pick, value = option.value] {
            if (pick)
                pick(value);
        };
        items.push_back(std::move(item));
    }
    return PopUpButton{current, std::move(items), label, enabled}.body().id(id);
}

} // namespace merrowby::SettingsForm
