#pragma once

// The preview picture of an installed app ("preview.png"): its main card as it shows now,
// drawn off screen by ui::CardSnapshot. The library writes it for apps that have none when it
// reloads; the agent tools write it again after an install.

#include <QByteArray>

#include <optional>

namespace merrowby {

class RunningApp;

// PNG bytes of the app's main card (896 pixels wide, on white); none when the document failed
// validation, has no card, or the program has no GUI application to draw with. Nothing is run,
// written or opened while drawing. Main thread only.
std::optional<QByteArray> snapshotCardPNG(RunningApp& app);

} // namespace merrowby
