// The connection thread once connected: one server message per pass in ready
// and handlingMessage, one rectangle per pass in receivingRectangles, and the
// rate measurement in updateComplete.
#pragma once

void messageLoopStep();
// One pass of the rectangle loop (receivingRectangles); exposed for the decode benchmark.
void rectangleStep();
