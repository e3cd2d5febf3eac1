// The connection thread once connected: one server message per pass in ready
// and handlingMessage, one rectangle per pass in receivingRectangles, and the
// rate measurement in updateComplete.
#pragma once

void messageLoopStep();
// A new connection: no message type byte is held over from the last one.
void resetMessageLoop();
// One pass of the rectangle loop (receivingRectangles); exposed for the decode benchmark.
void rectangleStep();
// The handler of file-transfer messages (type 7), called with the type byte
// in headerBuffer[0]; until one is set, such a message ends the connection.
// reset, if given, runs with resetMessageLoop at every new connection.
void setFileTransferHandler(void (*handler)(), void (*reset)() = nullptr);
