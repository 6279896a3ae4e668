#pragma once

// Everything a part view needs from the host that shows its card: the scope its bindings read,
// width, accent and density, layout hints containers set for their children, the app's folders,
// the messages of its actions, and the callbacks through which views reach the host. Views reach
// the host through this value and no other way. A plain value: copy it and change the layout
// members for children; nothing is shared except what the callbacks capture.
//
// A host builds it with the constructor (every argument required), then assigns the optional
// members its surface supports. An empty std::function member is an absent callback.
//
// Links: a host never opens what reaches onOpenURL itself; it hands it to the app's opener, built
// on LinkOpener::forApp (cards/LinkOpener.h), the one opener that checks scheme and permission,
// or, with no app behind the card, opens nothing.

#include "core/async/Cancellation.h"
#include "core/cards/PosterLook.h"
#include "core/cards/Shortcuts.h"
#include "core/expr/LiveNow.h"
#include "core/expr/Scope.h"
#include "core/json/JSONValue.h"
#include "core/view/Color.h"

#include <QByteArray>
#include <QCoro/QCoroFwd>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace merrowby {

namespace view {
class View;
}
struct FilePickRequest; // services/FilePickerService.h
struct DragPayload;     // surfaces/Dragging.h
namespace FileInput {
struct FileDrop;        // platform/FileInput.h
struct FileDropOutcome; // platform/FileInput.h
} // namespace FileInput
namespace RemoteImages {
struct Picture; // network/RemotePicture.h
}

// The width class of a card.
class CardWidth {
public:
    enum Value : std::uint8_t { Narrow, Default, Wide };

    static constexpr double menuCard = 292;    // a card in the menu-bar item's stacked menu
    static constexpr double menuSideInset = 8; // inset on each side of a card in that menu

    constexpr CardWidth(Value value = Default) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // narrow 340, default 420, wide 720.
    constexpr double points() const { return m_value == Narrow ? 340 : m_value == Wide ? 720 : 420; }
    // "narrow", "default", "wide".
    QString rawValue() const;
    // The class of exactly one of those names; any other text (other case included) gives none.
    static std::optional<CardWidth> fromRaw(const QString& raw);
    static constexpr std::array<Value, 3> allCases{Narrow, Default, Wide};

private:
    Value m_value;
};
inline size_t qHash(CardWidth width, size_t seed = 0)
{
    return size_t(CardWidth::Value(width)) ^ seed;
}

struct CardContext {
    using ActionCall = std::function<void(const QString& action, const JSONObject& args)>;
    using WriteCall = std::function<void(const QString& key, const QStringList& path, const JSONValue& value)>;
    // (an "https://" address, the longest side wanted in pixels) -> the picture, or none.
    using PictureCall =
        std::function<QCoro::Task<std::optional<RemoteImages::Picture>>(QString address, int maxPixels)>;

    // What a card's "style" object says about accent and density.
    struct Style {
        std::optional<view::Color> accent;
        bool compact = false;
        friend bool operator==(const Style&, const Style&) = default;
    };

    CardContext(Scope scope, CardWidth width, std::optional<view::Color> accent, bool compact,
                QHash<QString, QString> errors, ActionCall onAction, std::function<void(const QString&)> onSubmit,
                std::function<void(const QUrl&)> onOpenURL,
                std::function<void(const QString& key, const QStringList& path, const JSONValue& value)> onWrite);

    // A context for a picture of a card: the four callbacks are there (so controls look as
    // they do in a window) and do nothing, so drawing can never run an action, submit, open a
    // link or write state. Every other member keeps its default.
    static CardContext inert(Scope scope, CardWidth width, const Style& style);

    // Reads "style" of a document or card object: "accent" as "#" and six hex digits (nothing
    // else, any case) gives an opaque sRGB colour; "density" exactly "compact" gives compact.
    // The two are read independently; anything unreadable leaves its half at the default.
    static Style style(const JSONValue& value);

    // A writer for `onWrite` that passes on only writes to the state keys the document declares
    // (the members of its "state" object); a write to any other key is refused and logged, so a
    // part can never make up a key of the app's state.
    static WriteCall declaredStateOnly(const JSONValue& document, WriteCall write);

    // The text a part shows for one of its values (nullptr: absent), resolved in `scope`: "—"
    // for an absent or null value and for a text that does not parse, else the plain text.
    QString text(const JSONValue* value) const;
    // The same in any scope (a menu entry read before its card exists).
    static QString text(const JSONValue* value, const Scope& scope);
    // The error messages of the named actions: each name once, in ascending code-point order.
    QStringList errorLines(QStringList actionNames) const;

    Scope scope; // roots, locale, zone and `now` of every binding
    // The clock the card redraws on: a part drawn at another minute (second) of it is drawn
    // anew; without one the card reads no time and its parts ignore the scope's `now`.
    LiveNow tick;
    CardWidth width;
    std::optional<view::Color> accent;          // none: the system accent
    bool compact = false;                       // the card's density is "compact"
    std::optional<PosterLook> poster;           // the card is drawn as a poster
    bool fillsHeight = false;                   // the host gives the card a fixed height to fill
    bool fillsTall = false;                     // big values at "fill" size use their tall size
    std::optional<QString> widestLeadingNumber; // so that every list row's number is as wide
    bool isListRow = false;
    bool isRowAction = false; // a non-primary button in a list row: plain look
    bool fillsCell = false;   // a button in a grid cell grows to fill it
    bool avatarRing = false;
    bool insetGroupList = false;         // a list without a style inside an inset group
    std::optional<QString> viewStateKey; // names the card for remembered view state
    bool detectsLinks = false;           // links in texts are detected and can be opened
    std::optional<QString> appFolder;    // absolute folder paths
    std::optional<QString> receivedFolder;
    std::optional<QString> drawingsFolder;
    std::optional<QString> keptFolder;
    std::function<bool(const QString& path)> canRead; // may the app read a file outside its folders
    // The host's loader of remote pictures; absent: they don't load and their placeholder stays.
    // Callers ask for twice the points they draw, at least 1 pixel.
    PictureCall remoteImage;
    // The host's loader of map tiles (by zoom and XYZ numbers; `unwanted` is cancelled once the
    // map no longer shows the tile), set only while tiles are on; absent: maps draw without tiles.
    std::function<QCoro::Task<std::optional<QByteArray>>(int z, int x, int y, CancelToken unwanted)> mapTile;
    QHash<QString, QString> errors;      // message to show, by action name
    QHash<QString, QString> unavailable; // reason, by name of an action that can't run here
    bool errorsShownByRow = false;       // a row shows its buttons' messages itself
    ActionCall onAction;
    ActionCall onChange; // a field's on_change; absent: onAction
    std::function<view::View(const QString& camera)> cameraPreview;
    // The host's drag source: the view a draggable part lays behind itself, which drags the
    // payload out of the card; `dragged` is to run once after a drop the target took.
    std::function<view::View(const DragPayload& payload, std::function<void()> dragged)> dragSource;
    // The host's file picker; none when the user cancels.
    std::function<QCoro::Task<std::optional<QStringList>>(FilePickRequest)> pickFiles;
    // Files dropped on or chosen for a drop zone: the host screens them, runs the zone's action
    // with them and answers how it went.
    std::function<QCoro::Task<FileInput::FileDropOutcome>(FileInput::FileDrop)> onFiles;
    std::function<void(const QString& text)> onSubmit;
    bool showsToast = true;
    // Keys the card's window keeps for itself (its close keys): no part's shortcut takes them.
    std::vector<Shortcuts::KeyShortcut> reservedKeys;
    bool showsToolbar = true;
    bool inWidget = false;
    // In a widget: the button that runs an action through the widget bridge.
    std::function<view::View(const QString& action, const JSONObject& args, const view::View& label)> widgetButton;
    double toolbarTrailingInset = 0;
    std::function<void(const QUrl&)> onOpenURL;
    // Writes a value into a state key at a path of keys inside it (empty path: the whole key).
    std::function<void(const QString& key, const QStringList& path, const JSONValue& value)> onWrite;
};
} // namespace merrowby
