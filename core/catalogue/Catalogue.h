#pragma once

// The one source of the app document's vocabulary: keys, part and step kinds with their
// options, source and setting kinds, views, platforms, design words and every limit a
// document is held to. The validator, renderer, action engine, process runner and surface
// models read these; none of them keeps a word list of its own. The step, part and source
// kinds are the rows of their tables (StepKinds.h, PartKinds.h, SourceKinds.h): the lists of
// kinds here are views of those rows, in their order.
//
// Lists and maps are built once, on first use (function-local statics, so concurrent first
// reads are safe and no static-initialisation order matters), and are read-only afterwards.

#include "core/base/WordIndex.h"
#include "core/json/JSONValue.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QtGlobal>

#include <optional>
#include <utility>
#include <vector>

namespace merrowby {

namespace Catalogue {

using KeyLists = QHash<QString, QStringList>;

// A range of whole numbers, both bounds included.
struct ClosedRange {
    qint64 lower;
    qint64 upper;
    constexpr bool contains(qint64 value) const { return value >= lower && value <= upper; }
};

// ---- Document and schema ----------------------------------------------------------------

const QString& schemaVersion();
const QStringList& legacySchemaVersions();
const QStringList& topLevelKeys();         // 22
const QStringList& requiredTopLevelKeys(); // 5
const QStringList& syncModes();
inline constexpr qint64 maxAppBytes = 262144;   // 256 KiB
inline constexpr qint64 maxScriptBytes = 32768; // 32 KiB

// ---- Part kinds and containers ----------------------------------------------------------

// Which kind a part is drawn as, when it carries several kind keys, follows this order.
const QStringList& componentOrder();  // 35
const QStringList& containers();      // 3
const QStringList& partKinds();       // componentOrder then containers: 38
const QStringList& commonPartProps(); // 7
inline constexpr int maxContainerDepth = 4;
inline constexpr int maxCardDepth = 5;

const KeyLists& components();     // component kind -> its own option keys
const KeyLists& containerProps(); // container -> its option keys

// ---- Values of part options -------------------------------------------------------------

const QStringList& emphases();
const QStringList& badgeStyles();
const QStringList& progressStyles();
const QStringList& gaugeStyles();
const QStringList& timerModes();
const QStringList& timerFormats();
const QStringList& weekStarts();
const QStringList& calendarViews();
const QStringList& calendarMarks();
const QStringList& stepStates();
const QStringList& stepDirections();
const QStringList& messageSenders();
const QStringList& messageStyles();
const QStringList& listStyles();
const QStringList& columnStyles();
const QStringList& gaps();
const QStringList& aligns();
const QStringList& justifies();
const QStringList& buttonStyles();
const QStringList& buttonSizes();
const QStringList& buttonLayouts();
const QStringList& fieldTypes();
const QStringList& chartKinds();
const QStringList& imageFits();
const QStringList& imageShapes();
const QStringList& cellAccessories();
const QStringList& checkStyles();
const QStringList& breakdownKeys();
const QStringList& tabStyles();

const KeyLists& fieldStyles(); // field type -> its `style` values (only types that have any)
// Which `calendar` options apply to which views, in a fixed order.
const std::vector<std::pair<QString, QStringList>>& calendarPropViews();

// ---- Cards, toolbars, tabs and item menus -----------------------------------------------

const QStringList& cardKeys();
const QStringList& cardStyleKeys();
const QStringList& cardLooks();
const QStringList& cardFills(); // fillHues then accent: 16
inline constexpr int maxToolbarItems = 3;
const QStringList& appTabKeys();
inline constexpr int maxAppTabs = 5;
const QStringList& tabKeys();
inline constexpr int maxTabs = 6;
const QStringList& contextItemKeys();
inline constexpr int maxContextItems = 12;
const QStringList& swipeItemKeys();
const QStringList& swipeSides();
inline constexpr int maxSwipeItems = 3;

// ---- Design words -----------------------------------------------------------------------

const QStringList& tones(); // the pipes' own list, shared
const QStringList& hues();  // the pipes' own list, shared
const QStringList& sizes();
const QStringList& bigSizes();   // sizes then xxl, fill: 7
const QStringList& fillHues();   // hues then black, white: 15
const QStringList& fillTexts();  // auto, white, black, then hues: 16
const QStringList& labelFills(); // hues, tones, none: 19
const QStringList& labelTexts(); // auto, white, black, then hues: 16
const QStringList& densities();

// ---- State ------------------------------------------------------------------------------

const QStringList& stateTypes();
const QStringList& stateKeys();
const QStringList& reservedRoots();
const QStringList& metaFields();
const QStringList& jobFields();

// ---- Sources ----------------------------------------------------------------------------

const QStringList& sourceKinds();
const QStringList& sourceKeys(); // 34
const QStringList& fetchOnlyKeys();
const QStringList& processOnlyKeys();
const QStringList& inboxOnlyKeys();
const QStringList& inboxModes();
inline constexpr int maxInboxEvents = 500;
inline constexpr int maxListenPorts = 3;
const QStringList& parseModes();
const QStringList& httpMethods();
const QStringList& devicesLists();
const QStringList& calendarOptions();
const QStringList& remindersOptions();
inline constexpr double minEvery = 5.0;     // seconds
inline constexpr double maxTimeout = 600.0; // seconds

// ---- Actions and steps ------------------------------------------------------------------

const QStringList& actionKeys();
const QStringList& notInEach(); // 15
// The steps that wait on the person, so only their own click or tap runs them.
const QStringList& interactiveSteps();
// The steps whose value maps state keys to what the step does to them.
const QStringList& stateSteps();
inline constexpr int eachDefault = 200;
inline constexpr int eachMax = 1000;
const QStringList& notifyKeys();
const QStringList& reminderAddKeys();
// Forms of an argument type; the two with angle brackets are patterns.
const QStringList& argTypes();
const QStringList& stepOrder(); // 74
const KeyLists& steps();        // step kind -> keys besides its kind key

// ---- Capture, pick and share steps ------------------------------------------------------

const QStringList& screenRecordKeys();
const QStringList& screenTargets();
const QStringList& screenQualities();
inline constexpr double screenDefaultSeconds = 300.0;
inline constexpr double screenMaxSeconds = 3600.0;
inline constexpr double micDefaultSeconds = 300.0;
inline constexpr double micMaxSeconds = 3600.0;
const QStringList& captureModes();
const QStringList& filesPickKeys();
const QStringList& cameraTakeKeys();
const QStringList& cameraModes();
const QStringList& cameras();
inline constexpr qint64 cameraDefaultPixels = 2048;
inline constexpr ClosedRange cameraPixelRange{512, 4096};
inline constexpr qint64 videoDefaultSeconds = 60;
inline constexpr ClosedRange videoSecondsRange{1, 600};
const QStringList& videoQualities();
const QStringList& photosPickKeys();
inline constexpr int photosDefaultMax = 10;
inline constexpr int photosMaxCount = 20;
inline constexpr qint64 photosDefaultPixels = 4096;
inline constexpr ClosedRange photosPixelRange{512, 8192};
const QStringList& shareKeys();

// ---- Command lines ----------------------------------------------------------------------

const QStringList& deniedBinaries();    // 48
const QStringList& interpreters();      // 10
const QStringList& inlineCodeFlags();   // 9
const KeyLists& execFlags();            // program -> flags that make it run other programs
const KeyLists& execWords();            // program -> words that do the same anywhere in an argument
const QStringList& deniedEnv();         // 62
const QStringList& deniedEnvPrefixes(); // 7
const QStringList& allowedEnv();        // 7
// The three lists above read together, on the name in upper case: an allowed name is
// allowed; otherwise a denied prefix or a denied name denies it.
bool isDeniedEnv(const QString& name);
// Leading characters of well-known API tokens; a document text containing one holds a
// secret in the clear.
const QStringList& secretPrefixes(); // 15

// ---- Settings ---------------------------------------------------------------------------

const QStringList& settingTypes(); // 14
const QStringList& settingCommonKeys();
const QStringList& userPickedSettingTypes();
const QStringList& listItemSettingTypes();
const QStringList& storageKinds();
const QStringList& connectionKinds();
const KeyLists& settingTypeKeys(); // setting type -> keys besides settingCommonKeys

// ---- Views and agent panels -------------------------------------------------------------

const QStringList& viewTypes();
const QStringList& widths();
const QStringList& chromes();
const QStringList& inMenu();
const QStringList& showUIKeys();
inline constexpr double maxShowUITimeout = 3600.0;
const KeyLists& viewKeys();

// ---- Platforms --------------------------------------------------------------------------

const QStringList& platforms();
const QHash<QString, QString>& platformNames();
const KeyLists& stepPlatforms();   // step kind -> platforms it runs on
const KeyLists& sourcePlatforms(); // source kind -> platforms

// ---- Keyboard shortcuts -----------------------------------------------------------------

const QStringList& shortcutScopes();
const QStringList& quickPanelPlaces();
const QStringList& shortcutModifiers();
const QStringList& namedKeys(); // 22

// ---- Lookups (CatalogueLookups.cpp) ------------------------------------------------------

// Programs for which one dash may be followed by several one-letter flags run together.
const QSet<QString>& combinedFlagBinaries();

// The part kinds and the step kinds indexed once: a kind's place is its place in partKinds() or
// stepOrder().
const WordIndex& partKindIndex();
const WordIndex& stepKindIndex();

// Places in partKinds() or stepOrder(), ascending; an object names one kind nearly always.
using KindPlaces = QVarLengthArray<int, 4>;

// The kind keys a part carries, in partKinds order; the first is the kind it is drawn as.
// Keys that are options of another kind present (an avatar beside a message, ...) are not kinds.
QStringList kinds(const JSONObject& part);
// The same kinds by their places.
KindPlaces kindPlaces(const JSONObject& part);

// The child parts of every tab of a `tabs` part, in order.
JSONArray tabChildren(const JSONObject& part);

// The step kinds a step carries, in `stepOrder` order; one for a well-formed step.
QStringList stepKinds(const JSONObject& step);
// The same kinds by their places.
KindPlaces stepKindPlaces(const JSONObject& step);
// The kind of a step: its first key that `steps()` knows; none for a value that is not an
// object or has no such key.
std::optional<QString> stepKind(const JSONValue& step);

// A file name in an app's scripts folder: a letter or digit, then letters, digits, '.', '_'
// and '-', at most 60 characters; so never a path, and never hidden.
bool isScriptName(const QString& name);

// Whether the lower-cased program name is an interpreter, with any version after it
// ("python3.12" counts as python).
bool isInterpreter(const QString& binary);

// Whether a command-line argument mentions an entry of a program's execFlags or execWords.
bool mentions(const QString& argument, const QString& entry, const QString& binary);

// The first flag or word of the program that an argument mentions, earliest argument first;
// arguments not known yet (none) are skipped.
std::optional<QString> execFlag(const QString& binary, const std::vector<std::optional<QString>>& args);

} // namespace Catalogue
} // namespace merrowby
