/*
 * Builds the notice as one view that owns the problem text. Each button clears that text and hands
 * the caller a report function, which writes the outcome back into the same state. The state is
 * read after the rows are made, so a reported message lands below them.
 */
#include "core/shell/SignInNotice.h"

#include "core/cards/Design.h"
#include "core/network/OAuth.h"
#include "core/text/DrawableText.h"
#include "core/view/View.h"

#include <vector>

namespace merrowby {

view::View SignInNeededView::body() const
{
    using namespace view;
    // The fields are copied into the builder instead of reaching them through `this`, so it still
    // works once the struct is gone.
    return build([missing = missing, document = document, signIn = signIn](BuildScope& scope) {
        const State<std::optional<QString>> problem = scope.state(QStringLiteral("problem"), std::optional<QString>());
        std::vector<View> rows;
        for (const QString& key : missing) {
            // The name is the document's own text: drawn on one line, control characters visible.
            const QString name = Unicode::drawable(OAuth::displayName(key, document), false);
            // The ids come from the key, not the position, so a row keeps its id when an earlier
            // sign-in leaves the list.
            rows.push_back(hstack(VAlign::Center, std::nullopt,
                                  {text(QStringLiteral("Sign in with ") + name + QStringLiteral(" to use this widget."))
                                       .font(Design::scaled(TextStyle::Callout))
                                       .foreground(Color::secondary()),
                                   spacer(),
                                   button(QStringLiteral("Sign in with ") + name,
                                          [problem, signIn, key] {
                                              // Clears the message of an earlier attempt first, so
                                              // it doesn't stand beside the one now running.
                                              problem.set(std::nullopt);
                                              if (signIn)
                                                  signIn(key,
                                                         [problem](std::optional<QString> said) { problem.set(said); });
                                          })
                                       // The label stays on one line; the sentence beside it wraps.
                                       .fixedSize(true, false)
                                       .id(QStringLiteral("sign-in-button/") + key)})
                               .id(QStringLiteral("sign-in/") + key));
        }
        // All rows share this one text, so the latest report replaces what another row's attempt
        // left. A report of none removes the line.
        if (problem.get())
            rows.push_back(text(Unicode::drawable(*problem.get(), false))
                               .font(Design::scaled(TextStyle::Caption))
                               .foreground(Color::hue(Hue::Red))
                               .id(QStringLiteral("sign-in-problem")));
        return vstack(HAlign::Leading, 8, std::move(rows));
    });
}

} // namespace merrowby
