/*
 * Works out which system accesses an app needs and supplies the names and sentences shown for
 * them. One table holds the texts and also fixes the listing order. An app document's permission
 * texts are first filtered, with the camera kept only if a search through the actions' steps finds
 * a use for it, and then mapped to accesses and put in table order. The status checks and the
 * camera request give fixed answers and read no state.
 */
#include "core/grants/SystemAccess.h"

#include "core/catalogue/StepKinds.h"
#include "core/json/JSONValue.h"
#include "core/platform/Platforms.h"

#include <algorithm>

namespace merrowby {

namespace SystemAccesses {

namespace {

// One row per access. The order of the rows is the order allCases() lists, and so the order
// needed() answers in. The raw name is read as Latin-1 and must stay ASCII; the other texts are
// read as UTF-8, which the "›" in the sentences requires.
struct Texts {
    SystemAccess access;
    const char* raw;
    const char* title;
    const char* why;
    const char* denied;
};

// "Merrowby's" where the sentences were written without the "s"; the explanation of Location
// leaves out its internal reference marker. The sentences name this computer where they were
// written for another system, and drop the restart that only that system needs before recording.
constexpr Texts table[] = {
    {SystemAccess::ScreenRecording, "screen_recording", "Screen Recording",
     "For apps that grab or record a region, window or screen, and see window titles.",
     "Your computer hasn't allowed Merrowby Screen Recording yet. Open Merrowby's Settings › System Access, allow it, "
     "then "
     "press Restart Merrowby"},
    {SystemAccess::Notifications, "notifications", "Notifications", "For apps that tell you when something happens.",
     "Your computer hasn't allowed Merrowby Notifications yet. Open Merrowby's Settings › System Access and allow it"},
    {SystemAccess::Microphone, "microphone", "Microphone",
     "For apps that record your voice, like dictation and voice notes.",
     "Your computer hasn't allowed Merrowby to use the microphone. Open Merrowby's Settings › System Access and allow "
     "Microphone"},
    {SystemAccess::Location, "location", "Location",
     "To read your Wi-Fi network's name, which counts as a location, and for apps that ask where your computer is "
     "when you click one of their buttons. Never in the background.",
     "Your computer hasn't allowed Merrowby Location, which it needs to see the Wi-Fi network's name or where this "
     "computer is. "
     "Open Merrowby's Settings › System Access and allow it"},
    {SystemAccess::Bluetooth, "bluetooth", "Bluetooth",
     "For apps that show or connect your Bluetooth devices, like headphones and keyboards.",
     "Your computer hasn't allowed Merrowby to use Bluetooth. Open Merrowby's Settings › System Access and allow "
     "Bluetooth"},
    {SystemAccess::Camera, "camera", "Camera",
     "For apps that take a photo or a short video, or scan a code, always in Merrowby's own camera window.",
     "Your computer hasn't allowed Merrowby to use the camera. Open Merrowby's Settings › System Access and allow "
     "Camera"},
    {SystemAccess::Calendars, "calendars", "Calendars",
     "For apps that show your upcoming events, like an agenda or a next-meeting countdown. Merrowby only reads them.",
     "Your computer hasn't allowed Merrowby full access to Calendars. Open Merrowby's Settings › System Access and "
     "allow "
     "Calendars"},
    {SystemAccess::Reminders, "reminders", "Reminders",
     "For apps that show your reminders, add new ones or tick them off.",
     "Your computer hasn't allowed Merrowby full access to Reminders. Open Merrowby's Settings › System Access and "
     "allow "
     "Reminders"},
};

const Texts& textsOf(SystemAccess access)
{
    for (const Texts& texts : table)
        if (texts.access == access)
            return texts;
    // An access without a row would get the texts of the first one, Screen Recording, and be
    // missing from allCases(), so each new enumerator needs a row.
    return table[0];
}

// Permission text -> the access it needs.
std::optional<SystemAccess> accessFor(const QString& permission)
{
    // Several texts may lead to one access, so the result can repeat across a permission list;
    // needed() removes the repeats. Only the whole text matches, and a permission not listed needs
    // no system access.
    static const std::pair<const char*, SystemAccess> map[] = {
        {"screen.capture", SystemAccess::ScreenRecording},
        {"screen.record", SystemAccess::ScreenRecording},
        {"windows.read", SystemAccess::ScreenRecording},
        {"notify", SystemAccess::Notifications},
        {"mic.record", SystemAccess::Microphone},
        {"wifi.read", SystemAccess::Location},
        {"wifi.control", SystemAccess::Location},
        {"location", SystemAccess::Location},
        {"bluetooth.read", SystemAccess::Bluetooth},
        {"bluetooth.control", SystemAccess::Bluetooth},
        {"camera", SystemAccess::Camera},
        {"calendar.read", SystemAccess::Calendars},
        {"reminders.read", SystemAccess::Reminders},
        {"reminders.write", SystemAccess::Reminders},
    };
    for (const auto& [text, access] : map)
        if (permission == QLatin1String(text))
            return access;
    return std::nullopt;
}

// Declared ahead because the two functions call each other: a step may hold lists of steps, which
// hold steps again.
bool anyUsesCamera(const JSONValue* list);

bool usesCamera(const JSONValue& step)
{
    if (!step.isObject())
        return false;
    // The step kinds that need the camera.
    static const QStringList cameraKinds =
        StepKinds::names([](const StepKind& kind) { return kind.permissions.contains(Permission::Kind::Camera); });
    // The presence of the member is enough, whatever its value is.
    for (const QString& kind : cameraKinds)
        if (step.member(kind))
            return true;
    // A camera step counts at any depth: one inside a list nested in another step's list is
    // reached by the same pair of calls.
    for (const QString& key : Platforms::nestedStepLists())
        if (anyUsesCamera(step.member(key)))
            return true;
    return false;
}

// Whether a step of the list (none: no list) needs the camera.
bool anyUsesCamera(const JSONValue* list)
{
    if (const JSONArray* steps = list ? list->arrayValue() : nullptr)
        for (const JSONValue& step : *steps)
            if (usesCamera(step))
                return true;
    return false;
}

// An action without "steps" passes a null list on, which counts as no camera use.
bool actionUsesCamera(const JSONValue& action)
{
    return anyUsesCamera(action.member(QStringLiteral("steps")));
}

// Whether some action of the document takes a photo or scans a code and can run here.
bool cameraRunsHere(const JSONValue& document)
{
    const JSONValue* actions = document.member(QStringLiteral("actions"));
    const JSONObject* all = actions ? actions->objectValue() : nullptr;
    if (!all)
        return false;
    // Both tests must hold for the same action. A camera action that fails the platform test and
    // another that passes it without a camera step still give false together.
    for (const JSONObject::Member& member : *all)
        if (actionUsesCamera(member.value) && Platforms::action(member.key, document).contains(Platforms::macos))
            return true;
    return false;
}

} // namespace

const std::vector<SystemAccess>& allCases()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid and later calls cost nothing more.
    static const std::vector<SystemAccess> value = [] {
        std::vector<SystemAccess> list;
        for (const Texts& texts : table)
            list.push_back(texts.access);
        return list;
    }();
    return value;
}

QString rawValue(SystemAccess access)
{
    return QString::fromLatin1(textsOf(access).raw);
}

std::optional<SystemAccess> fromRaw(const QString& raw)
{
    for (const Texts& texts : table)
        if (raw == QLatin1String(texts.raw))
            return texts.access;
    return std::nullopt;
}

QString title(SystemAccess access)
{
    return QString::fromUtf8(textsOf(access).title);
}

QString why(SystemAccess access)
{
    return QString::fromUtf8(textsOf(access).why);
}

QString deniedText(SystemAccess access)
{
    return QString::fromUtf8(textsOf(access).denied);
}

bool allowedNow(SystemAccess)
{
    return true;
}

bool screenRecordingAllowed()
{
    return true;
}

AccessStatus locationStatus()
{
    return AccessStatus::Allowed;
}

AccessStatus bluetoothStatus()
{
    return AccessStatus::Allowed;
}

AccessStatus cameraStatus()
{
    return AccessStatus::Allowed;
}

QCoro::Task<bool> requestCamera()
{
    // Nothing is awaited before this, so the task is already finished when the call returns;
    // co_return is what makes the function a coroutine.
    co_return true;
}

bool needsManualAdd(bool askedBefore, bool allowed)
{
    return askedBefore && !allowed;
}

// Collects the accesses first, repeats included, then walks the fixed order and keeps those found.
// "camera", "wifi.read" and "location" collect Camera, Location, Location and give Location,
// Camera. Going through allCases() in the second pass both sorts the result and lists each access
// once.
std::vector<SystemAccess> needed(const QStringList& permissions)
{
    std::vector<SystemAccess> found;
    for (const QString& permission : permissions)
        if (const std::optional<SystemAccess> access = accessFor(permission))
            found.push_back(*access);
    std::vector<SystemAccess> ordered;
    for (SystemAccess access : allCases())
        if (std::find(found.begin(), found.end(), access) != found.end())
            ordered.push_back(access);
    return ordered;
}

std::vector<SystemAccess> needed(const JSONValue& document)
{
    const JSONValue* member = document.member(QStringLiteral("permissions"));
    const JSONArray* permissions = member ? member->arrayValue() : nullptr;
    // A missing list, or a member that isn't an array, means the app needs nothing.
    if (!permissions)
        return {};
    QStringList kept;
    std::optional<bool> camera; // decided once, when first met
    for (const JSONValue& element : *permissions) {
        // An element that isn't a string is skipped, and the rest of the list still counts.
        const std::optional<QString> text = element.stringValue();
        if (!text)
            continue;
        if (*text == QLatin1String("camera")) {
            // An empty optional means not decided yet, which differs from a decided false. The
            // search walks every action's steps in the worst case, so it runs only if "camera" is
            // listed, and once even if it is listed twice.
            if (!camera)
                camera = cameraRunsHere(document);
            // Drops only this text. For "camera" and "notify" in a document with no camera step,
            // "notify" alone is kept and the answer is Notifications.
            if (!*camera)
                continue;
        }
        kept << *text;
    }
    return needed(kept);
}

} // namespace SystemAccesses
} // namespace merrowby
