#pragma once

// The rows the site, devices and encryption sections of the General settings share: caption
// lines, labelled values and buttons at a row's end.

#include "core/cards/Design.h"
#include "core/view/View.h"

#include <QString>

#include <vector>

namespace merrowby::RelaySettingsKit {

using view::Color;
using view::View;

// A text where each part between backticks is drawn monospaced, the backticks left out.
inline View codeText(const QString& text)
{
    std::vector<view::TextRun> runs;
    const QStringList parts = text.split(u'`');
    for (qsizetype index = 0; index < parts.size(); ++index) {
        if (parts[index].isEmpty())
            continue;
        view::TextRun run;
        run.text = parts[index];
        run.monospaced = index % 2 == 1;
        runs.push_back(std::move(run));
    }
    return view::richText(std::move(runs));
}

// A line in the caption font, wrapping, secondary unless given a colour.
inline View captionStyle(const View& line, const Color& colour)
{
    return line.font(Design::scaled(view::TextStyle::Caption)).foreground(colour).fixedSize(false, true);
}

// One of the sections' own sentences as a caption, its commands between backticks monospaced.
inline View caption(const QString& text, const Color& colour = Color::secondary())
{
    return captionStyle(codeText(text), colour);
}

// A failure's sentence, often the relay's or the site's own words: shown as it came.
inline View problemLine(const QString& text)
{
    return captionStyle(view::text(text), Color::hue(view::Hue::Red));
}

// A label with its value at the row's end.
inline View labelled(const QString& label, const QString& value)
{
    return view::hstack(
        view::VAlign::Center, 8,
        {view::text(label), view::spacer(12), view::text(value).foreground(Color::secondary()).textSelection(true)});
}

// A horizontal row, centred vertically.
inline View row(std::vector<View> children)
{
    return view::hstack(view::VAlign::Center, 8, std::move(children));
}

} // namespace merrowby::RelaySettingsKit
