#pragma once

// A whole shared among a few items: a bar cut into coloured stretches (smooth or as ticks) or a
// donut, with a legend of the labelled items.

#include "core/cards/Meters_p.h"
#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

namespace Breakdown {

struct Item {
    double value = 0; // never negative, always finite
    QString hue;      // one of the thirteen hue names
    std::optional<QString> label;
    int position = 0; // place in the document's list
    friend bool operator==(const Item& a, const Item& b)
    {
        return a.value == b.value && a.hue == b.hue && a.label == b.label;
    }
};

// The default hue of a place in the list: blue, green, orange ... red, every 12 places.
QString defaultHue(int index);
// An element with its "value", "hue" and "label" texts (or itself, when a text) evaluated.
JSONValue evaluated(const JSONValue& element, const Scope& scope);
// A number, or an object with "value", "hue", "label"; none for anything else.
std::optional<Item> item(const JSONValue& element, int index);
std::vector<Item> items(const JSONArray& elements);
// The stretch of each value, walking from 0; the whole is the total when positive and finite,
// else the sum.
std::vector<Meters::Span> spans(const std::vector<double>& values, std::optional<double> total);
std::vector<double> values(const std::vector<Item>& items);
// "Apps 40%", or "40%" without a label, for each item that has a span.
QStringList legendTexts(const std::vector<Item>& items, const std::vector<Meters::Span>& spans, const QLocale& locale);
// The colour of an item's hue; the accent for a hue no colour is known for.
view::Color colour(const Item& item);

} // namespace Breakdown

struct BreakdownLegend {
    std::vector<Breakdown::Item> items;
    std::vector<Meters::Span> spans;
    bool percent = false;
    QLocale locale;

    std::vector<view::View> rows() const;
};

struct BreakdownView {
    std::vector<Breakdown::Item> items;
    std::optional<double> total;
    bool segmented = false;
    double height = 20;
    std::optional<QString> label;
    bool percent = false;
    double thickness = 4;
    QLocale locale;
    double offeredWidth = 388; // the legend goes in one row when it fits this

    view::View body() const;
};

struct BreakdownRing {
    std::vector<Breakdown::Item> items;
    std::optional<double> total;
    double size = 44;
    std::optional<QString> label;
    bool percent = false;
    QLocale locale;

    static double lineWidth(double size);
    // The fraction taken off each end of every segment.
    static double gap(double size, int segments);
    std::vector<view::Mark> marks(double side) const;
    view::View body() const;
};

} // namespace merrowby
