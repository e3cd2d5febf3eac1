// CopyRect: the rectangle comes from elsewhere in the frame buffer.
#include "decode/decoders.h"
#include "decode/frame_buffer.h"
#include "rfb/transport.h"

void decodeCopyRect() {
    if (recvExact(headerBuffer, 4)) return;
    int srcX = headerBuffer[0] << 8 | headerBuffer[1];
    int srcY = headerBuffer[2] << 8 | headerBuffer[3];
    CopyArea(rectHeader.rectX, rectHeader.rectY, rectHeader.rectWidth, rectHeader.rectHeight, srcX,
             srcY);
}
