// The main loop's part in a copy: what follows the server's access answer, a
// listing and the existence check, and the end of a wait for an access answer
// that never comes.
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "state/session_state.h"
#include "tests/support/harness.h"
#include "transfer/copy_record.h"
#include "transfer/local_files.h"
#include "transfer/transfer_steps.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The two things the next step depends on: which way the copy goes, and the server's answer, 1 for
// access granted and 0 for refused.
struct Start {
    bool fromServer;
    int32_t granted;
};

// Puts the session at the moment just after the access answer. The session and the copy record are
// cleared first, so a screen or error text left by an earlier case cannot satisfy the checks of
// the next one.
void answered(const Start& s) {
    resetSession();
    copy = CopyRecord{};
    session.appRunning = 1;
    session.connectionState = ConnectionState::ready;
    (s.fromServer ? session.transfer.copyFromServer : session.transfer.copyToServer) = 1;
    session.transfer.accessGranted = s.granted;
    session.transferState = TransferState::accessAnswered;
}
} // namespace

TEST(TransferSteps, AccessAnswerOpensTheFirstBrowserOrTheRefusal) {
    setLocalRoot("/");
    answered({true, 1});
    transferFollowUps();
    EXPECT_EQ(session.transferState(), TransferState::listingDue); // the main loop asks next
    EXPECT_EQ(session.screenState(), ScreenState::remoteBrowser);

    // An upload is chosen from local files, so nothing has to be asked of the server yet and the
    // state goes straight to idle.
    answered({false, 1});
    transferFollowUps();
    EXPECT_EQ(session.transferState(), TransferState::idle);
    EXPECT_EQ(session.screenState(), ScreenState::localBrowser);

    answered({true, 0});
    transferFollowUps();
    EXPECT_EQ(session.transferState(), TransferState::idle);
    EXPECT_EQ(session.screenState(), ScreenState::errorPage);
    EXPECT_EQ(std::string(session.errorHeading), "Permission denied");
    EXPECT_EQ(std::string(session.errorMessage), "No file access to server");
    EXPECT_EQ(std::string(session.errorFootnote), "Tap RETRY to continue");
}

// While a message is being handled the step must leave the state alone; the same answer is then
// still there for a later pass of the main loop.
TEST(TransferSteps, NothingFollowsWhileTheReplyIsStillBeingRead) {
    answered({true, 1});
    session.connectionState = ConnectionState::handlingMessage;
    transferFollowUps();
    EXPECT_EQ(session.transferState(), TransferState::accessAnswered);
    session.connectionState = ConnectionState::ready;
    session.transferState = TransferState::listingReceived;
    transferFollowUps();
    EXPECT_EQ(session.transferState(), TransferState::idle);
    EXPECT_EQ(session.screenState(), ScreenState::remoteBrowser);
}

// The same state leads two ways: a target that exists opens the confirmation and waits in idle, a
// free name makes the upload due at once.
TEST(TransferSteps, ExistenceCheckStartsTheUploadOrAsks) {
    for (int16_t exists : {0, 1}) {
        answered({false, 1});
        session.transferState = TransferState::existenceChecked;
        session.transfer.targetExists = exists;
        transferFollowUps();
        EXPECT_EQ(session.transferState(), exists ? TransferState::idle : TransferState::uploadDue);
        EXPECT_EQ(session.screenState(),
                  exists ? ScreenState::transferConfirm : ScreenState::uploadStart);
    }
}

// libvncServer's own access request goes unanswered: after two seconds the
// copy is refused as if the server had said so.
TEST(TransferSteps, AnUnansweredAccessProbeIsARefusal) {
    answered({true, 1});
    // With the clock frozen only headlessAdvanceTicks moves time, so a slow machine cannot run
    // past the two seconds early.
    headlessFreezeTicks(true);
    session.transferState = TransferState::accessSent;
    // The start is kept from being 0 by storing 1 instead. Even then the waits come to 1899 and
    // 2099 ticks, still on either side of 2000.
    session.transfer.accessProbeTick = platTicks() == 0 ? 1 : platTicks();
    headlessAdvanceTicks(1900);
    transferFollowUps();
    EXPECT_EQ(session.transferState(), TransferState::accessSent);
    // Now 2100 ticks in all. The first call turns the overdue wait into a refusal, and a second
    // call is needed to act on it.
    headlessAdvanceTicks(200);
    transferFollowUps(); // answered...
    transferFollowUps(); // ...and shown
    headlessFreezeTicks(false);
    EXPECT_EQ(session.screenState(), ScreenState::errorPage);
    EXPECT_EQ(std::string(session.errorHeading), "Permission denied");
}
