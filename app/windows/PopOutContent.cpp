/*
 * Turns a running app into what a pop-out draws: a summary of its state, and the view of one card,
 * bare or under a header. The card is chosen first, from the app's entry in the shared CardStacks
 * or else the caller's ID, then looked up, given a context and rendered. The context's callbacks
 * carry actions, state writes and links back to the app.
 */
#include "app/windows/PopOutContent.h"

#include "app/runtime/RunningApp.h"
#include "core/cards/CardView.h"
#include "core/cards/PosterLook.h"
#include "core/shell/CardStacks.h"

#include <QPointer>

namespace merrowby {

AppFace PopOutContent::faceOf(const RunningApp& app)
{
    AppFace face;
    face.id = app.id();
    face.document = app.document();
    face.scope = app.scope();
    face.valid = app.validation().ok;
    face.hasStore = app.store().has_value();
    face.changedOutside = !app.changedOutside().isEmpty();
    face.changedFiles = !app.changedFiles().isEmpty();
    face.needsSetup = app.needsSetup();
    face.needsSignIn = !app.missingSignIns().isEmpty();
    return face;
}

namespace {

view::View cardOnly(RunningApp& app, const std::optional<QString>& cardID, CardWidth width)
{
    // A screen the app opened on top of its card is shown instead, while its card still exists.
    std::optional<QString> shown = cardID;
    JSONObject params;
    const std::optional<CardScreen> top = CardStacks::shared().top(app.id());
    // An entry that doesn't show in the current document is passed over, not closed, and the
    // caller's card is drawn.
    if (top && top->shows(app.document())) {
        shown = top->card;
        params = top->scopeRoots();
    }
    const std::optional<JSONValue> card = app.card(shown);
    // A card without a layout gets the same notice as an absent one.
    if (!card || !card->member(QStringLiteral("layout")))
        return view::text(QStringLiteral("This card can't be shown.")).foreground(view::Color::secondary()).padding(12);

    // The view's callbacks may run after the app is destroyed; the pointer is null by then and
    // they do nothing.
    const QPointer<RunningApp> weak(&app);
    // Only an opened screen can bring parameters, so the caller's own card is drawn with the app's
    // plain scope.
    const Scope scope = params.isEmpty() ? app.scope() : app.scope().with(params);
    // The style is taken from the card when it has one, else from the document; the two aren't
    // merged here.
    const CardContext::Style style = CardContext::style(card->member(QStringLiteral("style")) ? *card : app.document());
    CardContext context(
        scope, width, style.accent, style.compact, app.errors(),
        [weak](const QString& action, const JSONObject& args) {
            if (weak)
                weak->run(action, args);
        },
        [](const QString&) {},
        [weak](const QUrl& url) {
            if (weak)
                weak->open(url);
        },
        CardContext::declaredStateOnly(app.document(),
                                       [weak](const QString& key, const QStringList& path, const JSONValue& value) {
                                           if (weak)
                                               weak->setStateAt(key, path, value);
                                       }));
    context.onChange = [weak](const QString& action, const JSONObject& args) {
        if (weak)
            weak->change(action, args);
    };
    context.detectsLinks = true;
    context.appFolder = app.appFolder();
    context.poster = PosterLook::of(card->member(QStringLiteral("style")), scope, style.accent);
    std::function<void()> back;
    // Stays empty for the caller's own card; it captures the ID alone, so it needs no live app.
    if (top && top->shows(app.document()))
        back = [id = app.id()] { CardStacks::shared().close(id); };
    std::optional<JSONValue> footer, toolbar;
    if (const JSONValue* f = card->member(QStringLiteral("footer")))
        footer = *f;
    if (const JSONValue* t = card->member(QStringLiteral("toolbar")))
        toolbar = *t;
    return CardView((*card)[QStringLiteral("layout")], footer, toolbar, context, back).body();
}

} // namespace

view::View PopOutContent::cardFor(RunningApp& app, const std::optional<QString>& cardID, CardWidth width,
                                  const std::optional<PopOutHeader>& header)
{
    const view::View card = cardOnly(app, cardID, width);
    if (!header)
        return card;
    return view::vstack(view::HAlign::Leading, 12, {header->body(), card});
}

} // namespace merrowby
