// The connection thread once connected: one server message per pass in
// ConnectionState 10 and 11, one rectangle per pass in 12, and the rate
// measurement in 100.
#pragma once

void messageLoopStep();
// One pass of the rectangle loop (ConnectionState 12); exposed for the decode benchmark.
void rectangleStep();
