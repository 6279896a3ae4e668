// The guide's text. Its front matter, headings and the rules it states are fixed; keep every
// number here in step with the code that enforces it.

#include "core/agent/AgentGuide.h"

namespace merrowby {

namespace AgentGuide {

namespace {

// The text must start right after the opening bracket. With a line break there it would no longer
// begin with "---", and body() would return the whole text, front matter included. The first line
// after that holding only "---" ends the front matter, so none may stand earlier. Inside the raw
// literal, quotes and backslashes are plain characters and need no escape; only a closing bracket
// followed by GUIDE and a quote ends it, so that sequence can't appear in the guide. The line
// break before the end belongs to the text, and body() trims it.
const char guide[] = R"GUIDE(---
name: build-merrowby-app
description: Build or change a Merrowby app (tray app, widget, monitor, small tool, desktop action) with the merrowby MCP tools so that it fits every surface (menu, tray and Dock status, pop-out, Dashboard, iPhone and its widget, the desktop's actions) and works across the user's devices where it can.
---

# Building a Merrowby app

A Merrowby app is one JSON document. The program draws it natively on the computer and on the iPhone, runs its sources and actions, and keeps its state. You never write native code for it: no native-code project, no Electron or Qt project, no shell script left running in a terminal, when an app can do the job. You write the document with the merrowby MCP tools, check it with `validate_app`, install it with `create_app`, and change it later with `update_app`.

Documents name the computer Merrowby runs on `macos` and the phone `ios`; this guide says the computer and the iPhone for them, and the program's tools and messages say this computer or the desktop (`"summary": "Desktop + iPhone"`). Here that computer is the user's Linux desktop: documents keep `"platforms": ["macos"]` and run on it unchanged, and in key combinations `mod` is Ctrl, `ctrl` is Super and `opt` is Alt.

Two promises every app keeps:

- **It looks right on every surface.** The same document shows in the program's menu, as a status in the tray and the Dock panel, in a pop-out window, on the Dashboard, on the iPhone and its widget, and as actions the desktop and scripts can run. Give each surface a deliberate answer (next section) instead of letting one card stretch over all of them.
- **It works on the user's other devices where it can, and says so honestly where it can't.** The same document runs on each device; synced state keys and sends carry values between the copies. Some steps run only on the computer (command-line tools, scripts, screenshots): route that work through the computer, or say plainly that the app is desktop only.

A minimal document:

```json
{
  "schema": "merrowby/v0",
  "app": "hello",
  "name": "Hello",
  "permissions": [],
  "cards": [{ "id": "main", "layout": { "text": "Hello" } }]
}
```

`schema`, `app`, `name`, `permissions` and `cards` are required. The `app` id is kebab-case, 3 to 40 characters (`build-status`, `tea-timer`). A document is at most 256 KB; a script file at most 32 KB.

## Workflow

1. **Search the gallery first.** When the gallery's MCP server (`merrowby-gallery`, with `search_gallery` and `install_link`) is connected, search it before you write anything. If an approved app fits, show the user what it can do and give them its install link instead of building a new one.
2. **Read the catalogue.** Call `get_catalog` with no arguments for the summary: small sections in full, and components, formatters, steps and permissions one line each. Then ask for the details of the ones you use with a section and names: `{ "section": "components", "names": ["list", "field"] }`. Any other key of the catalogue works as a section too (`sources`, `show_ui`, `settings`, `views`), and `{ "full": true }` returns everything. The answer's `not_in_this_build` names the sources, steps, components and setting types this build of Merrowby doesn't run yet, and under `keys` and `values` the keys (of the app, of a state key or of a part) and the option values it lacks: leave them out, because `validate_app` refuses an app that uses them (code `not_available`). Read `get_guide` (this text) once per session.
3. **Look at real data before binding to it.** Before you write `$weather.current.temp`, see what the service returns: call the API yourself, run the command, or install a scratch version whose card shows the raw value with a `tree` part, then read it with `get_state`. A binding to a path that does not exist shows nothing, silently.
4. **Write the app.** One card per job, a `menubar` view with a short label, a floating view where it fits, a phone card when it makes sense on the phone. Keep keys and secrets out of the document: they live in Connections.
5. **Validate.** Call `validate_app` with the document and `"targets": ["macos", "ios"]`. Fix every error, then read the warnings, the `targets` lines (which actions run on which device, and which card each shows), the `surfaces` the app fills and the `suggestions` for the gaps. Validate again after each change.
6. **Install.** Call `create_app`. Use `"kind": "scratch"` for a one-off task UI (a form for this job, a checklist for today, a monitor while a migration runs); the default, `"kept"`, is for an app the user keeps. The user sees an approval sheet listing every permission in plain words; nothing runs before they allow it. To change an installed app, call `update_app` with the whole new document and the same `app` id. An id that is already installed is refused with `id_taken`.
7. **Check it works, then tell the user what to do.** Read values with `get_state`, run actions with `run_action`, look at `get_app` (status, `settings_missing`, `connections_missing`, `sign_ins_missing`). Then tell the user what is left for them: what to approve, which settings and connections to fill in, which sign-in to make, and whether to turn on Sync to My Devices.

A whole app, for reference: a website monitor with a status in the tray, a notification when the site stops answering, and the address picked by the user.

```json
{
  "schema": "merrowby/v0",
  "app": "site-watch",
  "name": "Site Watch",
  "description": "Checks a website every minute and shows whether it answers.",
  "icon": "globe",
  "permissions": ["net:$settings.site"],
  "settings": { "site": { "type": "url", "label": "Website", "required": true } },
  "sources": { "check": { "fetch": "$settings.site", "raw": true, "every": 60 } },
  "cards": [{ "id": "main", "layout": { "column": [
    { "stat": "{$check.ms} ms", "label": "Response time" },
    { "badge": "{$check.status}", "tone": "$check.status | map:{ 200: 'good', else: 'bad' }" },
    { "text": "Checked {$meta.check.updated | ago}", "size": "s", "emphasis": "subtle" }
  ] } }],
  "views": {
    "menubar": { "label": "{$check.ms} ms", "label_tone": "$check.status | map:{ 200: 'good', else: 'bad' }", "icon": "globe", "card": "main" },
    "phone": { "card": "main" }
  }
}
```

## Surfaces: give every one a deliberate answer

Each surface has its own size and moment. Decide, for each, what the user should see there.

| surface | what the user sees | document keys that drive it |
|---|---|---|
| The program's menu | the app as a card, or as one row, in the stacked menu of all apps | `views.menubar.card`, `views.menubar.in_menu` (`card` or `row`), the first card |
| Tray status | the app's own item in the tray of the desktop's panel: icon and a short label | `views.menubar.label`, `label_tone`, `label_icon`, `label_fill`, `label_text`, `icon` |
| Dock status | the same status as a round button in the Dock panel that opens into a coloured pill while the tone is busy, warn or bad | the `menubar` label and tone |
| Pop-out window | a floating window of one card, pinned on top if you like | `views.floating` (`card`, `pin`, `width`, `chrome`, `tabs`), the `pop_out` step |
| Dashboard | a tile of the app's card among the user's other apps | the app's first card and its `style` |
| iPhone | the app on the phone: one card, or app tabs | `views.phone.card` or `views.phone.tabs` |
| iPhone notifications and Inbox | notifications, and sends from the other devices | `notify`, `notch`, `send` with `alert`, an `inbox` source |
| Keyboard | global and app shortcuts, quick panels, keyboard rows | `shortcuts`, `keys` on buttons and lists |
| iPhone widget | a snapshot of the phone card (else the menubar card) | `views.phone.card` |
| Desktop actions | exposed actions by their readable name: the app's launcher menu, D-Bus and `merrowby --run` | `"expose": true` on an action |

A user who asks for "a menu bar app" means an app with a status in the tray. The tray label is short: under 24 characters. Bind it to what matters now (`"{$ends_at | until}"`, `"$status"`), colour it with `label_tone`, and give `icon` a symbol.

The widget: an app whose state is over 256 KB gets no widget. The widget draws the phone card (else the menubar card) from saved values, runs no sources or steps, and its buttons don't run. Design the phone card so that it still reads well frozen.

Rules of thumb:

- **Always give a status, a card or a row.** Every app should have something in the tray or the menu: a `menubar` view with a label, or at least one card that reads at a glance.
- **Add a floating view where it fits.** Timers, meters, monitors and anything the user watches while working belong in a pop-out: `"views": { "floating": { "card": "main", "pin": true, "width": "narrow" } }` and a button with `{ "pop_out": "toggle" }`.
- **Count down from a stored end time; never poll.** Store the end as a time in state (`{ "set": { "ends_at": "$now | add:1500" } }`) and show it with a `timer` part or `until`. Cards that use `$now` redraw by themselves each second or minute.
- **Alarms are scheduled notifications.** Schedule the notification when the timer starts (`notify` with `at` and an `id`), cancel it by id when the timer stops. Nothing has to keep running.
- **Big text for pop-outs.** Use `"size": "xxl"` or `"fill"` on `text`, `stat` or `timer` so the card grows with its window.
- **Poster cards** (`"style": { "look": "poster", "fill": "indigo" }`) suit a single number or a single word.
- **One menubar card that stands alone.** The card the menu shows must make sense without the rest of the app: no "see other card" hints, no controls that need another screen.
- **Design tokens only.** Colours are tones (`good`, `warn`, `bad`, `accent`, `neutral`) and hues; sizes are `xs` to `xl`; gaps `xs` to `l`. Never write colour codes or point sizes.

```json
"views": {
  "menubar": { "label": "{$ends_at | until}", "icon": "timer", "card": "main", "in_menu": "card" },
  "floating": { "card": "main", "pin": true, "width": "narrow" },
  "phone": { "card": "main" }
}
```

### Rows and groups

A row of a card is a `cell`: a title, an optional `subtitle`, a `leading` symbol, a `trailing` text or part, a `status` dot, a `count` pill and an `accessory` (`chevron` or `check`); `on` runs an action when the row is clicked.

Related rows go into an inset column, the look of a settings screen: `{ "column": [...], "style": "inset" }`. A `list` placed straight inside an inset column puts each of its rows into the group, so a header cell followed by a list of cells reads as one rounded group.

```json
{ "column": [
  { "cell": "Sites", "trailing": "{$sites | count}" },
  { "list": "$sites", "item": { "cell": "$item.name", "subtitle": "$item.url", "status": "$item.tone", "accessory": "chevron", "on": "open_site", "args": { "url": "$item.url" } } }
], "style": "inset" }
```

Buttons with only a symbol take `"icon"` and `"icon_only": true`. A `menu` part with an `on` of its own is a split button: its main half runs `on`, its arrow opens the entries. Put rarely used actions behind an ellipsis menu (`"icon": "ellipsis.circle", "icon_only": true`) instead of a row of buttons.

### Files in: drop zones

A `drop` part takes files: the user drops them or clicks to choose. The action named by `on` receives `$args.files`, a list of objects with path, name, base, ext, kind, type, size, modified. Limit what it takes with `accept`, `multiple`, `max` and `max_mb`.

```json
{ "drop": "Drop screenshots to annotate", "on": "annotate", "accept": ["image"], "multiple": true, "max_mb": 20 }
```

More ways to get files and pictures in:

- **Short videos and screen recordings:** `camera.take` with `"mode": "video"`, or `screen.record.start` and `screen.record.stop` (a target of `pick`, `display`, `area`, or an id from the `displays` or `windows` source). A phone copy can ask the computer to record its screen through a send to an inbox when the app has `screen.record.remote`.
- **Composed pictures:** `image.compose` lays a screenshot on a background with padding, corners and a shadow.
- **Markup canvases:** a `canvas` part over a picture lets the user draw arrows and boxes; the drawing lives in a state key.
- **The camera bubble:** a `player` part whose value is `"camera"` with `"shape": "circle"` shows the live camera; nothing is recorded.
- **Camera photos to a bucket:** `camera.take`, then `files.save` to a `storage` setting the user picked (a folder or an S3-compatible bucket).
- **Files kept with the card:** `files.keep` keeps a capture with the app (at most 25 MB); store the value it returns in state.
- **Photos from the iPhone's library:** `photos.pick` (iPhone only); picked photos are scaled to 4096 px on their long side by default (`max_px` changes it).
- **File pickers:** `files.pick` with `accept` and `multiple`.

Args the program sets: `$args.files` from a drop zone (the list above), `$args.value` and `$args.previous` for a field's or source's change, and `$args.event`, `$args.from`, `$args.from_id`, `$args.from_app`, `$args.from_app_name` and `$args.file` for inbox events and received sends. An action receives these without declaring them, and files can't be passed through `run_action`: an agent can't hand a file to an action.

Args you declare take a type: the action arg types are "text", "int", a range such as `int:1-5`, "number", "bool" and an option list such as `enum:a|b`. The shapes of `ai.generate` use the same types.

Camera, picker and recording files are temporary: they are deleted after 24 hours. Keep what matters with `files.keep`. A kept file is at most 25 MB and is deleted 30 days after no state value points at it.

### The clipboard

- Read the clipboard only from the user's click: a button whose action runs `{ "clipboard.read": ["text"], "as": "clip" }`. A keyboard shortcut counts as the user's own action too.
- To follow every copy, use a clipboard source: `{ "clipboard": ["text", "image"], "on_change": "copied", "ignore": "$settings.private_apps" }` with an `apps` setting for the apps to skip (password managers). Follow each copy with a source rather than polling.
- A clipboard history is a list state key that `on_change` pushes onto (`push` with `max`), a `list` of cells, and a button per row that runs `clipboard.write`. Show the app icon of where a copy came from with `{ "icon": "$item.from_id", "app": true }`.
- Quick panels: a global shortcut with `"at": "pointer"` opens the app's card next to the pointer; a `list` with `"keys": true` lets the user pick a row with the arrow keys and Return.
- What an app keeps from the clipboard shows as hidden to agents in `get_state`; don't ask the user to paste it into chat.

### Times, zones and lists people edit

Pipes do most of the work that would otherwise need a script:

- **Totals and top lists:** `$expenses | sum:'amount'`, `$checks | avg:'ms'`, `$items | sort:'-score' | limit:5`, `$tasks | where:'done':false | count`.
- **Searching:** a `search` field bound to `$query` and a list of `$notes | search:$query:'title,body'`.
- **Clocks and zones:** `$now | time:'Asia/Tokyo'`, `$now | zone:'Asia/Tokyo':'city'`, `$now | offset:'Europe/London':'America/New_York'`, `$item.country | flag`.
- **Progress through the year:** `$now | through:'year'` into a `progress` part; `$now | start:'week'` for the start of a period.
- **Range gauges:** a `gauge` with `min`, `max` and a `scale` of hues.
- **Converters and encoders:** `times`, `add`, `round`, `bytes`, `encode:'base64'`, `decode:'url'`, `hash:'sha256'`, `case:'kebab'`.
- **Developer text tools:** `parse:'jwt'` (shows a token's claims; the signature is never checked, so it is not authentication), `parse:'json'`, `parse:'cron'` (with an English description and the next runs), `parse:'color'`, `matches`, `replace`, `diff`, `detect`, `mask`, `uuid` and `ulid` from the `random` step.
- **Markdown and coloured code:** a `markdown` part for notes; a `code` part with `lang`, `diff`, `marks` and `mask` for configuration and logs.
- **Binding arguments:** add, time, offset, hour, zone, date, default, times, pick, currency, where, share, search, replace, matches, diff and start take a `$binding` as an argument (`$price | currency:$settings.currency`).
- **Fetch URLs built with `url`:** `"https://api.example.com/search?q={$query | url}"`.
- **Numbers from a service's API:** a `fetch` source with `select` picks the number: `{ "fetch": "https://api.example.com/stats", "select": "data.visitors", "every": 300 }`.
- **List edits:** `push` adds an item (front, or `"at": "end"`; `max` keeps it short), `remove` takes items out by `at` or `match`, `update` merges `set` into matching items, `move` reorders one item by `by` or `to`.

```json
"actions": {
  "add": { "args": { "title": "text" }, "steps": [{ "push": { "tasks": { "id": "{$now}", "title": "$args.title", "done": false } }, "at": "end" }] },
  "toggle": { "args": { "id": "text", "value": "bool" }, "steps": [{ "update": { "tasks": { "match": { "id": "$args.id" }, "set": { "done": "$args.value" } } } }] },
  "drop": { "args": { "id": "text" }, "steps": [{ "remove": { "tasks": { "match": { "id": "$args.id" } } } }] }
}
```

### To-dos, notes and progress

- **To-do rows** are cells with a check mark: `{ "cell": "$item.title", "check": "$item.done", "on_check": "toggle", "args": { "id": "$item.id" } }`. The action receives the new ticked state as `$args.value`.
- **Counts and progress from lists:** `{ "progress": "$tasks | share:'done'", "label": "{$tasks | where:'done' | count} of {$tasks | count}", "percent": true }`.
- **Notes** are messages with the note style: `{ "message": "$item.text", "style": "note", "title": "$item.title", "hue": "yellow", "markdown": true, "lines": 3 }`.
- **Progress styles:** `bar`, `ring` and `segmented`; `split` cuts a bar or ring into equal pieces (2 to 50); a list of `{ value, hue, label }` is a breakdown; `from` with an end time makes a meter that fills by itself.

### Batches and folders

- **`each`** runs its `do` steps once for every item (`$item`, `$index`), at most `max` items (200 by default, 1000 at most). It notes failed items in a failed list of { index, error } and goes on with the rest; its result also counts `done` and `skipped`. No waiting step (ask, pickers, the camera, clipboard reads, card steps) and no nested `each` may stand inside it.
- **Inbox ports** let local programs post without a token: an inbox source's `"port"` with the permission `listen:<port>`. Ports 1024 to 65535, never 47311, at most 3 per app, one inbox per port, not together with `verify`. Senders use 127.0.0.1, and only programs on this computer get in. `create_app` and `get_app` return the inbox's `port_url` while it listens.
- **The loopback proof:** before a private post, the sender makes sure it is talking to Merrowby. It asks `GET /proof` on 127.0.0.1 with a fresh nonce of 64 hex digits in the header `X-Merrowby-Nonce`; the answer is `{"proof": …}` holding the hex HMAC-SHA256, keyed with the inbox token, of the proof label followed by the nonce. The proof label is the label `merrowby-loopback-v1` followed by a line feed. The inbox token is stored under `"<app>/<inbox>"` in the program's `inbox-tokens.json` in its Application Support folder (on Linux, `~/.local/share/Merrowby`), and never goes on a command line.
- **Folder listings:** a `folder` source on a folder setting the user picks (`"$settings.inbox_folder"`, type `folder`) updates when files are added, removed or renamed; `files.list` lists one on demand.
- **Changing one picked file:** a `file` setting with `files.write:<setting>` lets the app change exactly that file.
- **Renaming and moving:** `files.rename` and `files.move` work inside folders the user chose, with `files.write:<setting>`; they never overwrite a file (a clash gets " 2").
- **Long batches as jobs:** an action with `"job": true` runs in the background, shows progress and a Stop button, and is read as `$job.<action>` (status, progress, done, total, started, ended, error). A job takes a "timeout" up to 3600 seconds. Its status is one of idle, running, done, failed, cancelled. No state key or `as` result may be named job in such an app. `job.cancel` stops it.

```json
"check_all": { "job": true, "timeout": 3600, "steps": [
  { "each": "$sites", "max": 500, "do": [{ "update": { "sites": { "match": { "id": "$item.id" }, "set": { "checked": "$now" } } } }], "as": "batch" }
] }
```

### Calendar and Reminders

- A `calendar` source lists the coming days' events from calendars the user picks in a `calendar.calendars` setting: `{ "calendar": { "days": 7, "calendars": "$settings.calendars" } }` (permission `calendar.read`).
- A `reminders` source lists a list the user picks in a `reminders.lists` setting (`reminders.read`).
- `reminders.add` adds a reminder `{ title, notes, due, list }` and `reminders.done` ticks one off (or back on) by its id; both need `reminders.write`.
- Show events with a `calendar` part (month, agenda, day, week, year) or a list of cells.
- `alarms` at times taken from state run an action or show a notification at that time, without a timer running: keep the time in a state key and point the alarm at it.

### On-device AI and translation

- `ai.generate` asks the on-device model with a prompt (at most 8 KB). Give it a `shape` to get JSON back: field names to the arg types (`"text"`, `"int"`, `int:1-5`, `"number"`, `"bool"`, `enum:a|b`). Without the on-device model the step fails with `ai_unavailable`.
- `translate` translates on the device with `to` (and optionally `from`); a missing language pair fails with `translate_unavailable`.
- Nothing leaves the device. Show the result in state and handle the failure: an `if` on `$running.<action>` and the error line of the button tell the user what happened.

### Actions for the desktop: `expose`

- **`shortcuts.run` doesn't run on this computer:** `validate_app` refuses it and `get_catalog` lists it among what this build lacks.
- **Exposing an action:** `"expose": true` offers the action to the desktop: in the menu of the app's launcher (where the user made one), as `ActivateAction` of `org.freedesktop.Application` on the program's D-Bus name, and as `merrowby --run <app>/<action>` from a script or a terminal. Its shown name is the action's key made readable ("mute" gives "Mute"). Only actions with no args, no confirm, no use of `$args` and no tap-only step can be exposed, and an action is offered only on devices where it runs.
- **Reacting to events:** the user's own scripts and automations can run an exposed action with `merrowby --run`; suggest that instead of polling for the event.

### What the computer is doing: the `activity` source

An `activity` source reports what the computer is doing: the microphone and the camera in use, the front app and the running apps (`activity.apps`), the screen locked, the user away or idle, wake and sleep. Idle time is counted in 30-second steps. Files arriving in a folder come from a `folder` source instead. Use `on_change` to react (pause a timer when the user walks away, mute when the camera turns on) rather than polling.

```json
"sources": { "busy": { "activity": ["mic", "camera", "idle"], "on_change": "update_status" } },
"permissions": ["activity"]
```

### Tabs, swipes, menus, questions and detail cards

- **Tabs:** a `tabs` part shows two to six views of the same data, each `{ label, icon, count, children, when }`.
- **Swipe actions:** a list's `swipe` with `leading` and `trailing` items `{ label, icon, hue, on, args, style }` (at most 3 a side). On the computer they appear in the row's context menu.
- **Context menus:** `context_menu` on any part (at most 12 entries).
- **Dragging out:** `drag` on a part lets the user drag a file or text out; `on_dragged` runs afterwards.
- **Toasts:** `{ "toast": { "text": "Deleted", "undo": "restore", "args": { "id": "$args.id" } } }` from a click: a short note over the card for 3 seconds, or 6 with its Undo button, which runs `undo` with `args`; `{ "toast": "Saved" }` has no button.
- **Notch alerts:** `{ "notch": { "title": "Deploy finished", "tone": "good", "seconds": 6 } }`; an alert shows for `seconds` from 2 to 30, 6 by default. Where there is no notch it becomes a notification. A `notch` view shows a card, an icon and a label there.
- **Questions:** `ask` puts a question to the user (choices or an input) and gives the answer; dismissing it cancels the action.
- **Pull to refresh:** a list's `refresh` names a source.
- **Detail cards with params:** `{ "open_card": "detail", "args": { "id": "$item.id" } }` opens another card that reads `$params.id`; `close_card` goes back.
- **Toolbars:** a card's `toolbar` holds 1 to 3 icon buttons, each with an icon.
- **App tabs:** `views.phone.tabs` or `views.floating.tabs` hold two to five cards.

### Buttons, keypads and touch

- **Haptics, sounds and speech:** `haptic` (success, warning, error, light, medium, heavy, selection) on the iPhone; `sound` (done, alert, error, tap, pop); `speak` says a text aloud (`speak` permission). There is at most one sound and one speak a second per app: a second one within the second is dropped.
- **Keypads** are grids with full rows: `{ "grid": [...], "columns": 3 }`; every row filled, `span` for a wide key.
- **Role styles:** `primary` for the main action, `destructive` for the dangerous one, `secondary` and `plain` for the rest.
- **Large keys and full-width buttons on the phone:** `"size": "l"` and a grid of one column; a `"confirm"` question on anything that deletes.
- **Ordering a card for the phone:** the most used control first; put the phone card in `views.phone.card` instead of reusing a dense desktop card.

## Devices: make it work across the user's devices where it can

Copies of an app on each device share synced state keys and talk to each other through inboxes and sends, but only once the user turns on Sync to My Devices for the app on each device. No tool can turn it on: tell the user to do it.

### 1. What runs where

- **On both:** state and flow steps, `fetch`, `notify`, `send`, inbox sources, `system` readings of `network`, `power` and `device`, `vision.ocr` and `vision.codes`, `ai.generate`, `translate`, `ask`, `camera.take`, `scan.code`, `location.get`, `share`, and most parts.
- **On the iPhone only:** `photos.pick`. Haptics are felt on the iPhone.
- **On the computer only:** `cli`, `script`, `screen.capture`, screen recording, `files.list`, `files.rename`, `files.move`, `files.save` to a folder, the audio, Wi-Fi, Bluetooth, media, display and wallpaper steps, `pop_out`; `cli`, `script`, `clipboard`, `activity` and `folder` sources.
- `validate_app` with `"targets": ["macos", "ios"]` warns about each source and action that can't run on one of them and says which card each device shows. `runs_on` on an action narrows where it runs; `platforms` on a part or a source narrows where it shows or runs.

### 2. Pick the pattern

- **Already on both:** an app of fetches, state and cards needs nothing more.
- **A shared value or list:** mark the state key `"sync": true`; `on_sync` runs when a value arrives from another device.
- **A shared log or chat:** each device `send`s its entry to the app's own inbox; the inbox source (`"mode": "push"`) on each device keeps the list.
- **Replying to one device:** the receiving action reads `$args.from_id` and sends back with `"to": "$args.from_id"`.
- **Letting the user pick devices:** a `devices` source (`"devices": "others"`) lists the user's other devices; a checklist picks them and `send` goes `"to"` those.
- **Talking to another app:** `send` with `"app": "<app id>"` (permission `send:<app>/<inbox>`); the receiving app names who may send with `from_apps`.
- **The computer watching for the phone:** the phone sends, the computer's `on_receive` runs what only the computer can run.
- **The phone driving the computer with a report back:** the phone card's button sends to an inbox; the computer copy's `on_receive` runs the script with `$args.event`; after it succeeds the computer sends the result to a second inbox that the phone builds its list from. Don't push on the phone when it sends: wait for the report.
- **Hardware on the local network:** use `fetch` to its local address (`net:192.168.1.40`, or a `.local` host), so the same button works on the computer and on an iPhone on the same Wi-Fi.
- **Notifying the other device:** `"alert"` on a send makes a closed iPhone show a notification. Alert texts are not end-to-end encrypted: keep secrets out of them.
- **Files in sends:** `"file"` travels with the value; a send's file is at most 10 MB, and the receiving action gets it as `$args.file`.

### 3. What can't be multi-device, and how to say so

- **Sensitive apps** (passwords, health, private notes) set `"sync": "never"`.
- **Purely local tools** (a port monitor, a git helper) stay desktop only and say so in their `description` and phone card.
- **Desktop-only parts** carry `"platforms": ["macos"]`, so the phone never shows a button that can't work there.

### 4. Replays and `on_receive` hygiene

- A copy added later on an iPhone gets the last 20 sends (of the last 30 days) replayed through `on_receive`, with `notify` and `send` doing nothing during a replay. Build the app's data in `on_receive` instead of expecting state to be copied.
- Guard event fields: `$args.event` comes from another device or program; check it with `if` before you use it, and `default` missing values.
- Clear lists by an event: send `{ "clear": true }` and let `on_receive` empty the list on every device, instead of editing each copy.

## Inputs: native controls with `field`

A `field` is one native control: `text`, `search`, `textarea`, `number`, `stepper`, `toggle`, `slider`, `select`, `segmented`, `date`, `time` or `color`.

- **`bind` versus `value` with `on_change`:** `"bind": "$minutes"` keeps the value in a state key; `"value"` with `"on_change": "set_minutes"` shows any value and hands changes to an action as `$args.value` and `$args.previous`.
- **Options:** `select` and `segmented` take `options`, a list of texts or `{ label, value, icon }`.
- **Number formats and units:** `format` is a pipe (`"round:1"`, `"percent"`) and `unit` follows the value; `min`, `max` and `step` bound sliders and steppers.
- **Timing:** text fields run `on_change` half a second after typing stops; a slider runs it when let go (while dragging with `"live": true`); `on_submit` runs on Return.
- **Confirm on a field:** a field that changes something costly reports through an action with a `confirm` question.
- **Fields in `show_ui`** bind only to `$ui.<name>`; the panel returns exactly the `$ui` object.

```json
{ "field": "Minutes", "type": "stepper", "bind": "$minutes", "min": 1, "max": 120, "step": 5 }
```

## Scan a code, find where I am (computer and iPhone)

`scan.code` reads a barcode or QR code with the camera (`camera` permission) and `location.get` gets one location fix `{ lat, lng, … }` (`location` permission). Both run only from the user's own click or tap.

Taps only: `clipboard.read`, `scan.code`, `location.get`, `ask`, pickers, the camera and `share` run only from the user's own click or tap (the clipboard also from a shortcut). A run that a source, a timer, an inbox, another device or `run_action` started can't use them; design those actions around a button.

## System controls (computer): sound, Wi-Fi, Bluetooth, network, power, usage

Read the computer's state with a `system` source and change it with system steps; no scripts.

- **Sources:** `{ "system": "audio" }` (volume, mute, devices), `network`, `power` (battery, charging, time left), `wifi`, `bluetooth` (devices and batteries), `usage` (processor, memory, disk; give it `every`), `displays`, `windows`, `device` and `media` (what's playing, with `started_at` and `ends_at` for a timer without polling). `select` picks one path: `{ "system": "power", "select": "battery" }`.
- **Steps:** `audio.volume.set` (0 to 100 or `{ "by": n }`), `audio.mute`, `audio.input.mute`, `audio.output.set`, `audio.input.set`, `wifi.power`, `wifi.join`, `bluetooth.connect`, `bluetooth.disconnect`, `display.sleep`, `wallpaper.set`, and the media steps `media.play`, `media.pause`, `media.toggle`, `media.next`, `media.previous`, `media.seek`. On and off values are `true`, `false`, `"on"`, `"off"` and `"toggle"`.
- **Permissions:** each reading needs its read permission (`audio.read`, `wifi.read`, `bluetooth.read`, `network.read`, `power.read`, `usage.read`, `displays.read`, `windows.read`, `media.read`; `device` needs none) and each change its control permission (`audio.control`, `wifi.control`, `bluetooth.control`, `power.control`, `wallpaper.control`, `media.control`).
- **Modes from these blocks:** a "Focus" button that mutes, turns the volume down and switches to headphones is one action of three steps; "Presenting" sets the wallpaper and keeps the display awake.
- **Keep-awake:** `awake.start` with `{ "display": true, "minutes": 60 }` and `awake.stop`, with `power.control`.

```json
"actions": { "office": { "steps": [{ "wifi.join": "Office" }] }, "away": { "steps": [{ "display.sleep": {} }] } },
"permissions": ["wifi.control", "power.control"]
```

## Confirm with a fingerprint or password

An action that should need the device owner takes `"confirm": { "text": "Unlock the door?", "auth": "biometric" }`. The user confirms with a finger on the fingerprint reader, or with their password where no finger is enrolled. Cancelling stops the action and the run fails with "Not confirmed". A plain `"confirm": "Delete everything?"` asks Yes or Cancel.

## Permissions and safety (the validator enforces these)

- **Every capability is a permission string** in the top-level `permissions` list, and the user approves exactly that list: `net:<host>`, `cli:<binary> [<arg>…]`, `script:<name>`, `notify`, `open:url`, `clipboard.read`, `files.write:<setting>`, `inbox:<name>`, `listen:<port>`, `send:<inbox>`, `camera`, `location` and the rest (`get_catalog` → permissions). `validate_app` names a missing permission with the exact string to add and warns about unused ones.
- **Hosts the person chooses** are a required `url` setting, and the permission names the setting: `net:$settings.server`.
- **`cli` without a shell:** arguments are a list, one element each; shells, `sudo`, `env`, `xargs`, `osascript` and other launchers are refused, interpreters may not run inline code, and flags that make a tool run other programs must be declared explicitly.
- **The script sandbox:** scripts and command-line tools run in a sandbox that only reaches what the permissions declare. A blocked file or host fails the step with a message that begins "Merrowby blocked" and names what to declare.
- **Keys only in Connections:** never put an API key, token or password in the document; the validator refuses well-known key formats. Declare a `connection` setting and name it in `auth`; the secret stays in the keyring. Never ask the user for secrets in chat.
- **OAuth sign-in with PKCE:** an `oauth` provider signs in with PKCE only, never a client secret. `create_app` answers with `sign_ins_missing` for sign-ins not yet made; tell the user to sign in on the app's card.
- **Settings only the user picks:** folders, storage, files, connections, and a url setting named by `net:$settings.<key>`, are picked by the user in the setup sheet; `create_app` can prefill other settings, never those.
- **Raw values in state:** keep what sources return as it is and format it in the card with pipes; `get_state` then shows you real values.

## Before you call create_app

1. `validate_app` is clean with `"targets": ["macos", "ios"]`, and you have read its warnings, targets, surfaces and suggestions.
2. The app has a `menubar` choice and a short label (under 24 characters).
3. A floating view where it fits.
4. A menubar card that works alone.
5. Button groups are full grids, styled by role, with large keys on the phone.
6. Every iPhone button runs there, or is routed through the computer, or the app says it is desktop only.
7. Synced keys for shared values, send and inbox for messages, a report back for routed work, and `"sync": "never"` for sensitive apps.
)GUIDE";

} // namespace

// Hands out a reference to one string that lives until the program ends, so callers may keep the
// reference and repeated calls copy nothing. body() without an argument cuts its result from this
// same string on each call.
const QString& text()
{
    // Converted once, at the first call; C++ makes sure that first calls from several threads at
    // once still build it only once. The guide holds characters outside ASCII, such as the
    // ellipsis and the arrow, so this source has to be saved as UTF-8 for them to come out right.
    // The conversion stops at the first null character, so the guide must not contain one:
    // everything after it would be missing without any error.
    static const QString whole = QString::fromUtf8(guide);
    return whole;
}

} // namespace AgentGuide
} // namespace merrowby
