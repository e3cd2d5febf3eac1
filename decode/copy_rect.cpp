// CopyRect: the rectangle comes from elsewhere in the frame buffer.
#include "decode/decoders.h"
#include "decode/frame_buffer.h"
#include "net/transport.h"
#include "net/wire.h"

void decodeCopyRect() {
    if (recvExact(headerBuffer, 4)) return;
    int srcX = readBig16(headerBuffer);
    int srcY = readBig16(headerBuffer + 2);
    CopyArea(rectHeader.rectX, rectHeader.rectY, rectHeader.rectWidth, rectHeader.rectHeight, srcX,
             srcY);
}
