// The camera window's face: where its buttons, camera picker and movie controls sit, how it is
// drawn, and what a click or a key does there.

#include "app/capturewindows/CameraWindow.h"
#include "ui/view/MediaGlyphs.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QMediaRecorder>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>

namespace merrowby {

namespace {

// The layout, in pixels: the content area's padding, the gaps between rows, the row of
// buttons, and the picker's widest.
constexpr int padding = 16;
// This gap is used twice when an error shows, once above its line and once below it, so
// `previewArea` gives up `errorHeight + rowGap` and `paintEvent` starts the text one gap under the
// picture.
constexpr int rowGap = 12;
constexpr int rowHeight = 32;
constexpr int errorHeight = 18;
constexpr int buttonGap = 8;
constexpr int pickerWidth = 200;
constexpr int choiceHeight = 26;
// The movie under review's controls: the strip, its button and the time beside it.
constexpr int controlsHeight = 28;
constexpr int controlsButton = 32;
// The time gets a fixed width, so the seek track keeps its place and length while the digits
// beside it change.
constexpr int controlsTime = 76;

// These texts are also the buttons' identities: `buttons` puts them in the row, `drawButton` and
// `drawButtonSymbol` choose colours and symbols by comparing them, and `press` picks the action
// from them. Two labels with the same text would therefore act as one. `buttons` also tests for
// the prefix "Use" to decide that no symbol room is needed.
const QString cancelLabel = QStringLiteral("Cancel");
const QString takeLabel = QStringLiteral("Take Photo");
const QString recordLabel = QStringLiteral("Record");
const QString stopLabel = QStringLiteral("Stop");
const QString retakeLabel = QStringLiteral("Retake");
const QString usePhotoLabel = QStringLiteral("Use Photo");
const QString useVideoLabel = QStringLiteral("Use Video");

// A movie's time as minutes and seconds (hours first when it has them).
QString clock(qint64 ms)
{
    // A negative time counts as zero. 65,000 ms gives "1:05" and 3,725,000 ms gives "1:02:05"; the
    // part of a second left over is dropped, not rounded.
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// `picture` scaled to fit `area` with its shape kept, centred (letterboxed, never cropped).
QRect fitted(const QSize& picture, const QRect& area)
{
    // Scaling works both ways, so a small picture is enlarged until one side meets the area. A
    // 1920 by 1080 picture in a 528 by 404 area becomes 528 by 297, with the black fill showing
    // above and below.
    const QSize size = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size);
}

// While recording: a red dot and the time so far, on a dark capsule at the top centre.
void drawRecordingBadge(QPainter& painter, const QRect& preview, qint64 seconds)
{
    // Minutes aren't folded into hours here, unlike in `clock`: 3,725 seconds would read "62:05".
    const QString elapsed = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    QFont digits = painter.font();
    digits.setFamily(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::Monospace);
    const QFontMetrics metrics(digits);
    // Across, the capsule is 10 of padding, the 8 wide dot, a gap of 6, the text and 10 more of
    // padding. The dot and the text below are placed with the same numbers, so they have to change
    // together.
    const QSize badge(10 + 8 + 6 + metrics.horizontalAdvance(elapsed) + 10, metrics.height() + 8);
    const QRect capsule(preview.center().x() - badge.width() / 2, preview.top() + 10, badge.width(), badge.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 153));
    painter.drawRoundedRect(capsule, capsule.height() / 2.0, capsule.height() / 2.0);
    painter.setBrush(Qt::red);
    painter.drawEllipse(QRect(capsule.left() + 10, capsule.center().y() - 4, 8, 8));
    painter.setFont(digits);
    painter.setPen(Qt::white);
    painter.drawText(capsule.adjusted(10 + 8 + 6, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, elapsed);
    // Back to the default font, because the same painter goes on to draw the error line, the
    // picker and the buttons.
    painter.setFont(QFont{});
}

// The camera picker, closed: the camera's name and the arrow that opens its list.
void drawPicker(QPainter& painter, const QPalette& colours, const QRect& picker, const QString& camera)
{
    painter.setPen(colours.mid().color());
    painter.setBrush(colours.button());
    painter.drawRoundedRect(picker, 6, 6);
    painter.setPen(colours.buttonText().color());
    // The 30 pixels kept free are the 10 before the name and the 20 at the right where the arrow
    // sits, so a long camera name ends in an ellipsis before it reaches the arrow.
    const QString name = painter.fontMetrics().elidedText(camera, Qt::ElideRight, picker.width() - 30);
    painter.drawText(picker.adjusted(10, 0, -20, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
    painter.drawText(picker.adjusted(0, 0, -8, 0), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("▾"));
}

// The symbols of the capture buttons: a camera, a record circle, a stop square, in `symbol`.
void drawButtonSymbol(QPainter& painter, const QString& label, const QRect& symbol, const QColor& ink)
{
    painter.setPen(QPen(ink, 1.5));
    painter.setBrush(Qt::NoBrush);
    if (label == takeLabel) {
        painter.drawRoundedRect(symbol.adjusted(0, 2, 0, 0), 2, 2);
        painter.drawEllipse(symbol.adjusted(3, 4, -3, -2));
    } else {
        // Record and Stop share the outer ring and differ in what fills it. Any label other than
        // those of Take Photo and Record ends up with the square, so the caller passes only labels
        // that carry a symbol.
        painter.drawEllipse(symbol);
        painter.setBrush(ink);
        if (label == recordLabel)
            painter.drawEllipse(symbol.adjusted(3, 3, -3, -3));
        else
            painter.drawRect(symbol.adjusted(4, 4, -4, -4));
    }
}

// One button of the row: the window's accent for the capture and Use buttons, faded when off.
void drawButton(QPainter& painter, const QPalette& colours, const CameraWindow::Button& button)
{
    // Named by exclusion: a new label counts as primary, in the highlight colour, unless it is
    // added here.
    const bool primary = button.label != cancelLabel && button.label != retakeLabel;
    painter.setPen(Qt::NoPen);
    painter.setBrush(primary ? colours.highlight() : colours.button());
    painter.setOpacity(button.enabled ? 1.0 : 0.4);
    painter.drawRoundedRect(button.area, 6, 6);
    const QColor ink = primary ? colours.highlightedText().color() : colours.buttonText().color();
    QRect text = button.area;
    if (button.label == takeLabel || button.label == recordLabel || button.label == stopLabel) {
        const QRect symbol(button.area.left() + 12, button.area.center().y() - 6, 12, 12);
        drawButtonSymbol(painter, button.label, symbol, ink);
        // The label is centred in what remains right of the symbol. The symbol starts 12 in and is
        // 12 wide, so the text area begins 25 pixels from the button's left edge; `buttons` widens
        // these buttons by 20 to make up for most of that.
        text.setLeft(symbol.right() + 2);
    }
    painter.setPen(ink);
    painter.drawText(text, Qt::AlignCenter, button.label);
    // The opacity belongs to the shared painter, so without this everything drawn after a disabled
    // button would be faded too.
    painter.setOpacity(1.0);
}

// The picker's open list: every camera, the one shown ticked and highlighted.
void drawChoices(QPainter& painter, const QPalette& colours, const QList<CameraWindow::Choice>& choices)
{
    // Needs at least one choice, which `paintEvent` checks before calling. The entries are one
    // unbroken column in order, so the first and last areas together span the whole list.
    const QRect list = choices.first().area.united(choices.last().area);
    painter.setPen(colours.mid().color());
    painter.setBrush(colours.base());
    painter.drawRoundedRect(list.adjusted(0, -4, 0, 4), 6, 6);
    for (const CameraWindow::Choice& choice : choices) {
        if (choice.selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colours.highlight());
            painter.drawRoundedRect(choice.area.adjusted(4, 1, -4, -1), 4, 4);
        }
        painter.setPen(choice.selected ? colours.highlightedText().color() : colours.text().color());
        if (choice.selected)
            painter.drawText(choice.area.adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("✓"));
        // The 38 pixels are the 28 before the name, where the tick goes, and 10 after it. The
        // tick's column is kept for every entry so that the names line up.
        const QString name = painter.fontMetrics().elidedText(choice.name, Qt::ElideRight, choice.area.width() - 38);
        painter.drawText(choice.area.adjusted(28, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
    }
}

} // namespace

// The row is worked out anew from the phase at each call, and painting, clicks and Return all use
// it, so what is drawn and what can be pressed agree. The last button is the one Return presses,
// so the order within a row matters.
QList<CameraWindow::Button> CameraWindow::buttons() const
{
    QList<Button> row;
    if (m_scanning) {
        row.append({cancelLabel, true, {}});
    } else {
        switch (m_phase) {
        case Phase::Live:
            row.append({cancelLabel, true, {}});
            // Record waits for the recorder to have finished the previous movie's file.
            row.append({m_request.video ? recordLabel : takeLabel,
                        m_ready && (!m_recorder || m_recorder->recorderState() == QMediaRecorder::StoppedState),
                        {}});
            break;
        case Phase::Recording:
            row.append({stopLabel, true, {}});
            break;
        case Phase::Review:
            row.append({retakeLabel, true, {}});
            row.append({m_photo ? usePhotoLabel : useVideoLabel, true, {}});
            break;
        }
    }
    // Measured with the default font, the one the buttons are drawn in; a different font there
    // would make these widths wrong.
    const QFontMetrics metrics(QFont{});
    int right = width() - padding;
    // Laid out from the right edge backwards, so the last button keeps its place whatever the
    // widths of the others. In a window 560 wide, with both review buttons at the minimum of 96,
    // "Use Photo" starts at 448 and "Retake" at 344.
    for (auto button = row.rbegin(); button != row.rend(); ++button) {
        // Room for the symbol the capture buttons carry.
        const int symbol = button->label == cancelLabel || button->label == retakeLabel
                                   || button->label.startsWith(QStringLiteral("Use"))
                               ? 0
                               : 20;
        const int wide = std::max(96, metrics.horizontalAdvance(button->label) + 32 + symbol);
        button->area = QRect(right - wide, height() - padding - rowHeight, wide, rowHeight);
        right -= wide + buttonGap;
    }
    return row;
}

// The picture gets what the button row and, when there is one, the error line leave over. In a 560
// by 480 window it is 528 by 404 at (16, 16), and 30 less in height with an error. Painting and
// hit testing both call this, so they move together when an error comes or goes.
QRect CameraWindow::previewArea() const
{
    int bottom = height() - padding - rowHeight - rowGap;
    if (!m_error.isEmpty())
        bottom -= errorHeight + rowGap;
    return QRect(padding, padding, width() - 2 * padding, bottom - padding);
}

QRect CameraWindow::pickerArea() const
{
    // Only while live, and only when there is a choice.
    if (m_scanning || m_phase != Phase::Live || m_cameras.size() < 2)
        return {};
    // An empty rectangle is how the rest of the code knows there is no picker: `openPicker`,
    // `cameraChoices` and `paintEvent` test for it, and a click can't fall inside it.
    return QRect(padding, height() - padding - rowHeight, pickerWidth, rowHeight);
}

QList<CameraWindow::Choice> CameraWindow::cameraChoices() const
{
    QList<Choice> out;
    const QRect picker = pickerArea();
    if (m_choices.isEmpty() || picker.isEmpty())
        return out;
    // The list opens upwards from the picker, which sits on the window's bottom row.
    int top = picker.top() - 4 - int(m_choices.size()) * choiceHeight;
    for (const QCameraDevice& camera : m_choices) {
        // With two cameras in a window 480 high the picker's top is at 432, so the entries start
        // at 376 and 402 and end 4 pixels above it. `drawChoices` extends the list's frame by
        // those 4 pixels.
        out.append({camera.id(), camera.description(), camera == m_device,
                    QRect(picker.left(), top, picker.width(), choiceHeight)});
        top += choiceHeight;
    }
    return out;
}

void CameraWindow::openPicker()
{
    if (pickerArea().isEmpty())
        return;
    // Only the open list is read afresh here; `m_cameras`, which decides whether there is a picker
    // at all, stays as it was until `choose`. An empty result leaves the list closed, since an
    // empty `m_choices` means just that.
    m_choices = cameras();
    Q_EMIT changed();
    update();
}

void CameraWindow::choose(const QByteArray& id)
{
    // The list closes before the lookup, so it closes even when the camera is gone. `id` has to
    // outlive this line: the click handler passes one from the copy `cameraChoices` made, not from
    // `m_choices`.
    m_choices.clear();
    update();
    // The cameras may have changed while the list was open. Keeping the fresh list also updates
    // the picker, which disappears if fewer than two are left.
    m_cameras = cameras();
    const auto listed =
        std::find_if(m_cameras.begin(), m_cameras.end(), [&](const QCameraDevice& one) { return one.id() == id; });
    if (listed != m_cameras.end())
        select(*listed);
    Q_EMIT changed();
}

CameraWindow::Controls CameraWindow::reviewControls() const
{
    // A photo under review has no player, so it gets no controls.
    if (m_phase != Phase::Review || !m_player)
        return {};
    const QRect preview = previewArea();
    const QRect bar(preview.left(), preview.bottom() + 1 - controlsHeight, preview.width(), controlsHeight);
    const QRect button(bar.left(), bar.top(), controlsButton, controlsHeight);
    const int left = bar.left() + controlsButton + controlsTime;
    // The track runs from the end of the time to 10 pixels before the strip's right edge, and is
    // never given a negative width in a narrow window. With a picture 528 wide at 16, it starts at
    // 124 and is 409 long.
    const QRect track(left, bar.center().y() - 2, std::max(0, bar.right() - 10 - left), 4);
    return {bar, button, track};
}

bool CameraWindow::reviewPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

qint64 CameraWindow::reviewPosition() const
{
    return m_player ? m_player->position() : 0;
}

qint64 CameraWindow::reviewDuration() const
{
    return m_player ? m_player->duration() : 0;
}

void CameraWindow::toggleReview()
{
    if (!m_player || m_phase != Phase::Review)
        return;
    if (reviewPlaying()) {
        m_player->pause();
        return;
    }
    // At the end a press plays it again from the start; it never loops by itself.
    if (m_player->mediaStatus() == QMediaPlayer::EndOfMedia)
        m_player->setPosition(0);
    m_player->play();
}

void CameraWindow::seekReview(double fraction)
{
    // Until the player knows the movie's length there is nothing to take a fraction of, so the
    // seek is dropped.
    if (!m_player || m_phase != Phase::Review || m_player->duration() <= 0)
        return;
    // A fraction outside 0 to 1 lands on the nearest end. For a movie of 42,000 ms, 0.5 moves to
    // 21,000.
    m_player->setPosition(qint64(double(m_player->duration()) * std::clamp(fraction, 0.0, 1.0)));
}

void CameraWindow::press(const QString& label)
{
    if (label == takeLabel)
        take();
    else if (label == recordLabel)
        record();
    else if (label == stopLabel)
        stop();
    else if (label == retakeLabel)
        retake();
    else if (label == usePhotoLabel || label == useVideoLabel)
        use();
    else if (label == cancelLabel)
        cancel();
}

void CameraWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colours = QGuiApplication::palette();
    painter.fillRect(QRect(QPoint(), size()), colours.window());

    const QRect preview = previewArea();
    paintPicture(painter, preview);
    // A recording whose clock hasn't started yet shows 0:00, as an invalid timer has no meaningful
    // elapsed time.
    if (m_phase == Phase::Recording)
        drawRecordingBadge(painter, preview, m_recordingSince.isValid() ? m_recordingSince.elapsed() / 1000 : 0);

    if (!m_error.isEmpty()) {
        painter.setPen(QColor(215, 0, 21));
        painter.drawText(QRect(padding, preview.bottom() + 1 + rowGap, width() - 2 * padding, errorHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, m_error);
    }

    const QRect row(padding, height() - padding - rowHeight, width() - 2 * padding, rowHeight);
    if (m_scanning) {
        painter.setPen(colours.placeholderText().color());
        painter.drawText(row, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Hold the code up to the camera."));
    }
    if (const QRect picker = pickerArea(); !picker.isEmpty())
        drawPicker(painter, colours, picker, m_device.description());
    for (const Button& button : buttons())
        drawButton(painter, colours, button);

    // The picker's open list, over everything else.
    const QList<Choice> choices = cameraChoices();
    if (!choices.isEmpty())
        drawChoices(painter, colours, choices);
}

void CameraWindow::paintPicture(QPainter& painter, const QRect& preview) const
{
    // The picture, on black in rounded corners.
    QPainterPath corners;
    corners.addRoundedRect(preview, 8, 8);
    // The rounded clip has to be undone by the matching restore, or the error line and the buttons
    // outside the picture would be cut away. The restore also brings back the pen, brush and font
    // that the movie controls change.
    painter.save();
    painter.setClipPath(corners);
    painter.fillRect(preview, Qt::black);
    // Either picture may still be null, before its first frame; the preview then stays black.
    const QImage& shown = m_phase == Phase::Review ? m_review : m_frame;
    if (!shown.isNull())
        painter.drawImage(fitted(shown.size(), preview), shown);
    if (const Controls controls = reviewControls(); !controls.bar.isEmpty())
        paintReviewControls(painter, controls);
    painter.restore();
}

void CameraWindow::paintReviewControls(QPainter& painter, const Controls& controls) const
{
    // The movie's controls: a dark strip with play or pause, the time and the bar to seek.
    painter.fillRect(controls.bar, QColor(0, 0, 0, 150));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    MediaGlyphs::drawPlayPause(painter, QRectF(controls.button).center(), reviewPlaying());
    QFont small = painter.font();
    small.setPixelSize(11);
    painter.setFont(small);
    painter.setPen(Qt::white);
    painter.drawText(QRect(controls.button.right() + 1, controls.bar.top(), controlsTime, controlsHeight),
                     Qt::AlignVCenter | Qt::AlignLeft,
                     clock(reviewPosition()) + QStringLiteral(" / ") + clock(reviewDuration()));
    painter.setFont(QFont{});
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawRoundedRect(controls.track, 2, 2);
    // The check keeps an unknown length from becoming a division by zero. At 21 s of 84 s a
    // quarter of the track is filled, and the clamp keeps the fill inside the track if the
    // position runs past the length.
    if (reviewDuration() > 0) {
        QRectF done = controls.track;
        done.setWidth(done.width() * std::clamp(double(reviewPosition()) / double(reviewDuration()), 0.0, 1.0));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(done, 2, 2);
    }
}

// The order of the tests is the rule for overlapping areas: the open list covers what lies beneath
// it, and the seek track lies inside the picture, so it must be tried before the picture's own
// play and pause.
void CameraWindow::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // An open list takes the press: a camera is picked, anywhere else closes it.
    if (!m_choices.isEmpty()) {
        for (const Choice& choice : cameraChoices())
            if (choice.area.contains(at)) {
                choose(choice.id);
                return;
            }
        m_choices.clear();
        Q_EMIT changed();
        update();
        return;
    }
    for (const Button& button : buttons())
        if (button.area.contains(at)) {
            // A disabled button still takes the click, which then goes no further.
            if (button.enabled)
                press(button.label);
            return;
        }
    if (pickerArea().contains(at)) {
        openPicker();
        return;
    }
    const Controls controls = reviewControls();
    // The track is only 4 pixels high, so 8 more above and below count as a hit. Without a movie
    // its width is zero and stays zero after the adjustment, which is why emptiness is tested on
    // the widened rectangle.
    if (const QRect track = controls.track.adjusted(0, -8, 0, 8); !track.isEmpty() && track.contains(at)) {
        // The fraction is taken from the track's left edge: a click 204 pixels into a track 409
        // wide seeks to about half. The lower bound of 1 avoids dividing by zero.
        seekReview(double(at.x() - controls.track.left()) / std::max(1, controls.track.width()));
        return;
    }
    // The button, or the picture itself, plays and pauses the movie under review.
    if (m_player && previewArea().contains(at))
        toggleReview();
}

void CameraWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // An open list closes first.
        if (!m_choices.isEmpty()) {
            m_choices.clear();
            Q_EMIT changed();
            update();
            return;
        }
        // Cancel answers Escape only while live; the scanner's always.
        if (m_scanning || m_phase == Phase::Live)
            cancel();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The scanner's only button is Cancel, and without this test Return would press it.
        // Elsewhere the last button is Take Photo or Record, Stop, or the Use button, and Return
        // obeys its enabled state just as a click does.
        if (!m_scanning) {
            const QList<Button> row = buttons();
            if (!row.isEmpty() && row.last().enabled)
                press(row.last().label);
        }
        return;
    default:
        QRasterWindow::keyPressEvent(event);
    }
}

bool CameraWindow::event(QEvent* event)
{
    // Closing the window gives up.
    if (event->type() == QEvent::Close && !m_ended)
        cancel();
    // The base class still handles every event, the close included, after the cancel. `m_ended`
    // keeps a window that has already ended from being cancelled again as it closes.
    return QRasterWindow::event(event);
}

} // namespace merrowby
