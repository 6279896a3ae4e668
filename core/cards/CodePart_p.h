#pragma once

// The part of kind "code": a text as code in a tinted box of a set number of lines that
// scrolls, coloured by language or as a unified diff, with marked ranges highlighted, env
// values hidden until revealed, and copy buttons that copy the whole text as written.
//
//   view::View v = CodePart{part, context}.body();

#include "core/cards/CardContext.h"
#include "core/json/JSONValue.h"
#include "core/view/View.h"

#include <optional>
#include <vector>

namespace merrowby {

struct CodePart {
    JSONObject part; // as written
    CardContext context;

    view::View body() const;

    // What the part's options come to for one text, read without drawing.
    struct Shape {
        QString text;        // the evaluated text, copied whole
        qsizetype total = 1; // lines of the text
        qsizetype shown = 1; // lines the box is high
        double boxHeight = 32;
        bool masked = false;
        bool copyIcon = false;
        std::optional<QString> copyAll; // the label of the button below the box
    };
    Shape shape() const;

    // The text coloured by the tokens of its language; masking hides env values as bullets.
    static std::vector<view::TextRun> highlighted(const QString& text, const std::optional<QString>& lang,
                                                  bool masking);
    // The text coloured as a unified diff, every line break a line feed; plain with `diff` off.
    static std::vector<view::TextRun> diffColoured(const QString& text, bool diff);
    // The runs with the marks' ranges highlighted, the current one stronger.
    static std::vector<view::TextRun> marked(const std::vector<view::TextRun>& runs, const JSONArray& marks,
                                             std::optional<int64_t> current);

    static constexpr double fontSize = 12;
    static constexpr double lineHeight = 16;
    static constexpr double inset = 8;
    static constexpr double cornerRadius = 10;
    static constexpr double fillOpacity = 0.05;
    static constexpr int wrapColumns = 60; // characters a wrapped line is estimated to hold
    static constexpr int wrapLines = 12;   // the tallest a wrapping box grows without `lines`
    static constexpr int maxMarks = 1000;
    static constexpr double markOpacity = 0.22;
    static constexpr double currentMarkOpacity = 0.55;
};
} // namespace merrowby
