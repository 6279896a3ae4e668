#pragma once

// The look around the field part's controls: a label beside a control that wraps and then moves
// above it when the row is narrow, the hiding of controls' own labels, the rounded box of a text
// control and the ring that marks its keyboard focus. They keep no state.

#include "core/view/View.h"

#include <QString>
#include <QStringList>

namespace merrowby {

namespace FieldChrome {

// The label beside the control on one line; else wrapped beside it while its longest word and
// the control fit; else as a small caption above it. The label is never read out: the control
// carries it.
view::View labeledRow(const QString& label, const view::View& control);
// The distinct words of a label in order of first appearance.
QStringList distinctWords(const QString& label);
// The content with the built-in labels of its controls hidden when `hidden`.
view::View hiddenLabels(const view::View& content, bool hidden);
// Whether controls drawn in this environment hide their built-in labels.
bool labelsHidden(const view::Environment& env);
// The faint rounded box with its hairline border and the focus ring.
view::View fieldBox(const view::View& content, bool editing);
// The 2-point ring in the tint while `editing` in an active window; nothing otherwise.
view::View focusRing(bool editing);
// A one-line text or number control: padded and boxed.
view::View textBox(const view::View& content, bool editing);

inline constexpr double radius = 10;
inline constexpr double fillOpacity = 0.045;
inline constexpr double borderOpacity = 0.1;
inline constexpr double borderWidth = 0.5;
inline constexpr double ringWidth = 2;
inline constexpr double rowSpacing = 8;
inline constexpr double columnSpacing = 3;
inline constexpr double captionSize = 11;

} // namespace FieldChrome
} // namespace merrowby
