#include "core/async/BootClock.h"
#include "core/cards/CardEnvironment_p.h"
#include "core/cards/Design.h"
#include "core/cards/DropPart_p.h"
#include "core/cards/Logging.h"
#include "core/cards/PartValues_p.h"
#include "core/expr/Bindings.h"
#include "core/platform/FileInput.h"
#include "core/services/FilePickerService.h"

#include <QCoroTask>

#include <exception>

namespace merrowby {

namespace {

using namespace view;
using FileInput::FileDrop;
using FileInput::FileDropOutcome;

void redraw(const DropZoneState& state)
{
    if (state.redraw)
        state.redraw();
}

// Clears the text after the wait unless something else took its place meanwhile.
QCoro::Task<void> clearLater(std::weak_ptr<DropZoneState> weak, double seconds, QString text,
                             std::optional<QString> DropZoneState::*member)
{
    co_await BootClock::sleep(seconds, CancelToken());
    const std::shared_ptr<DropZoneState> state = weak.lock();
    if (!state || (*state).*member != text)
        co_return;
    ((*state).*member).reset();
    redraw(*state);
}

QCoro::Task<void> awaitHandOff(std::weak_ptr<DropZoneState> weak,
                               std::function<QCoro::Task<FileDropOutcome>(FileDrop)> onFiles, FileDrop drop)
{
    FileDropOutcome outcome;
    try {
        outcome = co_await onFiles(std::move(drop));
    } catch (const std::exception& e) {
        // A host that fails to answer took nothing; the zone goes back to rest.
        qCWarning(lcCards) << "A drop's hand-off failed:" << e.what();
        outcome = FileDropOutcome{false, 0, std::nullopt};
    }
    const std::shared_ptr<DropZoneState> state = weak.lock();
    if (!state)
        co_return;
    state->handedCount = outcome.count;
    state->skipped = outcome.skipped;
    if (outcome.ok) {
        state->handedOff = false;
        if (*outcome.ok)
            DropPart::showDone(state);
    }
    redraw(*state);
    if (outcome.skipped)
        clearLater(weak, DropPart::skippedSeconds, *outcome.skipped, &DropZoneState::skipped);
}

QCoro::Task<void> awaitChoice(std::weak_ptr<DropZoneState> weak, DropPart self, FilePickRequest request)
{
    std::optional<QStringList> paths;
    try {
        paths = co_await self.context.pickFiles(std::move(request));
    } catch (const std::exception& e) {
        qCWarning(lcCards) << "Choosing files for a drop zone failed:" << e.what();
        co_return;
    }
    if (!paths || paths->isEmpty())
        co_return;
    QList<QUrl> urls;
    for (const QString& path : *paths)
        urls.append(QUrl::fromLocalFile(path));
    self.handOff(weak, urls);
}

Font titleFont(const QString& size)
{
    if (size == QLatin1String("l"))
        return Design::scaled(TextStyle::Title3).withWeight(Weight::semibold);
    return Design::scaled(TextStyle::Body).withWeight(Weight::medium);
}

double badgeSide(const QString& size)
{
    return size == QLatin1String("s") ? 22 : size == QLatin1String("l") ? 48 : 36;
}

double minHeight(const QString& size)
{
    return size == QLatin1String("s") ? 44 : size == QLatin1String("l") ? 168 : 116;
}

View drawZone(const DropPart& self, BuildScope& scope)
{
    const Environment& env = scope.environment();
    const State<std::shared_ptr<DropZoneState>> held = scope.stateWith<std::shared_ptr<DropZoneState>>(
        QStringLiteral("zone"), [] { return std::make_shared<DropZoneState>(); });
    const std::shared_ptr<DropZoneState>& state = held.get();
    state->redraw = held.notifier();
    const std::weak_ptr<DropZoneState> weak = state;

    // The end of the action finishes a hand-off whose outcome left it open.
    const bool running = self.running();
    if (state->lastRunning == true && !running && state->handedOff) {
        state->handedOff = false;
        if (!self.error())
            DropPart::showDone(state);
    }
    state->lastRunning = running;

    const bool reduceMotion = env.valueOr<bool>(CardEnvironment::reduceMotion, false);
    const DropPart::Phase phase = self.currentPhase(*state);
    const bool accepting = self.accepting(state->targeted);
    const bool highlighted = state->hovering && accepting;
    const bool multiple = self.multiple();
    const QString size = self.sizeName();
    const QString label = self.label();
    const QString hint = self.hintText();
    const DropPart::Face face = DropPart::face(phase, label, hint, multiple, state->handedCount);
    const double side = badgeSide(size);

    // The texts.
    const View title = text(face.title).font(titleFont(size)).foreground(Color::primary()).lineLimit(2);
    const View second =
        text(face.secondLine).font(Design::fixed(11, Weight::regular)).foreground(Color::secondary()).lineLimit(2);
    const bool slim = size == QLatin1String("s");
    View texts = slim ? vstack(HAlign::Leading, 1, {title, second})
                      : vstack(HAlign::Center, 2, {title, second}).multilineTextAlignment(TextAlignment::Center);
    if (slim) {
        Frame frame;
        frame.maxWidth = infinity;
        frame.alignment = Alignment::leading;
        texts = texts.frame(frame);
    }

    std::vector<View> content{DropPart::badge(phase, side, self.symbolName(), highlighted, reduceMotion), texts};
    if (phase.kind == DropPart::Phase::Case::Idle && accepting) {
        View capsuleView = text(multiple ? QStringLiteral("Choose Files…") : QStringLiteral("Choose File…"))
                               .font(Design::fixed(11, Weight::medium))
                               .foreground(Color::tint())
                               .padding(EdgeInsets{3, 8, 3, 8})
                               .background(view::capsule().fill(Color::tint().opacity(state->hovering ? 0.16 : 0.1)));
        if (!slim)
            capsuleView = capsuleView.padding(EdgeTop, 2);
        content.push_back(capsuleView);
    }
    View face_ = slim ? hstack(VAlign::Center, 10, std::move(content)).padding(EdgeInsets{8, 12, 8, 12})
                      : vstack(HAlign::Center, 8, std::move(content)).padding(16);
    Frame frame;
    frame.maxWidth = infinity;
    frame.minHeight = minHeight(size);
    face_ = face_.frame(frame)
                .background(
                    roundedRectangle(DropPart::cornerRadius).fill(DropPart::fill(phase, highlighted, env.colorScheme)))
                .overlay(DropPart::border(phase, highlighted, reduceMotion));

    View zone = button(face_, [self, weak] { self.choose(weak); }).buttonStyle(ButtonStyle::plain());
    zone = zone.onHover([weak](bool inside) {
                   if (const auto s = weak.lock(); s && s->hovering != inside) {
                       s->hovering = inside;
                       redraw(*s);
                   }
               })
               .onDropURLs(
                   accepting,
                   [self, weak](bool over) {
                       const auto s = weak.lock();
                       if (!s)
                           return;
                       const bool targeted = over && self.accepting(s->targeted);
                       if (s->targeted != targeted) {
                           s->targeted = targeted;
                           redraw(*s);
                       }
                   },
                   [self, weak](const QList<QUrl>& urls) {
                       const bool taken = self.drop(weak, urls);
                       if (const auto s = weak.lock(); s && s->targeted) {
                           s->targeted = false;
                           redraw(*s);
                       }
                       return taken;
                   })
               .accessibilityLabel(label)
               .accessibilityValue(face.accessibilityValue)
               .accessibilityHint(multiple ? QStringLiteral("Drop files here, or press to choose them")
                                           : QStringLiteral("Drop a file here, or press to choose one"));
    if (phase.kind == DropPart::Phase::Case::Off)
        zone = zone.opacity(DropPart::offOpacity);

    // The caption: the error in the failed phase, else the skipped files.
    std::vector<View> rows{zone};
    const Font captionFont = Design::fixed(11, Weight::regular);
    if (phase.kind == DropPart::Phase::Case::Failed && phase.text)
        rows.push_back(text(*phase.text).font(captionFont).foreground(Color::hue(Hue::Red)).fixedSize(false, true));
    else if (state->skipped)
        rows.push_back(
            text(*state->skipped).font(captionFont).foreground(Color::hue(Hue::Orange)).fixedSize(false, true));
    return vstack(HAlign::Leading, 4, std::move(rows));
}

} // namespace

DropPart::Phase DropPart::phase(const std::optional<QString>& unavailable, bool disabled, bool running, bool targeted,
                                const std::optional<QString>& error, const std::optional<QString>& done)
{
    if (unavailable)
        return {Phase::Case::Off, unavailable};
    if (disabled)
        return {Phase::Case::Off, std::nullopt};
    if (running)
        return {Phase::Case::Working, std::nullopt};
    if (targeted)
        return {Phase::Case::Targeted, std::nullopt};
    if (error)
        return {Phase::Case::Failed, error};
    if (done)
        return {Phase::Case::Done, done};
    return {Phase::Case::Idle, std::nullopt};
}

std::optional<QString> DropPart::action() const
{
    return PartValues::literal(part, QStringLiteral("on"));
}

QStringList DropPart::acceptList() const
{
    QStringList list;
    if (const JSONArray* array = part.value(QStringLiteral("accept")).arrayValue())
        for (const JSONValue& entry : *array)
            if (const std::optional<QString> text = entry.stringValue())
                list.append(*text);
    return list;
}

bool DropPart::multiple() const
{
    return PartValues::isTrue(part, QStringLiteral("multiple"));
}

int DropPart::maxCount() const
{
    if (!multiple())
        return 1;
    const std::optional<int64_t> max = part.value(QStringLiteral("max")).intValue();
    if (!max)
        return FileInput::defaultMax;
    // Below 1 passes unchanged; the host's screening still takes one file.
    return int(std::max<int64_t>(std::min<int64_t>(*max, FileInput::maxFiles), std::numeric_limits<int>::min()));
}

std::optional<double> DropPart::maxMB() const
{
    const JSONValue value = part.value(QStringLiteral("max_mb"));
    return value.isNumber() ? value.numberValue() : std::nullopt;
}

QString DropPart::sizeName() const
{
    return PartValues::literal(part, QStringLiteral("size")).value_or(QStringLiteral("m"));
}

QString DropPart::label() const
{
    const JSONValue value = PartValues::evaluated(part, QStringLiteral("drop"), context.scope);
    return value.isNull() ? QStringLiteral("—") : value.plainText();
}

QString DropPart::hintText() const
{
    if (part.contains(QStringLiteral("hint"))) {
        const JSONValue value = PartValues::evaluated(part, QStringLiteral("hint"), context.scope);
        return value.isNull() ? QStringLiteral("—") : value.plainText();
    }
    QString hint = FileInput::describe(acceptList());
    if (!hint.isEmpty())
        hint[0] = hint[0].toUpper();
    if (multiple())
        hint += QStringLiteral(" · up to ") + QString::number(maxCount());
    if (const JSONValue mb = part.value(QStringLiteral("max_mb")); mb.isNumber())
        hint += QStringLiteral(" · ") + mb.plainText() + QStringLiteral(" MB each");
    return hint;
}

QString DropPart::symbolName() const
{
    const std::optional<QString> icon =
        PartValues::evaluated(part, QStringLiteral("icon"), context.scope).stringValue();
    if (icon && !icon->isEmpty())
        return *icon;
    return kindSymbol(acceptList());
}

bool DropPart::disabled() const
{
    return PartValues::evaluated(part, QStringLiteral("disabled"), context.scope).isTruthy();
}

bool DropPart::running() const
{
    const std::optional<QString> name = action();
    if (!name)
        return false;
    const JSONValue* roots = context.scope.root(QStringLiteral("running"));
    const JSONValue* flag = roots ? roots->member(*name) : nullptr;
    return flag && flag->boolValue() == true;
}

std::optional<QString> DropPart::error() const
{
    const std::optional<QString> name = action();
    if (!name)
        return std::nullopt;
    const auto found = context.errors.constFind(*name);
    return found == context.errors.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

std::optional<QString> DropPart::unavailable() const
{
    const std::optional<QString> name = action();
    if (!name)
        return std::nullopt;
    const auto found = context.unavailable.constFind(*name);
    return found == context.unavailable.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

JSONObject DropPart::arguments() const
{
    const JSONValue* args = part.find(QStringLiteral("args"));
    if (!args)
        return {};
    const JSONValue resolved = Bindings::resolveDeep(*args, context.scope);
    const JSONObject* object = resolved.objectValue();
    return object ? *object : JSONObject();
}

DropPart::Phase DropPart::currentPhase(const DropZoneState& state) const
{
    return phase(unavailable(), disabled(), running(), state.targeted, error(), state.doneText);
}

bool DropPart::accepting(bool targeted) const
{
    if (!context.onFiles || !action())
        return false;
    const Phase now = phase(unavailable(), disabled(), running(), targeted, std::nullopt, std::nullopt);
    return now.kind != Phase::Case::Off && !running();
}

QString DropPart::kindSymbol(const QStringList& accept)
{
    const QString first = accept.isEmpty() ? QString() : accept.front();
    if (first == QLatin1String("image"))
        return QStringLiteral("photo.on.rectangle.angled");
    if (first == QLatin1String("video"))
        return QStringLiteral("film");
    if (first == QLatin1String("audio"))
        return QStringLiteral("waveform");
    if (first == QLatin1String("pdf"))
        return QStringLiteral("doc.richtext");
    if (first == QLatin1String("text") || first == QLatin1String("json") || first == QLatin1String("csv"))
        return QStringLiteral("doc.text");
    if (first == QLatin1String("archive"))
        return QStringLiteral("archivebox");
    return QStringLiteral("tray.and.arrow.down");
}

QString DropPart::countText(int count)
{
    return count == 1 ? QStringLiteral("1 file") : QString::number(count) + QStringLiteral(" files");
}

DropPart::Face DropPart::face(const Phase& phase, const QString& label, const QString& hint, bool multiple,
                              int handedCount)
{
    switch (phase.kind) {
    case Phase::Case::Targeted:
        return {multiple ? QStringLiteral("Drop to add them") : QStringLiteral("Drop to add it"), hint, QString()};
    case Phase::Case::Working:
        return {QStringLiteral("Working…"), handedCount >= 1 ? countText(handedCount) : QStringLiteral(" "),
                QStringLiteral("Working")};
    case Phase::Case::Done: {
        const QString text = phase.text.value_or(QString());
        return {QStringLiteral("Done"), text, QStringLiteral("Done, ") + text};
    }
    case Phase::Case::Failed:
        return {label, hint, phase.text.value_or(QString())};
    case Phase::Case::Off:
        return {label, phase.text.value_or(hint), phase.text.value_or(QStringLiteral("Off"))};
    case Phase::Case::Idle:
        break;
    }
    return {label, hint, QString()};
}

void DropPart::choose(const std::weak_ptr<DropZoneState>& state) const
{
    if (!context.onFiles || !action() || running())
        return;
    if (currentPhase(DropZoneState()).kind == Phase::Case::Off)
        return;
    // Without the host's chooser there is nothing to choose with: the renderer has no file
    // importer of its own.
    if (!context.pickFiles)
        return;
    awaitChoice(state, *this, FilePickRequest{acceptList(), multiple(), std::nullopt});
}

void DropPart::handOff(const std::weak_ptr<DropZoneState>& weak, const QList<QUrl>& urls) const
{
    const std::optional<QString> name = action();
    QList<QUrl> files;
    for (const QUrl& url : urls)
        if (url.isLocalFile())
            files.append(url);
    const std::shared_ptr<DropZoneState> state = weak.lock();
    if (!name || !context.onFiles || files.isEmpty() || !state)
        return;
    const int max = maxCount();
    FileDrop drop{*name, arguments(), files, acceptList(), max, maxMB()};
    state->doneText.reset();
    state->handedCount = int(std::min<qsizetype>(max, files.size()));
    state->handedOff = true;
    redraw(*state);
    awaitHandOff(weak, context.onFiles, std::move(drop));
}

bool DropPart::drop(const std::weak_ptr<DropZoneState>& state, const QList<QUrl>& urls) const
{
    const std::shared_ptr<DropZoneState> held = state.lock();
    if (!held || !accepting(held->targeted))
        return false;
    handOff(state, urls);
    return true;
}

void DropPart::showDone(const std::shared_ptr<DropZoneState>& state)
{
    const QString text = countText(state->handedCount);
    state->doneText = text;
    redraw(*state);
    clearLater(state, doneSeconds, text, &DropZoneState::doneText);
}

View DropPart::body() const
{
    return build([self = *this](BuildScope& scope) { return drawZone(self, scope); });
}

} // namespace merrowby
