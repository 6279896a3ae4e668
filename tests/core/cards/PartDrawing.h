#pragma once

// Drawing one part view with a test context and reading what came out: the texts, and the
// font, weight, colour and layout values a given text is drawn with.

#include "core/cards/CardContext.h"
#include "core/view/Inspect.h"
#include "core/view/View.h"
#include "tests/core/TestJson.h"
#include "tests/core/cards/CardTesting.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace merrowby {

namespace PartDrawing {

// A part view drawn in an inspector, with the calls its context received.
struct Drawn {
    std::shared_ptr<CardTesting::Calls> calls = std::make_shared<CardTesting::Calls>();
    view::Inspector inspector{view::empty()};
    CardContext context = CardTesting::context(calls);

    // `make` builds the view from the part object and the context.
    template <class Make>
    Drawn(const char* part, Make make, JSONObject roots = {}, const std::function<void(CardContext&)>& adjust = {},
          const view::Environment& env = {})
    {
        context = CardTesting::context(calls, CardTesting::scopeWith(std::move(roots)));
        if (adjust)
            adjust(context);
        const JSONValue value = TestJson::json(part);
        inspector.setEnvironment(env);
        inspector.update(make(value.objectValue() ? *value.objectValue() : JSONObject(), context));
    }

    QStringList texts() const { return inspector.texts(); }
};

// How one text element is drawn, with the environment folded in.
struct TextLook {
    const view::Element* element = nullptr;
    view::Font font;
    int weight = view::Weight::regular;
    view::Rgba color;
    double tracking = 0;
    bool monospacedDigits = false;
    std::optional<int> lineLimit;
    double minimumScale = 1;
    bool selectable = false;
};

inline const view::Element* findText(const view::Element& root, const QString& plain)
{
    std::vector<const view::Element*> found = view::findAll(root, [&](const view::Element& e) {
        const view::Text* t = e.as<view::Text>();
        return t && t->plain() == plain;
    });
    return found.empty() ? nullptr : found.front();
}

inline TextLook lookOf(const view::Element& root, const QString& plain)
{
    TextLook look;
    look.element = findText(root, plain);
    EXPECT_NE(look.element, nullptr) << plain.toStdString();
    if (!look.element)
        return look;
    const view::Text& t = *look.element->as<view::Text>();
    const view::Environment& env = *look.element->env;
    look.font = t.font.value_or(env.font);
    look.weight = t.weight ? *t.weight : env.fontWeight ? *env.fontWeight : look.font.weight;
    look.color = t.color.value_or(env.foreground).resolve(env);
    look.tracking = t.tracking.value_or(env.tracking);
    look.monospacedDigits = t.monospacedDigits.value_or(env.monospacedDigits) || look.font.monospacedDigits;
    look.lineLimit = env.lineLimit;
    look.minimumScale = env.minimumScaleFactor;
    look.selectable = env.textSelectable;
    return look;
}

inline view::Rgba rgba(const view::Color& color, view::ColorScheme scheme = view::ColorScheme::Light)
{
    return color.resolve(scheme);
}

// Every element under `root` whose modifier is of type M, in order.
template <class M>
std::vector<const M*> modifiers(const view::Element& root)
{
    std::vector<const M*> out;
    for (const view::Element* e : view::findAll(root, [](const view::Element& e) {
             const view::Modifier* m = e.modifier();
             return m && std::holds_alternative<M>(*m);
         }))
        out.push_back(&std::get<M>(*e->modifier()));
    return out;
}

} // namespace PartDrawing
} // namespace merrowby
