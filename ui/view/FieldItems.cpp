/*
 * Wraps a QML text editor, and paints a slider, so that values from the view tree and input from
 * the user can cross without undoing each other. set() brings the tree's values and handlers in;
 * the event methods store a change locally first and then call the handler, which may redraw and
 * enter set() again at once. For text, echoes_ and lastTreeText_ decide whether a tree value is
 * news or an answer to typing; for the slider, dragging_ makes the pointer win. Handlers are
 * copied before they are called, because set() replaces them.
 */
#include "ui/view/FieldItems_p.h"
#include "ui/view/Items_p.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQmlComponent>
#include <QQmlEngine>

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace ui {

namespace {

// Bound on echoes_; the oldest report is dropped when it is full. A tree lagging further behind
// than this is no longer recognised, and its text is written over what was typed.
constexpr qsizetype maxEchoes = 256;

// Builds an item from inline QML, or returns null when there is no engine or the source yields no
// item. C++ ownership keeps the QML garbage collector from deleting it; the object parent then
// settles its lifetime, and the visual parent gets it drawn.
QQuickItem* makeQml(const char* source, QQuickItem* parent)
{
    QQmlEngine* engine = ItemFactory::instance().engine();
    if (!engine)
        return nullptr;
    QQmlComponent component(engine);
    component.setData(source, QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item)
        return nullptr;
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(parent);
    item->setParentItem(parent);
    return item;
}

} // namespace

TextFieldItem::TextFieldItem(QQuickItem* parent) : QQuickItem(parent)
{
    makeEditor(false);
}

// Replaces both children, since one line and several lines need different QML types. The typed
// text isn't carried over: lastTreeText_ is cleared, so the comparison in set() writes any
// non-empty tree text into the new, empty editor.
void TextFieldItem::makeEditor(bool multiline)
{
    if (editor_)
        delete editor_.data();
    if (placeholder_)
        delete placeholder_.data();
    multiline_ = multiline;
    editor_ =
        makeQml(multiline ? "import QtQuick\nTextEdit { textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap;"
                            " selectByMouse: true; persistentSelection: false }\n"
                          : "import QtQuick\nTextInput { selectByMouse: true; clip: true; maximumLength: 2147483647;"
                            " verticalAlignment: TextInput.AlignVCenter }\n",
                this);
    placeholder_ = makeQml("import QtQuick\nText { textFormat: Text.PlainText; elide: Text.ElideRight }\n", this);
    if (!editor_)
        return;
    // textEdited fires only for the user's changes, while the textChanged used for several lines
    // fires for setText() as well; applying_ filters those out in edited(). The connections go by
    // signal name because the editor is known here only as a QQuickItem.
    if (multiline)
        connect(editor_, SIGNAL(textChanged()), this, SLOT(edited()));
    else
        connect(editor_, SIGNAL(textEdited()), this, SLOT(edited()));
    connect(editor_, SIGNAL(activeFocusChanged(bool)), this, SLOT(focusChanged()));
    editor_->installEventFilter(this);
    lastTreeText_.clear();
    echoes_.clear();
    // The new children have no size yet, and no resize of this item may follow, so the layout is
    // run by hand with the present bounds.
    geometryChange(boundingRect(), boundingRect());
}

// The editor is swapped first if the line mode changed, so everything below applies to the right
// one. Handlers are stored even when there is no editor.
void TextFieldItem::set(const view::TextInput& input, const QFont& font, const QColor& color,
                        const QColor& placeholderColor, bool enabled)
{
    if (input.multiline != multiline_)
        makeEditor(input.multiline);
    onEdit_ = input.onEdit;
    onSubmit_ = input.onSubmit;
    onArrow_ = input.onArrow;
    onKey_ = input.onKey;
    onFocus_ = input.onFocus;
    if (!editor_)
        return;
    QFont shown = font;
    if (input.monospaced)
        shown.setFamilies({QStringLiteral("monospace")});
    if (editor_->property("font").value<QFont>() != shown)
        editor_->setProperty("font", shown);
    editor_->setProperty("color", color);
    editor_->setProperty("readOnly", !enabled);
    // echoMode exists on TextInput only, so the multi-line editor is left out.
    if (!multiline_)
        editor_->setProperty("echoMode", input.secure ? 2 : 0); // TextInput.Password : TextInput.Normal
    editor_->setEnabled(enabled);
    // An unchanged tree text does nothing, however far typing has moved on. Say the user typed "a"
    // and then "ab": a tree text of "a" is found in echoes_ and left alone, and "ab" then equals
    // the control's text and empties the list. A tree text of "A" matches neither, so it is
    // written into the editor.
    if (input.text != lastTreeText_) {
        lastTreeText_ = input.text;
        if (input.text == text() || echoes_.contains(input.text)) {
            // An echo of typing: the control is ahead of the tree or level with it.
            if (input.text == text())
                echoes_.clear();
        } else {
            setText(input.text);
        }
    }
    if (placeholder_) {
        placeholder_->setProperty("text", input.placeholder);
        placeholder_->setProperty("font", shown);
        placeholder_->setProperty("color", placeholderColor);
        placeholder_->setVisible(text().isEmpty() && !input.placeholder.isEmpty());
    }
    // Focus is taken only when the wish turns from false to true. A tree that keeps asking on each
    // redraw doesn't pull the keyboard back after the user has moved elsewhere.
    if (input.focus && !wantedFocus_ && !editor_->hasActiveFocus())
        editor_->forceActiveFocus();
    wantedFocus_ = input.focus;
}

QString TextFieldItem::text() const
{
    return editor_ ? editor_->property("text").toString() : QString();
}

void TextFieldItem::setText(const QString& value)
{
    // Writing the property can emit textChanged at once; the flag keeps edited() from reporting
    // the tree's own text back to it. Reports made before this text are void, so the echoes go
    // too.
    applying_ = true;
    editor_->setProperty("text", value);
    applying_ = false;
    echoes_.clear();
    if (placeholder_)
        placeholder_->setVisible(value.isEmpty() && !placeholder_->property("text").toString().isEmpty());
}

double TextFieldItem::lineHeight() const
{
    const QFont font = editor_ ? editor_->property("font").value<QFont>() : QFont();
    return std::ceil(QFontMetricsF(font).height());
}

// At least one line high, so an empty multi-line field doesn't collapse.
double TextFieldItem::contentHeight() const
{
    if (!editor_ || !multiline_)
        return lineHeight();
    return std::max(lineHeight(), editor_->property("contentHeight").toDouble());
}

void TextFieldItem::geometryChange(const QRectF& next, const QRectF& old)
{
    QQuickItem::geometryChange(next, old);
    for (QQuickItem* child : {editor_.data(), placeholder_.data()}) {
        if (!child)
            continue;
        child->setPosition({0, 0});
        child->setSize(next.size());
    }
    if (placeholder_)
        placeholder_->setProperty("verticalAlignment", multiline_ ? 0x20 : 0x80); // AlignTop : AlignVCenter
}

void TextFieldItem::edited()
{
    if (applying_)
        return;
    const QString now = text();
    if (placeholder_)
        placeholder_->setVisible(now.isEmpty() && !placeholder_->property("text").toString().isEmpty());
    // Only what the tree was told can come back from it as an echo. A field that tells nobody
    // keeps no copy of what is typed (a password then lives in the field's one buffer, which its
    // reader can wipe).
    if (!onEdit_)
        return;
    if (echoes_.size() >= maxEchoes)
        echoes_.removeFirst();
    // Recorded before the handler runs, because the handler may redraw at once and bring this very
    // text back through set().
    echoes_.append(now);
    const auto edit = onEdit_;
    edit(now);
}

void TextFieldItem::focusChanged()
{
    if (onFocus_ && editor_) {
        const auto focus = onFocus_;
        focus(editor_->hasActiveFocus());
    }
}

// Asked twice for a key press, first for ShortcutOverride and then for KeyPress, so both stages
// follow one rule. Ctrl+Return in a multi-line field without onSubmit_ is not claimed, but plain
// Return there is. Up and Down in a multi-line field stay with the caret.
bool TextFieldItem::claims(const QKeyEvent& key) const
{
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        // A field that submits, or breaks the line, keeps Return; one that doesn't leaves it to
        // the window's default button.
        const bool command = key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        return (multiline_ && !command) || onSubmit_;
    }
    return (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down) && onArrow_ && !multiline_;
}

bool TextFieldItem::eventFilter(QObject* watched, QEvent* event)
{
    // Accepting a ShortcutOverride tells Qt to deliver the key as an ordinary KeyPress instead of
    // firing a shortcut; the branch below then acts on it.
    if (watched == editor_ && event->type() == QEvent::ShortcutOverride) {
        // Asked before the window's shortcuts: a key the field acts on is kept from them (a
        // default button's Return waits while the focus is in a field that submits).
        auto* key = static_cast<QKeyEvent*>(event);
        if (!claims(*key))
            return QQuickItem::eventFilter(watched, event);
        key->accept();
        return true;
    }
    if (watched != editor_ || event->type() != QEvent::KeyPress)
        return QQuickItem::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked out so that keypad arrows count as plain ones. A handler that
    // returns false lets the key go on to the editor, which moves the caret or types the space.
    if (onKey_ && !multiline_ && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        const QString name = key->key() == Qt::Key_Left    ? QStringLiteral("Left")
                             : key->key() == Qt::Key_Right ? QStringLiteral("Right")
                             : key->key() == Qt::Key_Space ? QStringLiteral("Space")
                                                           : QString();
        if (!name.isEmpty()) {
            const auto handler = onKey_;
            if (handler(name))
                return true;
        }
    }
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Only the keys the field claims reach it here: Return breaks the line or submits, the
    // arrows move rows.
    if (!claims(*key))
        return enter; // Return the window's shortcut didn't take goes nowhere
    if (enter) {
        if (multiline_ && !(key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)))
            return false; // a line break
        // onSubmit_ is set here: claims() lets Return through without it only for a line break,
        // which has returned above.
        const auto submit = onSubmit_;
        submit();
        return true;
    }
    // Up gives -1 and Down 1, with Shift as the second argument. If the handler returns false, the
    // editor gets the key.
    const auto arrow = onArrow_;
    return arrow(key->key() == Qt::Key_Up ? -1 : 1, key->modifiers() & Qt::ShiftModifier);
}

// ---- slider --------------------------------------------------------------------------------

SliderItem::SliderItem(QQuickItem* parent) : PaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setActiveFocusOnTab(true);
    setAntialiasing(true);
}

// Range, step and handlers are replaced even during a drag; only the value waits. min must not
// exceed max, as std::clamp requires.
void SliderItem::set(const view::Slider& slider, const QColor& tint, const QColor& track, bool enabled)
{
    slider_ = slider;
    tint_ = tint;
    track_ = track;
    setEnabled(enabled);
    // During a drag the thumb follows the pointer, not the tree.
    if (!dragging_)
        value_ = std::clamp(slider.value, slider.min, slider.max);
    update();
}

// Steps are counted from min, not from zero. With min 1 and step 4, 8 becomes 1 + round(1.75) * 4
// = 9. Rounding can pass the end, hence the second clamp: with 0 to 10 and step 4, 10 rounds to 12
// and comes back to 10.
double SliderItem::snapped(double value) const
{
    value = std::clamp(value, slider_.min, slider_.max);
    if (slider_.step && *slider_.step > 0) {
        value = slider_.min + std::round((value - slider_.min) / *slider_.step) * *slider_.step;
        value = std::clamp(value, slider_.min, slider_.max);
    }
    return value;
}

// The knob's centre travels from half a knob inside the left edge to half a knob inside the right.
// At width 116 that leaves 100 usable, so position 58 gives the fraction 0.5. The lower bound of 1
// prevents a division by zero in a very narrow item.
double SliderItem::valueAt(double position) const
{
    const double usable = std::max(1.0, width() - knob);
    const double fraction = std::clamp((position - knob / 2) / usable, 0.0, 1.0);
    return snapped(slider_.min + fraction * (slider_.max - slider_.min));
}

// Movement within one step snaps to the same value and is not reported. value_ is stored before
// the call, so a redraw during a drag keeps it.
void SliderItem::change(double value)
{
    if (value == value_)
        return;
    value_ = value;
    update();
    if (slider_.onChange) {
        const auto onChange = slider_.onChange;
        onChange(value);
    }
}

void SliderItem::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    forceActiveFocus(Qt::MouseFocusReason);
    // Set before either handler is called: a redraw from onEditing or onChange would otherwise put
    // the tree's older value back under the pointer. onEditing(true) comes ahead of the first
    // change.
    dragging_ = true;
    if (slider_.onEditing) {
        const auto editing = slider_.onEditing;
        editing(true);
    }
    change(valueAt(event->position().x()));
    event->accept();
}

void SliderItem::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        change(valueAt(event->position().x()));
}

// Reached from both the release and the loss of the grab; the guard sends onEditing(false) once
// per drag. The flag falls first, so a redraw from the handler takes the tree's value again.
void SliderItem::endDrag()
{
    if (!dragging_)
        return;
    dragging_ = false;
    if (slider_.onEditing) {
        const auto editing = slider_.onEditing;
        editing(false);
    }
}

void SliderItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging_)
        change(valueAt(event->position().x()));
    endDrag();
}

void SliderItem::mouseUngrabEvent()
{
    endDrag();
}

void SliderItem::keyPressEvent(QKeyEvent* event)
{
    // Without a step, a key moves a twentieth of the range, such as 5 for 0 to 100.
    const double step = slider_.step ? *slider_.step : (slider_.max - slider_.min) / 20;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)
        change(snapped(value_ - step));
    else if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)
        change(snapped(value_ + step));
    else
        event->ignore();
}

void SliderItem::paint(QPainter* painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const double range = slider_.max - slider_.min;
    // An empty range would divide by zero, so the knob then rests at the left. Otherwise this
    // mirrors valueAt(): at width 116 the fraction 0.5 puts the knob at 8 + 50 = 58.
    const double fraction = range > 0 ? std::clamp((value_ - slider_.min) / range, 0.0, 1.0) : 0.0;
    const double usable = std::max(0.0, width() - knob);
    const double centreY = height() / 2;
    const double knobX = knob / 2 + fraction * usable;
    const QRectF track(knob / 2, centreY - trackHeight / 2, usable, trackHeight);
    painter->setPen(Qt::NoPen);
    painter->setBrush(track_);
    painter->drawRoundedRect(track, trackHeight / 2, trackHeight / 2);
    painter->setBrush(isEnabled() ? tint_ : track_);
    painter->drawRoundedRect(QRectF(track.left(), track.top(), knobX - track.left(), trackHeight), trackHeight / 2,
                             trackHeight / 2);
    // A faint dark disc half a pixel lower shows around the smaller white one as its shadow.
    painter->setBrush(QColor(0, 0, 0, 40));
    painter->drawEllipse(QPointF(knobX, centreY + 0.5), knob / 2, knob / 2);
    painter->setBrush(Qt::white);
    painter->drawEllipse(QPointF(knobX, centreY), knob / 2 - 0.5, knob / 2 - 0.5);
    // With the keyboard, the knob is ringed in the tint inside its edge: the item draws nothing
    // outside its own bounds.
    if (hasActiveFocus()) {
        painter->setPen(QPen(tint_, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(QPointF(knobX, centreY), knob / 2 - 1.5, knob / 2 - 1.5);
    }
}

void SliderItem::focusInEvent(QFocusEvent* event)
{
    PaintedItem::focusInEvent(event);
    // The ring depends on focus, so gaining or losing it needs a repaint.
    update();
}

void SliderItem::focusOutEvent(QFocusEvent* event)
{
    PaintedItem::focusOutEvent(event);
    update();
}

} // namespace ui
} // namespace merrowby
