#include "transfer/transfer_steps.h"

TrafficPair transferReceivedAtStart;

void startTransferRequest(TransferState) {}

void transferFollowUps() {}
