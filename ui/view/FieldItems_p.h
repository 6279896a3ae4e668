#pragma once

// The renderer's input controls: typed text (one line or several) and the slider. Each holds
// the handlers of the view it draws now; the tree's values reach it through set().

#include "core/view/View.h"
#include "ui/view/PaintedItem_p.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>

#include <functional>

namespace merrowby {

namespace ui {

class TextFieldItem : public QQuickItem {
    Q_OBJECT
public:
    explicit TextFieldItem(QQuickItem* parent = nullptr);
    void set(const view::TextInput& input, const QFont& font, const QColor& color, const QColor& placeholderColor,
             bool enabled);
    // The text as the control holds it now.
    QString text() const;
    QQuickItem* editor() const { return editor_; }
    // The height of one line in the control's font.
    double lineHeight() const;
    // The height of the text it holds, at its width.
    double contentHeight() const;

protected:
    void geometryChange(const QRectF& next, const QRectF& old) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private Q_SLOTS:
    void edited();
    void focusChanged();

private:
    void makeEditor(bool multiline);
    // Whether the field acts on a key itself, so no window shortcut takes it first.
    bool claims(const QKeyEvent& key) const;
    void setText(const QString& text);
    QPointer<QQuickItem> editor_;
    QPointer<QQuickItem> placeholder_;
    bool multiline_ = false;
    bool applying_ = false;
    bool wantedFocus_ = false;
    // Texts this control reported since the tree last changed its text: a tree that catches up
    // with typing echoes one of them and must not move the caret back.
    QStringList echoes_;
    QString lastTreeText_;
    std::function<void(const QString&)> onEdit_;
    std::function<void()> onSubmit_;
    std::function<bool(int, bool)> onArrow_;
    std::function<bool(const QString&)> onKey_;
    std::function<void(bool)> onFocus_;
};

class SliderItem : public PaintedItem {
    Q_OBJECT
public:
    explicit SliderItem(QQuickItem* parent = nullptr);
    void set(const view::Slider& slider, const QColor& tint, const QColor& track, bool enabled);
    double value() const { return value_; }
    bool dragging() const { return dragging_; }
    void paint(QPainter* painter) override;

    static constexpr double knob = 16;
    static constexpr double trackHeight = 4;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double valueAt(double position) const;
    double snapped(double value) const;
    void change(double value);
    void endDrag();
    view::Slider slider_;
    double value_ = 0;
    bool dragging_ = false;
    QColor tint_, track_;
};

} // namespace ui
} // namespace merrowby
