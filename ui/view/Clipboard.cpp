/*
 * Backs the environment's copy and modifier-key entries with Qt's clipboard and keyboard state. A
 * host passes its environment through withClipboard, and code drawn from it later calls the stored
 * functions.
 */
#include "core/cards/CardEnvironment.h"
#include "core/system/ClipboardRead.h"
#include "ui/view/Clipboard_p.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace merrowby::ui {

void copyText(const QString& text, bool secret)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // With no clipboard to write to, the copy is dropped without a word to the caller.
    if (!clipboard)
        return;
    auto* data = new QMimeData;
    data->setText(text);
    if (secret)
        data->setData(ClipboardRead::passwordHintType(), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data); // takes it
}

// Works on its own copy of the environment and fills only the keys that are absent, so a writer or
// reader put there earlier stays in force.
view::Environment withClipboard(view::Environment environment)
{
    if (!environment.custom.contains(CardEnvironment::copyText))
        environment.custom.insert(CardEnvironment::copyText, CardEnvironment::CopyText(copyText));
    if (!environment.custom.contains(CardEnvironment::keyModifiers))
        environment.custom.insert(CardEnvironment::keyModifiers, CardEnvironment::KeyModifiers([] {
                                      // Read at each call, not when the environment is built, so
                                      // the answer follows the keys held then.
                                      const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
                                      unsigned flags = 0;
                                      if (held & Qt::ControlModifier)
                                          flags |= view::KeyCtrl;
                                      if (held & Qt::ShiftModifier)
                                          flags |= view::KeyShift;
                                      if (held & Qt::AltModifier)
                                          flags |= view::KeyAlt;
                                      if (held & Qt::MetaModifier)
                                          flags |= view::KeyMeta;
                                      return flags;
                                  }));
    return environment;
}

} // namespace merrowby::ui
