#pragma once

// Reading a view tree the way a person sees it, for tests: the texts in order, the buttons and
// what pressing them runs, the views with an id, and the kinds drawn as "not built".
//
//   view::Inspector ins(CardView(...).body());
//   EXPECT_EQ(ins.texts(), QStringList({"Title", "3 items"}));
//   EXPECT_TRUE(ins.press("Add"));          // runs the button's closure
//   EXPECT_EQ(ins.notBuilt(), QStringList({"chart"}));
//   const view::Element* bar = ins.find("toolbar");  // the view given .id("toolbar")

#include "core/view/Resolve.h"

#include <QDateTime>
#include <QStringList>

#include <optional>
#include <vector>

namespace merrowby {

namespace view {

struct ButtonInfo {
    const Element* element = nullptr; // the button
    QString label;                    // texts of the label joined by spaces (see buttonLabel)
    QStringList symbols;              // symbols in the label, in order
    QString help;                     // the nearest tooltip around it
    bool enabled = true;
    ButtonRole role = ButtonRole::None;
};

// Texts drawn under `e`, in order (a text's runs joined; hidden views left out).
QStringList texts(const Element& e);
// Symbol names drawn under `e`, in order, inline symbols of texts included.
QStringList symbols(const Element& e);
// The kinds of the not-built views under `e`, in order.
QStringList notBuilt(const Element& e);
// The first element (depth first) with the explicit id, or null.
const Element* findId(const Element& e, const QString& id);
// Every element under `e` (itself included) for which `match` holds, in order.
std::vector<const Element*> findAll(const Element& e, const std::function<bool(const Element&)>& match);
// Every button under `e`, in order.
std::vector<ButtonInfo> buttons(const Element& e);
// A button's visible label: its texts joined by spaces; without texts its accessibility label,
// else its tooltip.
QString buttonLabel(const Element& button);

// Holds the state of one tree across presses, like a host would.
class Inspector {
public:
    explicit Inspector(View root, Environment env = {}, QDateTime now = QDateTime::currentDateTime());

    // A new tree for the same place: view-owned state of unchanged identities survives.
    void update(View root);
    void setEnvironment(Environment env);
    void setNow(QDateTime now);

    const Element& root() const { return root_; }
    std::optional<Cadence> cadence() const { return cadence_; }
    StateStore& store() { return store_; }

    QStringList texts() const { return view::texts(root_); }
    QStringList symbols() const { return view::symbols(root_); }
    QStringList notBuilt() const { return view::notBuilt(root_); }
    const Element* find(const QString& id) const { return findId(root_, id); }
    std::vector<ButtonInfo> buttons() const { return view::buttons(root_); }
    std::optional<ButtonInfo> button(const QString& label) const;

    // Presses the first enabled button whose label is `label` (see buttonLabel) and redraws;
    // with none, chooses the enabled entry of that label in a menu presented now (its
    // submenus too), as a person would: the menu closes, then the entry runs. False when there
    // is neither.
    bool press(const QString& label);
    // The entries of the drop-down menus presented now (`View::menu` with its binding true), in
    // order.
    std::vector<MenuItem> menuItems() const;
    // Their labels, dividers left out.
    QStringList menuLabels() const;
    // Chooses an action of a presented confirmation dialog by its label ("Cancel" closes it)
    // and redraws.
    bool confirm(const QString& actionLabel);
    // Titles of the confirmation dialogs presented now.
    QStringList dialogs() const;
    // Sends hover to every view with an onHover handler under the element with `id`.
    bool hover(const QString& id, bool inside);

    // Re-resolves the tree (after state was set from outside).
    void refresh();

private:
    View tree_;
    Environment env_;
    QDateTime now_;
    StateStore store_;
    Element root_;
    std::optional<Cadence> cadence_;
};

} // namespace view
} // namespace merrowby
