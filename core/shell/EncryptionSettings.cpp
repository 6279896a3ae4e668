/*
 * Runs the two settings sections for end-to-end encryption: one pairs this computer, resets
 * encryption or turns it on, the other adds a further device with a one-time code. Their work
 * reaches the outside through the functions in EncryptionServices and runs in detached coroutines.
 * These hold the section by weak pointer only and lock it again after each wait, since it can be
 * dropped meanwhile. State changes are followed by changed(), and body() draws from the current
 * fields. In the first section `working` keeps actions apart; in the second a CancelToken in
 * `adding` marks the running flow and ends it.
 */
#include "core/shell/EncryptionSettings.h"

#include "core/base/Error.h"
#include "core/cards/Design.h"
#include "core/network/RemotePicture.h"
#include "core/pictures/QRCode.h"
#include "core/shell/FormControls_p.h"
#include "core/shell/RelaySettingsKit_p.h"
#include "core/view/View.h"

#include <algorithm>

namespace merrowby {

using view::Color;
using view::TextStyle;
using view::View;
using namespace RelaySettingsKit;

QString failureText(const std::exception& error)
{
    // Error is tried first because it carries its message as a QString. Other exceptions offer
    // only what(), whose bytes are read as UTF-8.
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->message;
    return QString::fromUtf8(error.what());
}

namespace {

view::Font monospaced(TextStyle style)
{
    view::Font font = Design::scaled(style);
    font.monospaced = true;
    return font;
}

// Starts a task that nobody awaits; it runs to its end on the event loop.
void detach(QCoro::Task<void> task)
{
    (void)task;
}

} // namespace

// ---- the section ------------------------------------------------------------------------------

std::shared_ptr<EncryptionSettings> EncryptionSettings::make(EncryptionServices services)
{
    // The object has to be owned by a shared_ptr: weak_from_this() gives an empty pointer
    // otherwise, and every button press and finished action would then find no section to work on.
    return std::shared_ptr<EncryptionSettings>(new EncryptionSettings(std::move(services)));
}

void EncryptionSettings::appear()
{
    if (!m_services.reloadProfile)
        return;
    // The function is passed as a parameter, not captured. Parameters are moved into the
    // coroutine's frame, while the lambda and its captures are gone at the end of this statement,
    // with the reload still running.
    detach([](std::function<QCoro::Task<void>()> reload) -> QCoro::Task<void> {
        try {
            co_await reload();
        } catch (const std::exception&) {
            // A fresh read that fails reports nothing: the section shows what is known.
        }
    }(m_services.reloadProfile));
}

void EncryptionSettings::setCode(QString text)
{
    // The same text again reports no change, so an edit event that merely repeats the field's
    // contents causes no redraw.
    if (code == text)
        return;
    code = std::move(text);
    changed();
}

bool EncryptionSettings::canPair() const
{
    // Only spaces and tabs count as blank.
    const bool blank = std::all_of(code.begin(), code.end(), [](QChar c) { return c == u' ' || c == u'\t'; });
    // all_of is true for an empty range, so an empty field counts as blank too. Nothing else about
    // the code is checked here: "x" can be sent, and the answer decides.
    return !working && !blank;
}

// Callers check `working` themselves; nothing here stops a second action. The flag is set and
// reported before the action starts, so the buttons are already disabled while it waits.
void EncryptionSettings::run(std::function<QCoro::Task<void>()> action, std::function<void()> succeeded)
{
    working = true;
    problem.reset();
    changed();
    // All three values are parameters, so they live in the coroutine's frame for as long as it
    // runs. The weak pointer lets the section go away during the action, which still runs to its
    // end.
    detach([](std::weak_ptr<EncryptionSettings> weak, std::function<QCoro::Task<void>()> action,
              std::function<void()> succeeded) -> QCoro::Task<void> {
        std::optional<QString> failure;
        try {
            co_await action();
        } catch (const TaskCancelled&) {
            // The client went away under the action: nothing to say.
        } catch (const std::exception& error) {
            failure = failureText(error);
        }
        const std::shared_ptr<EncryptionSettings> self = weak.lock();
        if (!self)
            co_return;
        // `succeeded` runs before `working` falls and before changed(), so whatever it alters
        // shows up in the same redraw as the buttons coming back.
        if (failure)
            self->problem = failure;
        else if (succeeded)
            succeeded();
        self->working = false;
        self->changed();
    }(weak_from_this(), std::move(action), std::move(succeeded)));
}

void EncryptionSettings::pair()
{
    // Return in the text field comes here without passing the button, so its disabled state isn't
    // enough and canPair() is asked again.
    if (!canPair() || !m_services.pair)
        return;
    // Passed on as typed: the client reads spaces and capitals the way a person types them.
    const QString typed = code;
    // The typed code and the function are copied out first. The field stays editable during the
    // action, and the action may outlive the section.
    const auto pairing = m_services.pair;
    run([pairing, typed] { return pairing(typed); },
        [weak = weak_from_this()] {
            if (const auto self = weak.lock())
                self->code.clear();
        });
}

ConnectionsAlert EncryptionSettings::resetAlert()
{
    // "This computer": the sentence was written for another system's machine.
    return {QStringLiteral("Reset end-to-end encryption?"),
            QStringLiteral("Only do this if you no longer have any paired device. The site forgets everything "
                           "encrypted that's waiting for your devices (kept sends and files), this computer makes a "
                           "new key, and every other device has to pair again with a code from here."),
            {QStringLiteral("Reset"), QStringLiteral("Cancel")},
            true};
}

ConnectionsAlert EncryptionSettings::turnOnAlert()
{
    return {QStringLiteral("Turn on end-to-end encryption?"),
            QStringLiteral("This computer becomes your first encrypted device. Your other devices then need pairing "
                           "with a code from here before they can sync, and the merrowby CLI with `merrowby pair`."),
            {QStringLiteral("Turn On"), QStringLiteral("Cancel")},
            false};
}

QCoro::Task<void> EncryptionSettings::reset()
{
    // After the question `this` may no longer exist, so everything needed later is copied to
    // locals before the first wait.
    const std::weak_ptr<EncryptionSettings> weak = weak_from_this();
    const EncryptionServices services = m_services;
    // The answer is an optional index. An empty one differs from 0 just as 1 for "Cancel" does, so
    // closing the question without a choice also leaves everything alone.
    if (!services.ask || co_await services.ask(resetAlert(), CancelToken()) != 0)
        co_return;
    // `working` is tested again because another action can have started while the question was
    // open.
    if (const auto self = weak.lock(); self && !self->working)
        self->run(services.resetEncryption);
}

QCoro::Task<void> EncryptionSettings::turnOn()
{
    // Takes the same steps as reset(), with its own question and action.
    const std::weak_ptr<EncryptionSettings> weak = weak_from_this();
    const EncryptionServices services = m_services;
    if (!services.ask || co_await services.ask(turnOnAlert(), CancelToken()) != 0)
        co_return;
    if (const auto self = weak.lock(); self && !self->working)
        self->run(services.turnOnEncryption);
}

View EncryptionSettings::body() const
{
    const RelayAccount relay = m_services.account ? m_services.account() : RelayAccount();
    const std::weak_ptr<const EncryptionSettings> constWeak = weak_from_this();
    // Wraps a press for the view: it holds the section weakly, so a button left on screen neither
    // keeps it alive nor reaches a dead one. The cast is needed because body() is const while the
    // presses change state.
    const auto with = [constWeak](auto call) {
        return [constWeak, call] {
            if (const auto self = std::const_pointer_cast<EncryptionSettings>(constWeak.lock()))
                call(*self);
        };
    };
    std::vector<View> rows;
    // The order of the tests matters. A computer that is itself paired needs no code, whatever the
    // account says, so that comes first. The last case takes the rest, including an account with
    // no `e2e` value.
    if (relay.encrypted) {
        rows.push_back(labelled(QStringLiteral("This computer"),
                                QStringLiteral("Paired: sends and receives end-to-end encrypted")));
        rows.push_back(caption(QStringLiteral("Add your other devices with Add a Device… in Your devices above.")));
    } else if (relay.e2e && relay.e2e->on) {
        rows.push_back(caption(QStringLiteral(
            "Encryption is on for your account. Pair this computer with the code shown on one of your paired devices "
            "(Settings › Add a Device there, or `merrowby pair --show`). Until then it can't send to them or read what "
            "they send.")));
        view::TextInput field;
        field.text = code;
        field.placeholder = QStringLiteral("xxxx-xxxx-xxxx-xxxx-xxxx-xxxx-xxxx-xxxx");
        field.monospaced = true;
        // Doesn't go through `with`, whose functions take no argument; this one has to pass on the
        // edited text.
        field.onEdit = [constWeak](const QString& text) {
            if (const auto self = std::const_pointer_cast<EncryptionSettings>(constWeak.lock()))
                self->setCode(text);
        };
        field.onSubmit = with([](EncryptionSettings& self) { self.pair(); });
        rows.push_back(row({view::text(QStringLiteral("Pairing code")),
                            FormControls::textBox(std::move(field), QStringLiteral("Pairing code"))
                                .id(QStringLiteral("pairingCodeField")),
                            view::button(working ? QStringLiteral("Waiting…") : QStringLiteral("Pair"),
                                         with([](EncryptionSettings& self) { self.pair(); }))
                                .disabled(!canPair())
                                .id(QStringLiteral("encryption.pair"))}));
        rows.push_back(row({caption(QStringLiteral("Lost every paired device?")), view::spacer(),
                            view::button(QStringLiteral("Reset Encryption…"),
                                         with([](EncryptionSettings& self) { detach(self.reset()); }))
                                .disabled(working)
                                .id(QStringLiteral("encryption.reset"))}));
    } else {
        rows.push_back(caption(QStringLiteral(
            "Turn on end-to-end encryption so the Merrowby site passes what your apps sync between your devices "
            "without being able to read it. You'll pair each other device with a one-time code. There's no recovery "
            "key: if every paired device is lost, you reset encryption and pair again.")));
        rows.push_back(row({view::spacer(), view::button(QStringLiteral("Turn On…"),
                                                         with([](EncryptionSettings& self) { detach(self.turnOn()); }))
                                                .disabled(working)
                                                .id(QStringLiteral("encryption.turnOn"))}));
    }
    // Stands outside the three cases, so a failure stays visible even if the account's state has
    // changed and other rows are drawn.
    if (problem)
        rows.push_back(problemLine(*problem));
    return view::vstack(view::HAlign::Leading, 8, std::move(rows))
        .onAppear(with([](EncryptionSettings& self) { self.appear(); }))
        .id(QStringLiteral("encryptionSettings"));
}

// ---- adding a device -----------------------------------------------------------------------------

std::shared_ptr<AddDeviceView> AddDeviceView::make(EncryptionServices services)
{
    return std::shared_ptr<AddDeviceView>(new AddDeviceView(std::move(services)));
}

ConnectionsAlert AddDeviceView::confirmTurnOnAlert()
{
    return {QStringLiteral("Turn on end-to-end encryption?"),
            QStringLiteral("Adding a device turns on end-to-end encryption for your account, with this computer as "
                           "your first encrypted device. Each of your other devices then needs pairing with a code "
                           "from here before it can sync, and the merrowby CLI with `merrowby pair`. There's no "
                           "recovery key."),
            {QStringLiteral("Turn On and Continue"), QStringLiteral("Cancel")},
            false};
}

// The question shows the public id next to the name. It is the same id that flow() later looks for
// among the account's paired devices, whereas the name is only used in texts.
ConnectionsAlert AddDeviceView::addAlert(const E2ESync::PairRequest& request)
{
    return {QStringLiteral("Add ") + request.name + QStringLiteral(" to your encrypted devices?"),
            request.name + QStringLiteral(" (") + request.publicID
                + QStringLiteral(") used the code. It gets the key to read and send your apps' synced values. Add it "
                                 "only if you just scanned or typed the code there."),
            {QStringLiteral("Add"), QStringLiteral("Don't Add")},
            false};
}

QString AddDeviceView::addedNote(const QString& name)
{
    return name + QStringLiteral(" is added.");
}

// For a device whose request was answered but whose id didn't turn up in the profile within the
// rounds flow() allows.
QString AddDeviceView::unconfirmedNote(const QString& name)
{
    return name + QStringLiteral(" has the keys but doesn't show as paired yet. If it stays Not paired, add it again.");
}

// Clears the state itself, because a cancelled flow touches nothing more. It reports the code as
// gone for the same reason: flow() leaves that out once its token is cancelled. Called with
// nothing running, as when the row disappears, it reports no change.
void AddDeviceView::cancel()
{
    if (adding)
        adding->cancel();
    // The field is emptied before codeGone is called, so a second cancel() finds no code and
    // doesn't report it twice.
    const std::optional<E2ESync::Showing> shown = std::exchange(showing, std::nullopt);
    const bool wasAdding = adding.has_value();
    adding.reset();
    if (shown && m_services.codeGone)
        m_services.codeGone(shown->code());
    if (shown || wasAdding)
        changed();
}

QCoro::Task<void> AddDeviceView::add()
{
    if (adding)
        co_return;
    const std::weak_ptr<AddDeviceView> weak = weak_from_this();
    const EncryptionServices services = m_services;
    problem.reset();
    note.reset();
    changed();
    const RelayAccount relay = services.account ? services.account() : RelayAccount();
    // An account whose state is unknown is asked about like one with encryption off, since both
    // lack a confirmed `on`.
    if (!(relay.e2e && relay.e2e->on)) {
        if (!services.ask || co_await services.ask(confirmTurnOnAlert(), CancelToken()) != 0)
            co_return;
    }
    const std::shared_ptr<AddDeviceView> self = weak.lock();
    // `adding` is set only after the question, so two presses could both be waiting on one. The
    // first to get here starts the flow and the other stops.
    if (!self || self->adding)
        co_return;
    // Every flow gets a token of its own. The section and the flow hold copies of it, and
    // cancelling one is seen through the other.
    const CancelToken cancel;
    self->adding = cancel;
    self->changed();
    detach(flow(weak, services, cancel));
}

QCoro::Task<void> AddDeviceView::flow(std::weak_ptr<AddDeviceView> weak, EncryptionServices services,
                                      CancelToken cancel)
{
    // The flow's own state is gone (cancelled, or the row was dropped): it touches nothing more.
    const auto ended = [&] { return cancel.isCancelled() || weak.expired(); };
    // Holds the code for as long as its end still has to be reported. It is set once the code
    // exists and emptied after codeGone, so the lines after the try block know whether anything is
    // left to report.
    std::optional<QString> shownCode;
    try {
        // The account is read afresh, since it can have changed while add() was asking. Encryption
        // has to be on before a pairing code is requested.
        const RelayAccount relay = services.account();
        if (!(relay.e2e && relay.e2e->on)) {
            co_await services.turnOnEncryption();
            if (ended())
                co_return;
        }
        const E2ESync::Showing showing = co_await services.showPairingCode();
        // Every wait is followed by this test before the section is touched again: a cancel or a
        // dropped row can come during any of them.
        if (ended())
            co_return;
        shownCode = showing.code();
        if (const auto self = weak.lock()) {
            self->showing = showing;
            self->changed();
        }

        const auto sleep = services.sleep;
        // Ties the pauses between looks at the site to this flow's token, so that cancelling
        // doesn't have to sit out a pause.
        const E2ESync::Wait wait = [sleep, cancel](double seconds) { return sleep(seconds, cancel); };
        const E2ESync::PairRequest request =
            co_await E2ESync::awaitRequest(services.site(), showing, wait, services.clock);
        if (ended())
            co_return;

        // The request can come long after the button was pressed, with another window in front by
        // then, so the question is brought into view first.
        if (services.bringToFront)
            services.bringToFront();
        const std::optional<int> chosen =
            services.ask ? co_await services.ask(addAlert(request), cancel) : std::nullopt;
        if (ended())
            co_return;
        // An empty answer also counts as a refusal: the question was closed, or there is no way to
        // ask. No keys are handed over without an explicit "Add".
        if (chosen != 0) {
            // The site isn't told: the exchange expires there.
            if (const auto self = weak.lock())
                self->note = QStringLiteral("Not added.");
        } else {
            co_await services.answerPairing(showing, request);
            if (ended())
                co_return;
            if (const auto self = weak.lock()) {
                // The code leaves the screen only after the answer has gone through. If answering
                // throws, it is still set and the common ending clears it.
                self->showing.reset();
                self->note = QStringLiteral("Adding ") + request.name + QStringLiteral("…");
                self->changed();
            }
            if (services.codeGone)
                services.codeGone(*shownCode);
            shownCode.reset();
            bool paired = false;
            // Each round pauses, loads the profile again and looks for the device's id. A device
            // that turns up in the second round costs two pauses and two reloads, and the
            // remaining rounds are skipped.
            for (int round = 0; round < confirmRounds && !paired; ++round) {
                co_await services.sleep(confirmPause, cancel);
                co_await services.reloadProfile();
                if (ended())
                    co_return;
                const RelayAccount now = services.account();
                paired = now.e2e && now.e2e->pairedOthers.contains(request.publicID);
            }
            // Said to be added only once the site counts it as paired.
            if (const auto self = weak.lock())
                self->note = paired ? addedNote(request.name) : unconfirmedNote(request.name);
        }
    } catch (const TaskCancelled&) {
        // A cancelled flow says nothing.
    } catch (const std::exception& error) {
        if (!ended())
            if (const auto self = weak.lock())
                self->problem = failureText(error);
    }
    // Reached with a code after a refusal or a failure. After a cancel it is skipped, because
    // cancel() has already reported the code.
    if (shownCode && services.codeGone && !cancel.isCancelled())
        services.codeGone(*shownCode);
    // The test looks at this flow's own token. After a cancel, add() may already have stored a new
    // token in `adding`, and an old flow going on from here would wipe out the new one's state.
    if (ended())
        co_return;
    if (const auto self = weak.lock()) {
        // Clearing `adding` enables the button again. The single changed() also brings out the
        // note or problem set above.
        self->showing.reset();
        self->adding.reset();
        self->changed();
    }
}

View AddDeviceView::body() const
{
    const RelayAccount relay = m_services.account ? m_services.account() : RelayAccount();
    const std::weak_ptr<const AddDeviceView> constWeak = weak_from_this();
    const auto with = [constWeak](auto call) {
        return [constWeak, call] {
            if (const auto self = std::const_pointer_cast<AddDeviceView>(constWeak.lock()))
                call(*self);
        };
    };
    std::vector<View> rows;
    // Hidden while the profile is unknown, and while this computer must be paired first.
    if (relay.e2e && (relay.encrypted || !relay.e2e->on)) {
        // The row has two shapes. `showing` is set only between the code's arrival and the answer;
        // before and after that `adding` may still be set, and the ordinary row then shows its
        // button disabled with the current note.
        if (showing) {
            rows.push_back(PairingCodeView{*showing, m_services.copyCode}.body());
            rows.push_back(row({caption(QStringLiteral("Waiting for the new device…")), view::spacer(),
                                view::button(QStringLiteral("Cancel"), with([](AddDeviceView& self) { self.cancel(); }))
                                    .id(QStringLiteral("addDevice.cancel"))}));
        } else {
            // "Computer": the sentence named another system's machine.
            rows.push_back(row(
                {caption(note.value_or(QStringLiteral(
                     "Pair a new iPhone, computer or the merrowby CLI with a one-time code from here."))),
                 view::spacer(),
                 view::button(QStringLiteral("Add a Device…"), with([](AddDeviceView& self) { detach(self.add()); }))
                     .disabled(adding.has_value())
                     .id(QStringLiteral("addDevice.add"))}));
        }
    }
    if (problem)
        rows.push_back(problemLine(*problem));
    // Leaving the settings page ends the flow, so no code stays valid on this side with nobody
    // looking at it.
    return view::vstack(view::HAlign::Leading, 8, std::move(rows))
        .onDisappear(with([](AddDeviceView& self) { self.cancel(); }))
        .id(QStringLiteral("addDevice"));
}

View PairingCodeView::body() const
{
    // The same code feeds the text, the Copy button and the command line. If no QR picture can be
    // made, the row simply starts with the text, which is enough to pair.
    const QString code = showing.code();
    std::vector<View> parts;
    // The picture is made here each time rather than kept in the shared picture cache: the code
    // is a secret, and nothing keeps it once the row is gone.
    if (const std::optional<QImage> bitmap = qrCodeImage(showing.qr(), 1)) {
        view::Image image;
        image.picture = std::make_shared<const RemoteImages::Picture>(*bitmap);
        image.resizable = true;
        // The small bitmap is enlarged to `qrSide`. Smoothing would blur the edges between its
        // dark and light squares and make it harder to scan.
        image.smooth = false;
        parts.push_back(view::image(std::move(image))
                            .frame(view::Frame{.width = qrSide, .height = qrSide})
                            .accessibilityLabel(QStringLiteral("Pairing QR code"))
                            .id(QStringLiteral("pairingQR")));
    }
    // Copies the function and the code instead of capturing `this`: AddDeviceView::body() creates
    // this view as a temporary, which is gone long before anyone presses Copy.
    const auto copyCode = [copy = copy, code] {
        if (copy)
            copy(code);
    };
    // The code stays on one line and may shrink to 0.7 of its size to fit, so a narrow window
    // doesn't break it in the middle while someone is typing it over.
    parts.push_back(view::vstack(
        view::HAlign::Leading, 6,
        {caption(QStringLiteral("On an iPhone, scan this in Merrowby › Settings › End-to-end encryption. Anywhere "
                                "else, enter the code. It works once, for 10 minutes.")),
         row({view::text(code)
                  .font(monospaced(TextStyle::Body))
                  .lineLimit(1)
                  .minimumScaleFactor(0.7)
                  .textSelection(true)
                  .id(QStringLiteral("pairingCode")),
              view::button(QStringLiteral("Copy"), copyCode)
                  .controlSize(view::ControlSize::Small)
                  .fixedSize()
                  .id(QStringLiteral("pairingCode.copy"))}),
         view::text(QStringLiteral("On the CLI: merrowby pair ") + code)
             .font(monospaced(TextStyle::Caption))
             .foreground(Color::secondary())
             .textSelection(true)}));
    return view::hstack(view::VAlign::Center, 16, std::move(parts));
}

} // namespace merrowby
