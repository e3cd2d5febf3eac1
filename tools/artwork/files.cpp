/*
 * Saves an Image as bare bytes, JPEG or PNG and measures a file on disk. The writers return 0 on
 * success and -1 on a failure they detect, and the two encoders accept only three-channel images.
 */
#include "tools/artwork/files.h"
#include <cstdio>
#include <jpeglib.h>
#include <png.h>

int writeRaw(const char* path, const Image& image) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    const size_t n = std::fwrite(image.pixels.data(), 1, image.pixels.size(), f);
    // Closing comes first in the test, so the file is closed even after a short write. Buffered
    // bytes may reach the disk only then, so its result counts too.
    return std::fclose(f) == 0 && n == image.pixels.size() ? 0 : -1;
}

int writeJpeg(const char* path, const Image& image, int quality) {
    if (image.channels != 3) return -1;
    FILE* f = std::fopen(path, "wb");
    if (!f) return -1;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    // Size and colour space must be set before jpeg_set_defaults, which picks its settings from
    // the input colour space.
    cinfo.image_width = static_cast<JDIMENSION>(image.width);
    cinfo.image_height = static_cast<JDIMENSION>(image.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = TRUE; // still baseline: only the Huffman tables are tuned
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(pixelAt(image, 0, static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0 ? 0 : -1;
}

int writePng(const char* path, const Image& image) {
    if (image.channels != 3) return -1;
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that rows are packed without padding. It returns nonzero on
    // success, hence the swap.
    return png_image_write_to_file(&png, path, 0, image.pixels.data(), 0, nullptr) ? 0 : -1;
}

long fileSize(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    return size;
}
