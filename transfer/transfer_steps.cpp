#include "transfer/transfer_steps.h"

TrafficPair transferReceivedAtStart;

void startTransferRequest(int32_t) {}

void transferFollowUps() {}
