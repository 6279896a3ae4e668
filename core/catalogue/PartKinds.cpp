/*
 * Holds the fixed table of the part kinds a document can use, and answers lookups over it. The
 * table is built once, on the first call of all(), and is never changed afterwards. find() keeps
 * an index of pointers into it, and names() walks it in order, so both depend on the rows staying
 * where they are. A kind is added or changed by editing its row alone; the index and the name
 * lists follow from it.
 */
#include "core/catalogue/PartKinds.h"

#include <QHash>

namespace merrowby {

namespace PartKinds {

// Returns the one shared table, built on the first call; the language makes that first call safe
// to race from several threads. Callers may keep references and pointers to the rows while the
// program runs, since the vector is const and never reallocates. The rows use designated
// initializers, so a row must name its fields in the order the struct declares them, and a field
// it leaves out takes its default. That is why flags such as container or inWidgets appear only
// where a kind departs from the usual.
const std::vector<PartKind>& all()
{
    // In catalogue order, which decides the kind a part carrying several kind keys is drawn as:
    // the components, then the containers.
    static const std::vector<PartKind> rows{
        {.name = "text",
         .family = PartFamily::Text,
         .check = PartCheck::Textual,
         .props = {"size", "tone", "emphasis", "lines", "mono", "markdown"},
         .textBaseline = true,
         .sizeFills = true,
         .description =
             "A run of text, plain or Markdown; the most common part. Templates mix words and bindings in braces.",
         .example = R"J({ "text": "Ends {$ends_at | until}", "size": "l", "tone": "accent" })J",
         .hints = {{"size", "one of {bigSizes}: xxl and fill give a display look for big numbers"},
                   {"emphasis", "one of {emphases}"}}},
        {.name = "stat",
         .family = PartFamily::Stat,
         .check = PartCheck::Textual,
         .props = {"label", "size", "tone", "hue"},
         .sizeFills = true,
         .description = "One prominent value (a count, a price, a temperature) with a small label under it; digits "
                        "roll when the value changes and shrink instead of wrapping.",
         .example = R"J({ "stat": "$mrr | currency:'EUR'", "label": "MRR", "tone": "good" })J",
         .hints = {{"size", "one of {bigSizes}"}}},
        {.name = "badge",
         .family = PartFamily::Badge,
         .check = PartCheck::Textual,
         .props = {"tone", "hue", "busy", "style", "size"},
         .textBaseline = true,
         .description = "A short status word in a tinted capsule, with a spinner while busy is true.",
         .example =
             R"J({ "badge": "$status", "tone": "$status | map:{ up: 'good', down: 'bad' }", "busy": "$running.check" })J",
         .hints = {{"busy", "true (or a binding) to show a spinner"}, {"style", "one of {badgeStyles}"}}},
        {.name = "image",
         .family = PartFamily::None,
         .check = PartCheck::Image,
         .props = {"height", "fit", "width", "shape", "alt", "on_select", "preview"},
         .description = "One picture: an asset (assets/…), a capture, a kept or received file, or an https address "
                        "(declare net:<host>). A click runs on_select or, with preview, opens it larger.",
         .example = R"J({ "image": "assets/logo.png", "height": "m", "fit": "fit", "alt": "Logo" })J",
         .hints = {{"fit", "one of {imageFits}"},
                   {"width", "one of {sizes}"},
                   {"alt", "a description for accessibility"}}},
        {.name = "gallery",
         .family = PartFamily::None,
         .check = PartCheck::Gallery,
         .props = {"limit", "height", "on_select", "thumb", "preview", "selected"},
         .description = "A grid of thumbnails from a list: kept photos, captures, dropped files. thumb picks the "
                        "picture out of each item; a click runs on_select with $item.",
         .example =
             R"J({ "gallery": "$shots", "thumb": "$item.path", "limit": 12, "on_select": "show", "selected": "$current" })J",
         .hints = {{"thumb", "the picture of each item, e.g. \"$item.path\""},
                   {"height", "the thumbnail size: one of {sizes}"}}},
        {.name = "avatar",
         .family = PartFamily::None,
         .check = PartCheck::Avatar,
         .props = {"name", "size", "hue", "status"},
         .description = "A person or thing as a small circle: a picture, else initials on a disc whose colour is "
                        "stable for the name, with an optional status dot.",
         .example = R"J({ "avatar": "$item.photo", "name": "$item.name", "size": "s", "status": "good" })J",
         .hints = {{"name", "the name whose initials show when there is no picture"},
                   {"status", "a status dot: one of {tones}"}}},
        {.name = "message",
         .family = PartFamily::None,
         .check = PartCheck::Message,
         .props = {"from", "name", "avatar", "media", "time", "status", "tone", "markdown", "style", "title", "lines",
                   "hue", "on", "args"},
         .description = "One chat bubble (from me, them or system) or, with style note, a note card with a title; text "
                        "may be Markdown. on runs an action when a note is clicked.",
         .example =
             R"J({ "message": "$item.text", "from": "$item.from", "name": "$item.name", "time": "$item.at | ago" })J",
         .hints = {{"from", "one of {messageSenders}"},
                   {"style", "one of {messageStyles}"},
                   {"avatar", "a picture for the sender"},
                   {"media", "a picture shown in the bubble"},
                   {"status", "a small status after the time, e.g. sent"},
                   {"title", "the title of a note"},
                   {"hue", "the tint of a note: one of {hues}"}}},
        {.name = "icon",
         .family = PartFamily::None,
         .check = PartCheck::Icon,
         .props = {"size", "tone", "hue", "app"},
         .description =
             "One glyph: a system symbol name, a single emoji, or with app true the icon of an installed application.",
         .example = R"J({ "icon": "bolt.fill", "size": "l", "tone": "warn" })J",
         .hints = {{"app", "true: the value is an application id and its icon is drawn"}}},
        {.name = "progress",
         .family = PartFamily::Progress,
         .check = PartCheck::Progress,
         .props = {"label", "tone", "style", "size", "scale", "max", "from", "percent", "split"},
         .description =
             "How far something has got: a fraction 0 to 1 (bar, ring or ticks), a list of shares (a breakdown of { "
             "value, hue, label }), or a time span from `from` to the value that fills by itself every second.",
         .example = R"J({ "progress": "$done | share:'done'", "label": "Done", "percent": true, "style": "bar" })J",
         .hints = {{"style", "one of {progressStyles}"},
                   {"max", "the whole of a breakdown list"},
                   {"from", "the start time of a time span; the value is then its end"},
                   {"percent", "true to show the percentage"},
                   {"split", "2 to 50: cut the bar or ring into equal pieces"}}},
        {.name = "gauge",
         .family = PartFamily::None,
         .check = PartCheck::Gauge,
         .props = {"min", "max", "label", "tone", "size", "style", "scale", "unit", "band"},
         .description = "Where one number sits between min and max: a half-circle arc, a dial of ticks, or a dot on a "
                        "line with coloured bands.",
         .example =
             R"J({ "gauge": "$usage.cpu", "min": 0, "max": 1, "label": "CPU", "style": "arc", "scale": ["green", "yellow", "red"] })J",
         .hints = {{"style", "one of {gaugeStyles}"},
                   {"band",
                    "for style line: stretches to mark, e.g. [{ \"from\": 0, \"to\": 0.5, \"hue\": \"green\" }]"}}},
        {.name = "timer",
         .family = PartFamily::None,
         .check = PartCheck::Timer,
         .props = {"mode", "format", "on_end", "tone", "size"},
         .sizeFills = true,
         .description =
             "Live digits counting down to a time (mode until) or up from one (since), redrawn every second without a "
             "source; on_end runs an action when a countdown ends. Keep the end time in state instead of polling.",
         .example =
             R"J({ "timer": "$ends_at", "mode": "until", "format": "clock", "on_end": "finished", "size": "xxl" })J",
         .hints = {{"mode", "one of {timerModes}"},
                   {"format", "one of {timerFormats}"},
                   {"on_end", "the action run when a countdown reaches zero"},
                   {"size", "one of {bigSizes}"}}},
        {.name = "heatmap",
         .family = PartFamily::None,
         .check = PartCheck::Heatmap,
         .props = {"days", "max", "hue", "start", "on_select"},
         .description = "Daily values as a grid of squares, one column per week, shaded by size: a list of dates (each "
                        "counts one) or of { date, value }.",
         .example = R"J({ "heatmap": "$runs", "days": 91, "hue": "green", "start": "monday" })J",
         .hints = {{"start", "the first weekday: one of {weekStarts}"},
                   {"max", "the value that gets the strongest shade"}}},
        {.name = "calendar",
         .family = PartFamily::None,
         .check = PartCheck::Calendar,
         .props = {"view", "views", "date", "days", "hours", "work_week", "limit", "marks", "hue", "on_select", "quick",
                   "select_label", "on_day"},
         .description = "A list of events ({ title, start, end, all_day, hue, … }) in a month grid, agenda, day, week "
                        "or year view, with paging and Today.",
         .example = R"J({ "calendar": "$events", "view": "agenda", "days": 7, "on_select": "open_event" })J",
         .hints = {{"view", "one of {calendarViews}"},
                   {"views", "the views the user may switch between, from {calendarViews}"},
                   {"date", "the day shown first"},
                   {"hours", "the hours of a day or week view, e.g. [8, 18]"},
                   {"work_week", "true: a week view shows Monday to Friday"},
                   {"marks", "how a month grid marks days with events: one of {calendarMarks}"},
                   {"quick", "true: a click shows the event's details in a popover"},
                   {"select_label", "the label of the popover's button that runs on_select"},
                   {"on_day", "the action run with a clicked day"}}},
        {.name = "steps",
         .family = PartFamily::None,
         .check = PartCheck::Steps,
         .props = {"label", "state", "note", "direction", "on_select"},
         .description = "A sequence of stages (a pipeline, a delivery) with a state mark per stage joined by lines; "
                        "label, state and note read each item.",
         .example = R"J({ "steps": "$stages", "label": "$item.name", "state": "$item.state", "note": "$item.took" })J",
         .hints = {{"state", "each stage's state: one of {stepStates}"}, {"direction", "one of {stepDirections}"}}},
        {.name = "map",
         .family = PartFamily::None,
         .check = PartCheck::Map,
         .props = {"height", "center", "radius", "route", "on_select"},
         .description = "Places on a map: items with lat and lng (and label, symbol, hue), an optional route, framed "
                        "to fit or to center and radius.",
         .example = R"J({ "map": "$places", "height": "l", "on_select": "pick_place" })J",
         .hints = {{"center", "an object with lat and lng"},
                   {"radius", "metres around center"},
                   {"route", "a list of { lat, lng } drawn as a line"}}},
        {.name = "code",
         .family = PartFamily::None,
         .check = PartCheck::Code,
         .props = {"lang", "diff", "lines", "copy", "wrap", "marks", "mark", "mask"},
         .description = "A text as code: fixed width, coloured by language, or a unified diff; marks highlights "
                        "ranges, mask hides .env values until revealed, copy adds a copy button.",
         .example = R"J({ "code": "$config", "lang": "json", "lines": 12, "copy": true })J",
         .hints = {{"lang", "a language for colouring, e.g. json, yaml, swift, sh, diff"},
                   {"diff", "true: the text is a unified diff"},
                   {"copy", "true to show a copy button"},
                   {"wrap", "true to wrap long lines"},
                   {"marks", "ranges to highlight, e.g. \"$text | matches:$pattern\""},
                   {"mark", "the index of the current mark"},
                   {"mask", "true: values of KEY=value lines stay hidden until revealed"}}},
        {.name = "tree",
         .family = PartFamily::None,
         .check = PartCheck::Tree,
         .props = {"open", "limit", "empty"},
         .description = "One JSON value as an expandable outline, one line per member or element.",
         .example = R"J({ "tree": "$response", "open": 1, "empty": "No data yet" })J",
         .hints = {{"open", "how many levels start open"}}},
        {.name = "markdown",
         .family = PartFamily::Markdown,
         .check = PartCheck::Markdown,
         .props = {"lines", "empty"},
         .boolIsOption = true,
         .description = "A whole Markdown document: headings, lists, tick boxes, quotes, code, tables.",
         .example = R"J({ "markdown": "$notes", "lines": 20, "empty": "Nothing written yet" })J"},
        {.name = "qr",
         .family = PartFamily::None,
         .check = PartCheck::QR,
         .props = {"size", "label"},
         .description = "A text drawn as a QR code with an optional caption.",
         .example = R"J({ "qr": "$share_url", "size": "m", "label": "Scan to open" })J"},
        {.name = "section",
         .family = PartFamily::None,
         .check = PartCheck::Section,
         .props = {"children", "collapsible", "collapsed", "trailing"},
         .description = "A titled group of children with an optional part at the title's end; collapsible makes the "
                        "title a disclosure button.",
         .example = R"J({ "section": "Details", "collapsible": true, "children": [{ "text": "$details" }] })J",
         .hints = {{"collapsible", "true to let the user fold it"}, {"collapsed", "true to start folded"}}},
        {.name = "menu",
         .family = PartFamily::Menu,
         .check = PartCheck::Menu,
         .props = {"items", "item", "icon", "disabled", "on", "args", "icon_only", "layout"},
         .inWidgets = false,
         .description =
             "A button that opens a menu of entries, each running an action; with on of its own it is a split button. "
             "items is a list of { label, on, args, icon, confirm } or a binding with one item template.",
         .example =
             R"J({ "menu": "More", "icon": "ellipsis.circle", "icon_only": true, "items": [{ "label": "Refresh", "on": "refresh" }, { "label": "Clear", "on": "clear", "confirm": "Clear everything?" }] })J",
         .hints = {{"items", "a list of entries { label, on, args, icon, confirm, style }"},
                   {"item", "one entry template repeated over a bound items list"}}},
        {.name = "list",
         .family = PartFamily::List,
         .check = PartCheck::List,
         .props = {"item", "limit", "empty", "scroll", "height", "group", "style", "swipe", "refresh", "keys",
                   "on_pick", "select"},
         .description = "One row per item of a list, each drawn from the item template with $item and $index; limit, "
                        "empty text, group headers, scroll, swipe and context-menu actions, keyboard picking.",
         .example =
             R"J({ "list": "$tasks", "item": { "cell": "$item.title", "check": "$item.done", "on_check": "toggle", "args": { "id": "$item.id" } }, "empty": "Nothing to do", "limit": 50 })J",
         .hints =
             {{"scroll", "end: show the last items and keep the bottom in view"},
              {"group", "a group header for each item, e.g. \"$item.day\""},
              {"style", "one of {listStyles}"},
              {"swipe",
               "row actions: { \"leading\": [...], \"trailing\": [...] } of { label, icon, hue, on, args, style }"},
              {"refresh", "a source name: pulling the list refreshes it"},
              {"keys", "true: arrow keys move a highlight and Return picks"},
              {"on_pick", "the action run with the picked $item"},
              {"select", "a state key that keeps the selected items"}}},
        {.name = "table",
         .family = PartFamily::None,
         .check = PartCheck::Table,
         .props = {"columns", "limit", "empty"},
         .description = "A list as a read-only grid of text: a header row and one row per item, one cell per column ({ "
                        "label, value }).",
         .example =
             R"J({ "table": "$rows", "columns": [{ "label": "Name", "value": "$item.name" }, { "label": "Size", "value": "$item.size | bytes" }], "limit": 20 })J",
         .hints = {{"columns", "a list of { label, value }; value is evaluated per item"}}},
        {.name = "chart",
         .family = PartFamily::None,
         .check = PartCheck::Chart,
         .props = {"kind", "height", "hue", "tone"},
         .description = "A list of numbers (or { value, label }) as a bar chart, a line chart or a small sparkline.",
         .example = R"J({ "chart": "$history | pluck:'ms'", "kind": "spark", "height": "s", "hue": "blue" })J",
         .hints = {{"kind", "one of {chartKinds}"}}},
        {.name = "player",
         .family = PartFamily::None,
         .check = PartCheck::Player,
         .props = {"height", "shape"},
         .description = "A recorded clip with player controls, or with the value camera the live camera picture (shape "
                        "circle for a camera bubble; nothing is recorded).",
         .example = R"J({ "player": "$last_recording.path", "height": "m" })J"},
        {.name = "button",
         .family = PartFamily::Button,
         .check = PartCheck::Button,
         .props = {"on", "args", "style", "size", "confirm", "disabled", "submit", "keys", "show_keys", "icon",
                   "icon_only", "layout", "popover"},
         .textBaseline = true,
         .description =
             "Runs one of the app's actions with args; confirm asks first; style by role; keys adds a keyboard "
             "shortcut; popover opens a small part instead of running; submit answers a show_ui panel.",
         .example =
             R"J({ "button": "Start", "on": "start", "args": { "minutes": 25 }, "style": "primary", "icon": "play.fill" })J",
         .hints = {{"style", "one of {buttonStyles}"},
                   {"size", "one of {buttonSizes}"},
                   {"submit", "in show_ui: the id that comes back as 'button'"},
                   {"show_keys", "true to show the shortcut on the button"},
                   {"popover", "a list of 1 to 12 parts shown in a popover instead of running an action"}}},
        {.name = "field",
         .family = PartFamily::Field,
         .check = PartCheck::Field,
         .props = {"type", "bind", "value", "on_change", "disabled", "options", "placeholder", "on_submit", "min",
                   "max", "step", "time", "style", "live", "format", "unit", "mono"},
         .inWidgets = false,
         .description = "One native input: text, search, textarea, number, stepper, toggle, slider, select, segmented, "
                        "date, time or color. bind keeps the value in a state key; value with on_change reports it to "
                        "an action ($args.value, $args.previous).",
         .example =
             R"J({ "field": "Minutes", "type": "stepper", "bind": "$minutes", "min": 1, "max": 120, "step": 5 })J",
         .hints = {{"type", "one of {fieldTypes}"},
                   {"options", "for select and segmented: a list of texts or { label, value, icon }"},
                   {"placeholder", "the hint shown in an empty field"},
                   {"on_submit", "the action run when Return is pressed"},
                   {"step", "the step of a stepper or slider"},
                   {"time", "true: a date field also picks a time of day"},
                   {"style", "toggle: switch, checkbox or check; date: compact or graphical"},
                   {"live", "true: a slider reports while dragging"}}},
        {.name = "checklist",
         .family = PartFamily::None,
         .check = PartCheck::Checklist,
         .props = {"label", "bind", "value", "note", "default_checked"},
         .inWidgets = false,
         .description =
             "A column of check boxes, one per item; bind keeps the values of the ticked items in one list state key.",
         .example = R"J({ "checklist": "$devices", "label": "$item.name", "value": "$item.id", "bind": "$picked" })J",
         .hints = {{"label", "each item's text"},
                   {"value", "each item's value kept in the bound list"},
                   {"note", "each item's small second line"},
                   {"default_checked", "true: items start ticked"}}},
        {.name = "link",
         .family = PartFamily::Link,
         .check = PartCheck::Link,
         .props = {"url"},
         .description = "A text that opens an address (https, http or mailto); needs open:url.",
         .example = R"J({ "link": "Open dashboard", "url": "https://example.com/status" })J",
         .hints = {{"url", "the address to open"}}},
        {.name = "divider",
         .family = PartFamily::Divider,
         .check = PartCheck::Mark,
         .description = "A thin line between parts.",
         .example = R"J({ "divider": true })J"},
        {.name = "spacer",
         .family = PartFamily::Spacer,
         .check = PartCheck::Mark,
         .textBaseline = true,
         .description = "Flexible empty space that pushes the parts around it apart.",
         .example = R"J({ "spacer": true })J"},
        {.name = "cell",
         .family = PartFamily::Cell,
         .check = PartCheck::Cell,
         .props = {"subtitle", "leading", "trailing", "status", "count", "accessory", "selected", "on", "args",
                   "confirm", "check", "on_check", "check_hue", "check_style"},
         .description =
             "The standard row: a title with subtitle, a leading icon, a trailing text or part, a status dot, a count "
             "pill, an accessory mark, a check mark for to-dos (check, on_check), and a click that runs on.",
         .example =
             R"J({ "cell": "$item.name", "subtitle": "$item.url", "leading": "globe", "status": "$item.ok | map:{ true: 'good', false: 'bad' }", "accessory": "chevron", "on": "open", "args": { "id": "$item.id" } })J",
         .hints = {{"subtitle", "a second line"},
                   {"leading", "a symbol name or a part at the front"},
                   {"count", "a number in a pill"},
                   {"accessory", "one of {cellAccessories}"},
                   {"check", "shows a check mark; its truth is the ticked state"},
                   {"on_check", "the action run with $args.value (the new ticked state) and args"},
                   {"check_hue", "the colour of the check mark: one of {hues}"},
                   {"check_style", "one of {checkStyles}"}}},
        {.name = "drop",
         .family = PartFamily::Drop,
         .check = PartCheck::Drop,
         .props = {"on", "args", "accept", "multiple", "max", "max_mb", "hint", "icon", "size", "disabled"},
         .inWidgets = false,
         .description = "A zone that takes files: dropped or chosen files go to the action named by on as $args.files "
                        "(path, name, base, ext, kind, type, size, modified).",
         .example =
             R"J({ "drop": "Drop images to convert", "on": "convert", "accept": ["image"], "multiple": true, "max_mb": 20 })J",
         .hints = {{"hint", "a second line under the zone's text"}, {"size", "the zone's size: one of {sizes}"}}},
        {.name = "tabs",
         .family = PartFamily::None,
         .check = PartCheck::Tabs,
         .props = {"style"},
         .description = "Two to six views of the same data in one card: tabs are { label, icon, count, children, when "
                        "}; style segmented or underline.",
         .example =
             R"J({ "tabs": [{ "label": "Open", "count": "$open | count", "children": [{ "list": "$open", "item": { "cell": "$item.title" } }] }, { "label": "Done", "children": [{ "list": "$done", "item": { "cell": "$item.title" } }] }] })J",
         .hints = {{"style", "one of {tabStyles}"}}},
        {.name = "canvas",
         .family = PartFamily::None,
         .check = PartCheck::Canvas,
         .props = {"bind", "height", "background", "tools", "tones", "on_change", "readonly"},
         .inWidgets = false,
         .description = "A drawing surface (pen, highlighter, lines, arrows, shapes, boxes that hide) over paper or a "
                        "picture; the drawing is kept in the bound state key and on_change runs after each save.",
         .example = R"J({ "canvas": "sketch", "bind": "$sketch", "height": "l", "background": "grid" })J",
         .hints = {{"background", "paper (blank, grid, lines, dots) or a picture path"},
                   {"tools", "the tools offered"},
                   {"tones", "the colours offered"},
                   {"readonly", "true: show the drawing without tools"}}},
        {.name = "row",
         .family = PartFamily::Row,
         .check = PartCheck::Container,
         .props = {"gap", "align", "justify", "wrap", "overlap", "limit"},
         .container = true,
         .description = "Lays its children side by side; wrap flows them onto several lines (chips), overlap stacks "
                        "them like avatars with a +N bubble after limit.",
         .example =
             R"J({ "row": [{ "icon": "cloud.sun" }, { "text": "$weather.summary" }, { "spacer": true }, { "badge": "$weather.temp" }], "gap": "s", "align": "center" })J",
         .hints = {{"gap", "one of {gaps}"},
                   {"align", "one of {aligns}"},
                   {"justify", "one of {justifies}"},
                   {"wrap", "true to flow children onto several lines"},
                   {"overlap", "true to overlap children like a stack of avatars"},
                   {"limit", "with overlap: how many show before a +N bubble"}}},
        {.name = "column",
         .family = PartFamily::Column,
         .check = PartCheck::Container,
         .props = {"gap", "align", "justify", "style", "hue", "text_color"},
         .container = true,
         .textBaseline = true,
         .description = "Stacks its children; style inset makes a rounded settings-like group of rows, style tile a "
                        "coloured tile (hue).",
         .example =
             R"J({ "column": [{ "cell": "Wi-Fi", "trailing": "$wifi.network" }, { "cell": "Battery", "trailing": "$power.battery" }], "style": "inset" })J",
         .hints = {{"gap", "one of {gaps}"},
                   {"align", "one of {aligns}"},
                   {"justify", "one of {justifies}"},
                   {"style", "one of {columnStyles}"},
                   {"hue", "the fill of a tile: one of {fillHues}"},
                   {"text_color", "the text colour on a tile: one of {fillTexts}"}}},
        {.name = "grid",
         .family = PartFamily::None,
         .check = PartCheck::Container,
         .props = {"gap", "align", "justify", "columns"},
         .container = true,
         .description = "Equal columns for keypads, presets and tiles of figures; a child may span several columns.",
         .example =
             R"J({ "grid": [{ "button": "1", "on": "digit", "args": { "d": 1 } }, { "button": "2", "on": "digit", "args": { "d": 2 } }, { "button": "3", "on": "digit", "args": { "d": 3 } }], "columns": 3, "gap": "s" })J",
         .hints = {{"gap", "one of {gaps}"},
                   {"align", "one of {aligns}"},
                   {"justify", "one of {justifies}"},
                   {"columns", "a number of columns, or a minimum column width"}}},
    };
    // Rules the rows above keep. Names are unique. A hint's option is also listed in that row's
    // props. An example is one JSON object that carries the kind's own key. The kinds with
    // sizeFills, which are text, stat and timer, are also the ones whose size hint names
    // {bigSizes}, so the flag and the hint change together. In hints a word list is written tight,
    // as {tones}, while a literal object has a space after the brace, as { lat, lng }. The
    // descriptions of image and calendar contain a character outside ASCII.
    return rows;
}

// Looks a kind up by its exact, case-sensitive name: "text" gives its row, while "Text" and an
// empty name give null, so the result has to be checked before use. The pointer belongs to the
// table and must not be deleted. A hit says only that a kind of that name exists, not that a key
// in a part is used as one: "icon" is a kind but also an option of menu, button and drop, and
// "markdown" is a kind but also an option of text and message.
const PartKind* find(const QString& name)
{
    // The lambda is called on the spot, which lets the index be filled in a loop and still be
    // const. It runs on the first lookup only; later calls go straight to the hash. Because it
    // calls all(), the table is complete before the index exists, whichever of the functions here
    // a program happens to call first. all() must never call find() in turn: the two
    // initializations would then wait on each other.
    static const QHash<QString, const PartKind*> byName = [] {
        // The values are pointers, not copies, so a row found here is the same object that a walk
        // over all() meets, and two lookups of one kind can be compared by address.
        QHash<QString, const PartKind*> rows;
        // The loop variable has to stay a reference. With a copy, the address stored below would
        // be that of a local that is gone after each turn. Inserting a name a second time replaces
        // the earlier pointer, so if two rows shared a name, find() would know only the later one
        // while names() would list the name twice.
        for (const PartKind& kind : all())
            rows.insert(kind.name, &kind);
        // Handing the hash out of the lambda does not disturb the pointers in it, because they
        // point into the table of all() and not into the hash itself.
        return rows;
    }();
    // A miss is an ordinary answer, not an error: value() hands back the null given as its default
    // and adds nothing to the index, so unknown names from a document can be tried freely without
    // making it grow.
    return byName.value(name, nullptr);
}

// Collects the names of the kinds that keep accepts, in table order. A null keep accepts
// everything. The parameter is a plain function pointer, so a free function or a lambda without
// captures fits, but one that captures does not; a condition has to rest on the row alone. For
// example, a keep that returns kind.container gives row, column and grid, and one that returns
// !kind.inWidgets gives menu, field, checklist, drop and canvas.
QStringList names(bool (*keep)(const PartKind& kind))
{
    // Built anew on each call and returned by value, so a caller may sort or extend its list
    // without touching the table. A caller that needs the names often should hold on to the
    // result.
    QStringList kinds;
    // The order of the table is kept on purpose in the result: the components come first and the
    // containers last, as in the catalogue. The null test stands before the call, so keep is never
    // called through a null pointer; otherwise it is called exactly once for each row.
    for (const PartKind& kind : all())
        if (!keep || keep(kind))
            kinds << kind.name;
    // The list is empty when keep turns down every row, which is a valid answer and not a sign of
    // failure.
    return kinds;
}

} // namespace PartKinds
} // namespace merrowby
