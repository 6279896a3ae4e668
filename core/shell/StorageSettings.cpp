/*
 * Measures the files that each card keeps, words the result and builds the Storage pane from it,
 * and also carries out the two removals. The static functions that touch the disk take the store
 * and find a card's folder through it, while body works only from the rows, the plan line and the
 * handlers it was given. A removal therefore shows up only once measure has run again and a new
 * pane is built. The pane's buttons don't remove anything themselves: they pass the card's id to a
 * handler.
 */
#include "core/shell/StorageSettings.h"

#include "core/grants/EventLog.h"
#include "core/grants/Origin.h"
#include "core/pipes/Formatters.h"
#include "core/shell/AppViews.h"
#include "core/shell/PaneForm_p.h"
#include "core/shell/SettingsForm.h"
#include "core/store/KeptFiles.h"
#include "core/store/StoreFiles.h"
#include "core/view/View.h"

#include <QLocale>

namespace merrowby {

using view::View;

namespace {

// A default-constructed QLocale follows the application's default locale, so the number format
// matches the rest of the program.
QString size(qint64 bytes)
{
    return Formatters::fileSize(bytes, QLocale());
}

// Both removals record their event through here, with the user as the origin and the time supplied
// by the caller instead of read from the clock.
void log(const StoreFiles& store, const QString& type, const QString& id, const QDateTime& now)
{
    store.events().append(type, id, std::nullopt, JSONValue(), Origin::user().text(), now);
}

} // namespace

std::vector<StorageSettings::Row> StorageSettings::measure(const StoreFiles& store, const std::vector<AppFace>& apps)
{
    std::vector<Row> rows;
    for (const AppFace& face : apps) {
        if (!face.hasStore)
            continue;
        const std::optional<QString> folder = store.keptFolder(face.id);
        if (!folder)
            continue;
        const KeptFiles::Usage kept = KeptFiles::usage(*folder);
        const KeptFiles::Usage trash = KeptFiles::trashUsage(*folder);
        // Trash counts too: a card with no kept files but two in its trash still gets a row, or
        // its trash could not be emptied from the pane.
        if (kept.files + trash.files <= 0)
            continue;
        rows.push_back(Row{face, kept.files, kept.bytes, trash.files, trash.bytes});
    }
    return rows;
}

qint64 StorageSettings::total(const std::vector<Row>& rows)
{
    qint64 sum = 0;
    // Trash still takes up room on the disk, so it is part of the total: rows of 10 + 2 and 5 + 0
    // bytes give 17.
    for (const Row& row : rows)
        sum += row.bytes + row.trashBytes;
    return sum;
}

QString StorageSettings::usageLine(const Row& row)
{
    QString line = QString::number(qint64(row.files)) + QStringLiteral(" files, ") + size(row.bytes);
    // The test is on the number of files, not their size, so a trash that holds only an empty file
    // is still mentioned. The pane uses the same test for its Empty Trash button, which keeps the
    // text and the button in step.
    if (row.trashFiles >= 1)
        line += QStringLiteral(" · trash ") + QString::number(qint64(row.trashFiles)) + QStringLiteral(", ")
                + size(row.trashBytes);
    return line;
}

QString StorageSettings::deleteTitle(const std::optional<QString>& name)
{
    return QStringLiteral("Delete every file ") + name.value_or(QStringLiteral("this card"))
           + QStringLiteral(" keeps on this computer?");
}

QString StorageSettings::deleteMessage()
{
    return QStringLiteral("Its rows stay, without their photos and files. Copies in Merrowby cloud are deleted too. "
                          "This can't be undone.");
}

void StorageSettings::emptyTrash(const StoreFiles& store, const QString& id, const QDateTime& now)
{
    const std::optional<QString> folder = store.keptFolder(id);
    // Without a folder there is nothing to remove, and returning here also keeps the event out of
    // the log.
    if (!folder)
        return;
    (void)KeptFiles::emptyTrash(*folder);
    log(store, QStringLiteral("files.trash_emptied"), id, now);
}

void StorageSettings::deleteFiles(const StoreFiles& store, const QString& id, const QDateTime& now)
{
    const std::optional<QString> folder = store.keptFolder(id);
    // As in emptyTrash, a missing folder means neither a removal nor an event. Nothing is asked
    // here, so the caller must have its confirmation before calling.
    if (!folder)
        return;
    (void)KeptFiles::deleteAll(*folder);
    log(store, QStringLiteral("files.deleted"), id, now);
}

View StorageSettings::body() const
{
    std::vector<View> summary{
        SettingsForm::value(QStringLiteral("Card files on this computer"), size(total(rows)))
            .id(QStringLiteral("total")),
        SettingsForm::note(QStringLiteral("Photos and files your cards keep stay on this computer until the card no "
                                          "longer uses them, then wait 30 days in the card's trash.")),
    };
    // Both branches give their main line the id "plan", so exactly one view carries it whether or
    // not the plan has a line.
    if (keptLine) {
        summary.push_back(view::text(*keptLine).fixedSize(false, true).id(QStringLiteral("plan")));
        summary.push_back(SettingsForm::note(
            QStringLiteral("With Sync to My Devices and end-to-end encryption on, they follow the card to your other "
                           "devices, sealed so only your devices can open them. This computer keeps a full copy; if "
                           "every device is lost, they can't be recovered.")));
    } else {
        summary.push_back(SettingsForm::note(
                              QStringLiteral("Kept on this computer only. With Pro they follow to your other devices."))
                              .id(QStringLiteral("plan")));
    }

    std::vector<View> cards;
    if (rows.empty())
        cards.push_back(view::text(QStringLiteral("No card keeps files yet."))
                            .foreground(view::Color::secondary())
                            .id(QStringLiteral("cards.empty")));
    for (const Row& row : rows) {
        const QString id = row.face.id;
        // Wraps a handler for one card. The handler and the id are copied because a click comes
        // long after this loop has ended. With an empty handler the button is still shown, but
        // pressing it does nothing.
        auto call = [id](const std::function<void(const QString&)>& handler) {
            return [handler, id] {
                if (handler)
                    handler(id);
            };
        };
        // The view ids join the action and the card's id, which keeps the same button on different
        // cards apart.
        std::vector<View> controls{
            PaneForm::smallButton(QStringLiteral("Show in File Manager"), call(handlers.showFolder))
                .id(QStringLiteral("show:") + id)};
        if (row.trashFiles >= 1)
            controls.push_back(PaneForm::smallButton(QStringLiteral("Empty Trash"), call(handlers.emptyTrash))
                                   .id(QStringLiteral("empty:") + id));
        // This only calls the handler; the question built from deleteTitle and deleteMessage has
        // to be asked there, before deleteFiles runs.
        controls.push_back(PaneForm::smallButton(QStringLiteral("Delete Files…"), call(handlers.deleteFiles),
                                                 view::ButtonRole::Destructive)
                               .id(QStringLiteral("delete:") + id));
        cards.push_back(
            PaneForm::appRow(AppIcon{row.face, 22, AppIcon::Style::Filled}.body(),
                             view::text(PaneForm::appName(row.face.document, id)).lineLimit(1),
                             SettingsForm::note(usageLine(row)).lineLimit(1).id(QStringLiteral("usage:") + id),
                             std::move(controls), true)
                .id(QStringLiteral("card:") + id));
    }
    // The Cards section is always present, since an empty list of rows has put its placeholder
    // line into it.
    return SettingsForm::form({PaneForm::section(std::nullopt, std::move(summary)),
                               SettingsForm::section(QStringLiteral("Cards"), PaneForm::divided(std::move(cards)))});
}

} // namespace merrowby
