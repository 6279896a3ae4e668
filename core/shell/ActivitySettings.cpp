#include "core/shell/ActivitySettings.h"

#include "core/cards/Design.h"
#include "core/grants/EventLog.h"
#include "core/shell/SettingsForm.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <set>

namespace merrowby {

using view::Color;
using view::View;

void ActivitySettings::load()
{
    const QDateTime today = now ? now() : QDateTime::currentDateTime();
    events = EventLog(eventsFolder).read(today);
    std::reverse(events.begin(), events.end());
}

std::vector<JSONValue> ActivitySettings::filtered() const
{
    if (app.isEmpty())
        return events;
    std::vector<JSONValue> shown;
    for (const JSONValue& record : events)
        if (record["app"].stringValue() == std::optional<QString>(app))
            shown.push_back(record);
    return shown;
}

QStringList ActivitySettings::apps() const
{
    // std::set orders by QString's operator<, a comparison of UTF-16 code units, never the locale.
    std::set<QString> ids;
    for (const JSONValue& record : events)
        if (const std::optional<QString> id = record["app"].stringValue())
            ids.insert(*id);
    return QStringList(ids.begin(), ids.end());
}

QDateTime ActivitySettings::recordTime(const JSONValue& record)
{
    // A log line can hold any number: one past what a date can hold (or that a whole number of
    // seconds can't even represent) counts as missing, as a missing "ts" does.
    constexpr double limit = 1e15;
    double seconds = record["ts"].numberValue().value_or(0);
    if (!(std::abs(seconds) <= limit))
        seconds = 0;
    const QDateTime time = QDateTime::fromSecsSinceEpoch(qint64(seconds));
    return time.isValid() ? time : QDateTime::fromSecsSinceEpoch(0);
}

QString ActivitySettings::summary(const JSONValue& record)
{
    const JSONValue data = record["data"];
    if (const std::optional<QString> error = data["error"].stringValue())
        return *error;
    if (const std::optional<QString> reason = data["reason"].stringValue())
        return *reason;
    if (data["ok"].boolValue() == std::optional<bool>(false))
        return QStringLiteral("failed");
    return record["via"].stringValue().value_or(QString());
}

QString ActivitySettings::who(const JSONValue& record)
{
    QStringList parts;
    for (const char* key : {"app", "name"})
        if (const std::optional<QString> text = record[key].stringValue())
            parts.append(*text);
    return parts.join(QStringLiteral(" · "));
}

View ActivitySettings::body(std::function<void()> changed)
{
    ActivitySettings* self = this;
    std::vector<SettingsForm::Option> options{{QString(), allApps}};
    for (const QString& id : apps())
        options.push_back({id, id});
    const View picker = SettingsForm::picker(
        QStringLiteral("App"), options, app,
        [self, changed](const QString& value) {
            self->app = value;
            if (changed)
                changed();
        },
        pickerID);
    const View top = view::hstack(view::VAlign::Center, 8,
                                  {view::hstack(view::VAlign::Center, 8, {view::text(QStringLiteral("App")), picker})
                                       .frame(view::Frame{.maxWidth = 260, .alignment = view::Alignment::leading}),
                                   view::spacer(), view::button(QStringLiteral("Refresh"), [self, changed] {
                                                       self->load();
                                                       if (changed)
                                                           changed();
                                                   }).id(QStringLiteral("activity.refresh"))});

    const view::Font caption = Design::scaled(view::TextStyle::Caption);
    view::Font mono = caption;
    mono.monospaced = true;
    const QLocale locale;
    std::vector<View> rows;
    const std::vector<JSONValue> shown = filtered();
    for (std::size_t i = 0; i < shown.size() && i < std::size_t(rowLimit); ++i) {
        const JSONValue& record = shown[i];
        const QString time = locale.toString(recordTime(record).time(), QLocale::ShortFormat);
        rows.push_back(
            view::hstack(view::VAlign::FirstTextBaseline, 8,
                         {view::text(time)
                              .font(caption)
                              .monospacedDigit()
                              .foreground(Color::secondary())
                              .frame(view::Frame{.width = 64, .alignment = view::Alignment::leading}),
                          view::text(record["type"].isNull() ? QString() : record["type"].plainText())
                              .font(mono)
                              .lineLimit(1)
                              .frame(view::Frame{.width = 130, .alignment = view::Alignment::leading}),
                          view::text(who(record)).font(caption).lineLimit(1), view::spacer(),
                          view::text(summary(record)).font(caption).foreground(Color::secondary()).lineLimit(1)})
                .id(QStringLiteral("activity.row.") + QString::number(i)));
    }
    return view::vstack(view::HAlign::Leading, 8,
                        {top, view::scroll(view::vstack(view::HAlign::Leading, 6, std::move(rows))
                                               .frame(view::Frame{.maxWidth = view::infinity,
                                                                  .alignment = view::Alignment::topLeading}))})
        .padding(12)
        .frame(view::Frame{
            .maxWidth = view::infinity, .maxHeight = view::infinity, .alignment = view::Alignment::topLeading});
}

} // namespace merrowby
