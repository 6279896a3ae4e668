#include "app/runtime/CardSnapshot.h"

#include "app/runtime/RunningApp.h"
#include "ui/picture/CardSnapshot.h"

namespace merrowby {

std::optional<QByteArray> snapshotCardPNG(RunningApp& app)
{
    if (!app.validation().ok)
        return std::nullopt;
    ui::CardSnapshot snapshot;
    snapshot.document = app.document();
    snapshot.scope = app.environment().scope();
    snapshot.appFolder = app.environment().appFolder();
    if (app.store())
        snapshot.receivedFolder = app.store()->receivedFolder(app.id());
    return snapshot.png();
}

} // namespace merrowby
