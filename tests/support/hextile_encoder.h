// The server's side of Hextile and ZlibHex, for decoder tests: no server at
// hand sends ZlibHex, and a picture encoded here can be compared pixel for
// pixel with what the decoder drew.
#pragma once
#include <cstdint>
#include <vector>

#include <zlib.h>

// A remote screen in client pixels (8-bit ones in the low byte), row-major.
struct ClientPicture {
    int width = 0, height = 0;
    std::vector<uint16_t> pixels;
    uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// One deflate stream kept across calls, as a server keeps it for a connection:
// each call's output ends on a sync flush, so it inflates completely by itself.
class DeflateStream {
  public:
    DeflateStream();
    ~DeflateStream();
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    std::vector<uint8_t> compress(const std::vector<uint8_t>& data);

  private:
    z_stream stream_{};
};

// How the tiles went on the wire, so that a test can show it covered every form.
struct TileForms {
    int raw = 0;              // raw pixels (compressed or not)
    int solid = 0;            // background only
    int plainSubrects = 0;    // background, foreground and plain subrectangles
    int colouredSubrects = 0; // background and coloured subrectangles
    int compressedRaw = 0;    // ZlibHex bit 5
    int compressedBody = 0;   // ZlibHex bit 6
    int backgroundLeftOut = 0, foregroundLeftOut = 0; // reusing an earlier tile's
};

class HextileEncoder {
  public:
    explicit HextileEncoder(int bytesPerPixel) : bpp_(bytesPerPixel) {}

    // Append one whole rectangle (its 12-byte header included) covering
    // (x, y, width, height) of the picture, as encoding 5 or 8.
    void hextile(std::vector<uint8_t>* out, const ClientPicture& picture, int x, int y, int width,
                 int height);
    void zlibHex(std::vector<uint8_t>* out, const ClientPicture& picture, int x, int y, int width,
                 int height);

    // ZlibHex deflates a tile once its uncompressed form reaches this many bytes.
    int compressFrom = 24;
    const TileForms& forms() const { return forms_; }

  private:
    void rectangle(std::vector<uint8_t>* out, const ClientPicture& picture, int x, int y, int width,
                   int height, bool zlibHex);
    void tile(std::vector<uint8_t>* out, const ClientPicture& picture, int x, int y, int width,
              int height, bool zlibHex);
    void putPixel(std::vector<uint8_t>* out, uint16_t pixel) const;

    int bpp_;
    // The colours the decoder holds: both live on across tiles and rectangles.
    bool backgroundKnown_ = false, foregroundKnown_ = false;
    uint16_t background_ = 0, foreground_ = 0;
    DeflateStream rawStream_, tileStream_;
    TileForms forms_;
};
