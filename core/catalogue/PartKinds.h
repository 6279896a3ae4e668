#pragma once

// The part kinds: one row per kind, in catalogue order (the components, then the containers),
// holding everything the program knows of it. Every list of part kinds is derived from these
// rows (Catalogue::partKinds and its maps, what this build draws, the agent catalogue's
// components), and the layers above map a row's family and check to their own code with a
// switch over the enum, so a kind of an existing family is one row and a new family is a row,
// an enum value and the cases the compiler asks for.

#include "core/catalogue/OptionHint.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace merrowby {

// The card renderer's view of a kind (core/cards).
enum class PartFamily : std::uint8_t {
    None, // no view in this build: the renderer draws the not-built marker
    Row,
    Column,
    Text,
    Stat,
    Badge,
    Markdown,
    Code,
    Progress,
    Button,
    Field,
    Cell,
    List,
    Menu,
    Drop,
    Link,
    Divider,
    Spacer,
    Grid,
    Image,
    Steps,
    Map,
    Icon,
    QR,
    Section,
    Tabs,
    Tree,
    Avatar,
    Message,
    Player,
    Table,
    Chart,
    Gallery,
    Checklist,
    Calendar,
    Gauge,
    Timer,
    Heatmap,
    Canvas,
};

// The validator's own check of a kind, run after the part walk's (core/validate).
enum class PartCheck : std::uint8_t {
    None, // the walk's checks alone
    Container,
    Textual,
    Icon,
    Markdown,
    Code,
    Tree,
    QR,
    Mark,
    Image,
    Gallery,
    Avatar,
    Message,
    Player,
    Progress,
    Gauge,
    Timer,
    Heatmap,
    Calendar,
    Steps,
    Map,
    Chart,
    Table,
    Field,
    Button,
    Cell,
    Checklist,
    Link,
    Section,
    List,
    Menu,
    Tabs,
    Drop,
    Canvas,
};

struct PartKind {
    QString name; // the key that names the kind
    PartFamily family;
    PartCheck check;
    QStringList props = {}; // the kind's own option keys
    bool container = false; // lays out the parts listed under its key
    bool inWidgets = true;  // drawn in a widget; else a widget leaves it out
    // A bool under the kind's key is another kind's option ("markdown": true on a text), never
    // this kind.
    bool boolIsOption = false;
    // Its first line of text is a baseline: a row of numbered items whose children all have one
    // aligns them on it.
    bool textBaseline = false;
    // "size": "fill" makes its text fill the card, so the card it heads takes the space.
    bool sizeFills = false;
    // The agent catalogue's words: what it draws, a part that draws it, and the hints of its
    // options that read differently for it.
    const char* description = nullptr;
    const char* example = nullptr;
    std::vector<OptionHint> hints = {};

    // Whether the renderer draws it in this build.
    bool built() const { return family != PartFamily::None; }
};

namespace PartKinds {

// Every kind, in catalogue order.
const std::vector<PartKind>& all();
// The row of a kind; none for a name that is no part kind.
const PartKind* find(const QString& name);
// The names of the kinds, in table order; with `keep`, of those it keeps.
QStringList names(bool (*keep)(const PartKind& kind) = nullptr);

} // namespace PartKinds
} // namespace merrowby
