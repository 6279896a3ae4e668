/*
 * Turns raw platform figures into the values an app sees, with none or null wherever a figure is
 * missing or implausible. Most functions stand alone and keep no state. For Bluetooth,
 * profilerBatteries() files each device's batteries under addressKey(), so a lookup has to build
 * its key the same way, and level() then reduces one entry to a single number. For load, cpuBusy()
 * compares two counter samples, and usage() takes a processor share together with the other
 * figures and shapes the whole reading.
 */
#include "core/system/SystemReadings.h"

#include "core/text/Unicode.h"

#include <algorithm>
#include <cmath>

namespace merrowby {

namespace SystemControls {

namespace {

// Four decimals of a share are hundredths of a percent: 0.123456 becomes 0.1235.
double roundTo4(double value)
{
    return std::round(value * 10000.0) / 10000.0;
}

// A percentage from a text: its digits alone, read as a whole number from 0 to 100.
std::optional<int> percent(const JSONValue* member)
{
    const std::optional<QString> text = member ? member->stringValue() : std::nullopt;
    if (!text)
        return std::nullopt;
    // Leading zeros never make a level too long to read; past 100 it is refused anyway.
    std::optional<int> value;
    // "85%" gives 8, then 85. A text without digits leaves the value unset, which differs from a
    // real 0.
    for (QChar c : *text) {
        if (c < u'0' || c > u'9')
            continue;
        // Holding the value at 101 keeps a long run of digits from overflowing while still marking
        // it as too large: once there, further digits leave it at 101.
        value = std::min(101, value.value_or(0) * 10 + (c.unicode() - u'0'));
    }
    return value && *value <= 100 ? value : std::nullopt;
}

} // namespace

std::optional<int> DeviceBatteries::level() const
{
    // A main level wins even when earbud levels are present. With left 80 and right 60 the answer
    // is 60; with one earbud known, its level stands alone, and a device with only a case level
    // gives none.
    if (main)
        return main;
    if (left && right)
        return std::min(*left, *right);
    return left ? left : right;
}

// batteryHealth() reads this list by position: the first three are full capacities in order of
// preference, the fourth is the design capacity.
const QStringList& healthKeys()
{
    static const QStringList keys{QStringLiteral("AppleRawMaxCapacity"), QStringLiteral("FullChargeCapacity"),
                                  QStringLiteral("NominalChargeCapacity"), QStringLiteral("DesignCapacity")};
    return keys;
}

JSONValue timeLeft(int minutes, bool charging, bool onAC)
{
    // While charging, the estimate counts even on mains power: 45 minutes give 2700 seconds.
    if (minutes >= 0 && (charging || !onAC))
        return JSONValue(double(minutes) * 60.0);
    return JSONValue();
}

QString powerStatus(bool charging, bool onAC)
{
    // Charging is tested first, so it decides the word whatever the mains flag says.
    if (charging)
        return QStringLiteral("charging");
    return onAC ? QStringLiteral("plugged_in") : QStringLiteral("battery");
}

std::optional<int> batteryHealth(const QMap<QString, std::int64_t>& values)
{
    // Zero and negative capacities count as missing, which lets the next key take over and keeps
    // the division below from a zero design capacity.
    const auto positive = [&](const QString& key) -> std::optional<std::int64_t> {
        const auto found = values.constFind(key);
        if (found == values.cend() || *found <= 0)
            return std::nullopt;
        return *found;
    };
    std::optional<std::int64_t> full;
    // The assignment inside the condition is meant: the loop stops at the first usable capacity,
    // and if none is usable the value ends up unset.
    for (const QString& key : healthKeys().mid(0, 3))
        if ((full = positive(key)))
            break;
    const std::optional<std::int64_t> design = positive(healthKeys()[3]);
    if (!full || !design)
        return std::nullopt;
    // 4500 of 5000 gives 90; a new battery holding more than its design capacity is held at 100.
    return int(std::min(100.0, std::round(double(*full) / double(*design) * 100.0)));
}

std::optional<double> batteryTemperature(std::optional<std::int64_t> raw)
{
    if (!raw || *raw == 0)
        return std::nullopt;
    // Rounding to tenths happens between the two divisions: 3012 becomes 301.2, then 301, then
    // 30.1. The range is tested on the rounded figure, and a raw 0 has already been taken as no
    // reading.
    const double degrees = std::round(double(*raw) / 10.0) / 10.0;
    if (degrees < -20 || degrees > 90)
        return std::nullopt;
    return degrees;
}

std::optional<QString> batteryCondition(const std::optional<QString>& health, const std::optional<QString>& condition)
{
    const auto blank = [](const QString& text) {
        return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c == u' ' || c == u'\t'; });
    };
    // Any condition text that isn't blank outranks the health word, so "Good" with a condition
    // still gives "service".
    if (condition && !blank(*condition))
        return QStringLiteral("service");
    if (!health)
        return std::nullopt;
    const QString word = Unicode::toLower(*health);
    if (word == u"good" || word == u"fair" || word == u"poor")
        return word;
    // A part of the word is enough here, so "Check Battery" gives "service"; other unknown words
    // give none.
    for (const char* bad : {"check", "service", "failure"})
        if (word.contains(QLatin1String(bad)))
            return QStringLiteral("service");
    return std::nullopt;
}

QString addressKey(const QString& address)
{
    QString key;
    // "1A-2B" and "1a:2b" both give "1a2b"; characters that aren't hexadecimal digits are dropped,
    // not refused.
    for (QChar c : address.toLower())
        if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))
            key += c;
    return key;
}

QHash<QString, DeviceBatteries> profilerBatteries(const QByteArray& data)
{
    QHash<QString, DeviceBatteries> found;
    // The pointers taken below lead into this parsed report, so it has to live until the loops are
    // done. Data that can't be parsed or lacks the expected list gives an empty result.
    const std::optional<JSONValue> report = JSONValue::parse(data);
    const JSONValue* controllers = report ? report->member(QStringLiteral("SPBluetoothDataType")) : nullptr;
    const JSONArray* list = controllers ? controllers->arrayValue() : nullptr;
    if (!list)
        return found;
    for (const JSONValue& controller : *list) {
        const JSONValue* connected = controller.member(QStringLiteral("device_connected"));
        const JSONArray* devices = connected ? connected->arrayValue() : nullptr;
        if (!devices)
            continue;
        for (const JSONValue& entry : *devices) {
            const JSONObject* named = entry.objectValue();
            if (!named)
                continue;
            // Each entry is an object whose member values hold a device's properties, so the
            // properties sit one level deeper than the list.
            for (const JSONObject::Member& member : *named) {
                const JSONValue& properties = member.value;
                const JSONValue* address = properties.member(QStringLiteral("device_address"));
                if (!address || !address->isString())
                    continue;
                const DeviceBatteries batteries{percent(properties.member(QStringLiteral("device_batteryLevelMain"))),
                                                percent(properties.member(QStringLiteral("device_batteryLevelLeft"))),
                                                percent(properties.member(QStringLiteral("device_batteryLevelRight"))),
                                                percent(properties.member(QStringLiteral("device_batteryLevelCase")))};
                // Devices without a readable level are left out, so an entry found in the result
                // has at least one level. If an address comes up twice, the later entry with
                // levels replaces the earlier.
                if (batteries == DeviceBatteries{})
                    continue;
                found.insert(addressKey(*address->stringValue()), batteries);
            }
        }
    }
    return found;
}

std::optional<double> cpuBusy(const std::vector<std::uint64_t>& from, const std::vector<std::uint64_t>& to)
{
    if (from.size() != 4 || to.size() != 4)
        return std::nullopt;
    double delta[4];
    for (size_t i = 0; i < 4; ++i) {
        // 64-bit counters don't wrap in a machine's life: one that went back was reset.
        if (to[i] < from[i])
            return std::nullopt;
        // Subtracting as integers before the conversion keeps small differences exact even when
        // the counters are huge; the check above rules out wrap-around.
        delta[i] = double(to[i] - from[i]);
    }
    const double sum = delta[0] + delta[1] + delta[2] + delta[3];
    if (sum <= 0)
        return std::nullopt;
    // Index 2 is idle time and counts only in the sum: differences of 30, 10, 50 and 10 give 50 of
    // 100, so 0.5.
    return roundTo4((delta[0] + delta[1] + delta[3]) / sum);
}

QString memoryPressure(int level)
{
    if (level >= 4)
        return QStringLiteral("critical");
    if (level == 2 || level == 3)
        return QStringLiteral("warning");
    // Everything else lands here, including 0, 1 and negative levels.
    return QStringLiteral("normal");
}

JSONValue usage(std::optional<double> cpu, int cores, std::optional<double> gpu, const std::optional<Memory>& memory,
                const std::optional<Disk>& disk)
{
    JSONValue gpuValue;
    // The comparison sends negative shares and NaN to 0, and shares above 1 are held at 1; a
    // missing figure stays null.
    if (gpu)
        gpuValue = *gpu > 0 ? roundTo4(std::min(*gpu, 1.0)) : 0.0;
    JSONValue memoryValue;
    if (memory && memory->total > 0) {
        // The three parts may add up to more than the total. "used" then shows the plain sum,
        // while "share" is held at 1.
        const std::uint64_t used = memory->app + memory->wired + memory->compressed;
        memoryValue = JSONValue{
            {QStringLiteral("total"), double(memory->total)},
            {QStringLiteral("used"), double(used)},
            {QStringLiteral("app"), double(memory->app)},
            {QStringLiteral("wired"), double(memory->wired)},
            {QStringLiteral("compressed"), double(memory->compressed)},
            {QStringLiteral("share"), roundTo4(double(std::min(used, memory->total)) / double(memory->total))},
            {QStringLiteral("pressure"), memoryPressure(memory->pressure)}};
    }
    JSONValue diskValue;
    if (disk && disk->total >= 1) {
        // Free space is brought into 0 to total, so "used" can't go negative: 150 free of 100 is
        // reported as 100 free and 0 used.
        const std::int64_t free = disk->free < 1 ? 0 : std::min(disk->free, disk->total);
        diskValue = JSONValue{{QStringLiteral("total"), double(disk->total)},
                              {QStringLiteral("free"), double(free)},
                              {QStringLiteral("used"), double(disk->total - free)},
                              {QStringLiteral("free_share"), roundTo4(double(free) / double(disk->total))}};
    }
    // All five keys are present even when a part couldn't be read; that part is null.
    return JSONValue{{QStringLiteral("cpu"), cpu ? JSONValue(*cpu) : JSONValue()},
                     {QStringLiteral("cores"), double(cores)},
                     {QStringLiteral("gpu"), gpuValue},
                     {QStringLiteral("memory"), memoryValue},
                     {QStringLiteral("disk"), diskValue}};
}

} // namespace SystemControls
} // namespace merrowby
