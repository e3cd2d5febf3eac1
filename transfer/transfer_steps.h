// The main loop's part in file copies: the request that each TransferState
// starts, and the follow-ups once the server has answered.
#pragma once
#include "state/session_state.h"

// bytesReceived when the running copy began, taken by its starter.
extern TrafficPair transferReceivedAtStart;

// ConnectionState is handlingMessage, taken by the UI for the request that
// the TransferState asks for (isRequestDue).
void startTransferRequest(TransferState transferState);
// Every pass: the steps after an access, listing or existence answer, and the
// end of the wait for an access answer that does not come.
void transferFollowUps();
