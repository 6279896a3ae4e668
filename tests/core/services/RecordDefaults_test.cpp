// The starting values of shared records a creator may leave out: each is behaviour (how long a
// camera records, which service a key signs for, how long a timer end may be caught up), so a
// record made with only its required fields must carry them.

#include "core/catalogue/Catalogue.h"
#include "core/network/S3Target.h"
#include "core/pictures/Markup.h"
#include "core/services/CaptureService.h"
#include "core/services/NotchService.h"
#include "core/shell/Workspaces.h"
#include "core/sources/Timers.h"
#include "core/store/Bundles.h"

#include <gtest/gtest.h>

namespace merrowby {
namespace {

TEST(RecordDefaults, ACameraRequestRecordsAMinuteAtMediumQualityWithSound)
{
    CameraRequest request;
    request.video = true;
    EXPECT_EQ(request.maxSeconds, 60);
    EXPECT_EQ(request.maxSeconds, Catalogue::videoDefaultSeconds);
    EXPECT_EQ(request.quality, "medium");
    EXPECT_TRUE(request.sound);
    EXPECT_FALSE(request.front);
}

TEST(RecordDefaults, KeysSignForS3UnlessToldOtherwise)
{
    SigV4::Credentials credentials;
    credentials.accessKeyID = QStringLiteral("AK");
    credentials.secretAccessKey = QStringLiteral("SK");
    EXPECT_EQ(credentials.service, "s3");
}

TEST(RecordDefaults, EveryNotchAlertHasAnIdOfItsOwn)
{
    const NotchAlert first;
    const NotchAlert second;
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.seconds, NotchAlert::defaultSeconds);
}

TEST(RecordDefaults, TheOtherRecordsStartAsTheirOwnersExpect)
{
    EXPECT_EQ(Timers::End().catchUp, 86400);
    EXPECT_EQ(Bundles::Contents().signature, Signatures::Status::unsigned_());
    EXPECT_EQ(WorkspacesFile().version, 1);
    EXPECT_EQ(Markup::Drawing().source, QString());
}

} // namespace
} // namespace merrowby
