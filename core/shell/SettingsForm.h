#pragma once

// What every Settings pane draws its form with, so the panes look alike: the scrolling form of
// titled sections, a labelled row, a labelled value, captions (secondary, red for problems,
// orange for warnings) and a pop-up picker. Pure view values.
//
//   SettingsForm::form({SettingsForm::section("Apps", {SettingsForm::value("Installed", "3")})});

#include "core/view/View.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace merrowby::SettingsForm {

// The grouped form: its sections top to bottom, 20 points apart, in a vertical scroll area.
view::View form(std::vector<view::View> sections);
// A section: its title over its rows in a faint rounded box. The section's id is "section."
// followed by the title.
view::View section(const QString& title, std::vector<view::View> rows);
// A row: the label at the leading edge, the content at the trailing edge.
view::View labelled(const QString& label, const view::View& content);
// A labelled value as plain text.
view::View value(const QString& label, const QString& text);

// A one-line text field in its faint rounded box, as wide as it is offered; each edit reports the
// whole text. `secure` draws what is typed as bullets.
view::View field(const QString& label, const QString& text, const QString& placeholder,
                 std::function<void(const QString& text)> edited, bool secure = false);

// Caption text in the scaled caption font: secondary, a problem (red) or a warning (orange).
view::View note(const QString& text);
view::View problem(const QString& text);
view::View warning(const QString& text);

// One choice of a picker.
struct Option {
    QString value;
    QString title;
};
// A pop-up button that shows the chosen option's title and, when pressed, the options with a
// check beside the chosen one; choosing one runs `pick` with its value. Each option's row has the
// id `id` + "." + its value; the button itself has `id`.
view::View picker(const QString& label, const std::vector<Option>& options, const QString& chosen,
                  std::function<void(const QString& value)> pick, const QString& id, bool enabled = true);

} // namespace merrowby::SettingsForm
