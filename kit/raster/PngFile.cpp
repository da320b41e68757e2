#include "piecewise/kit/PngFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>

#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"

namespace piecewise::kit {

namespace {

// libpng reports errors by longjmp; the message is kept here to throw after the jump.
struct ErrorSink {
    char message[256] = {0};
};

void OnError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Everything that lives across the jump is created before setjmp and has no destructor to skip.
struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ErrorSink sink;
    png_uint_32 width = 0, height = 0;
    int channels = 0, depth = 0;
};

bool ReadHeader(ReadState& s, std::FILE* file) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_init_io(s.png, file);
    png_set_sig_bytes(s.png, 8);
    png_set_user_limits(s.png, 1u << 16, 1u << 16);
    png_read_info(s.png, s.info);
    int colour = png_get_color_type(s.png, s.info);
    int depth = png_get_bit_depth(s.png, s.info);
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(s.png);
    }
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(s.png);
    }
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(s.png);
    }
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    s.width = png_get_image_width(s.png, s.info);
    s.height = png_get_image_height(s.png, s.info);
    s.channels = png_get_channels(s.png, s.info);
    s.depth = png_get_bit_depth(s.png, s.info);
    return true;
}

bool ReadRows(ReadState& s, png_bytep* rows) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_read_image(s.png, rows);
    png_read_end(s.png, nullptr);
    return true;
}

struct WriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ErrorSink sink;
};

bool WriteAll(WriteState& s, std::FILE* file, const Raster& r, png_bytep* rows) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    static const int colours[5] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                   PNG_COLOR_TYPE_RGB_ALPHA};
    png_init_io(s.png, file);
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(r.width), static_cast<png_uint_32>(r.height), r.bitDepth,
                 colours[r.channels], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(s.png, 6);
    png_write_info(s.png, s.info);
    png_write_image(s.png, rows);
    png_write_end(s.png, nullptr);
    return true;
}


} // namespace

Raster ReadPng(const std::string& path) {
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw ToolError(path + ": cannot open");
    }
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        throw ToolError(path + ": not a PNG file");
    }
    ReadState s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.sink, OnError, OnWarning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    if (s.info == nullptr) {
        png_destroy_read_struct(&s.png, nullptr, nullptr);
        throw ToolError(path + ": out of memory reading the PNG");
    }
    Raster raster;
    bool ok = ReadHeader(s, file.get());
    if (ok && ((s.depth != 8 && s.depth != 16) || s.channels < 1 || s.channels > 4)) {
        std::snprintf(s.sink.message, sizeof s.sink.message, "unsupported layout (%d channels of %d bits)", s.channels,
                      s.depth);
        ok = false;
    }
    std::vector<png_bytep> rows;
    std::vector<unsigned char> bytes;
    if (ok) {
        raster.width = static_cast<int32_t>(s.width);
        raster.height = static_cast<int32_t>(s.height);
        raster.channels = s.channels;
        raster.bitDepth = s.depth;
        size_t rowBytes = static_cast<size_t>(s.width) * s.channels * (s.depth / 8);
        bytes.resize(rowBytes * s.height);
        rows.resize(s.height);
        for (png_uint_32 y = 0; y < s.height; ++y) {
            rows[y] = bytes.data() + y * rowBytes;
        }
        ok = ReadRows(s, rows.data());
    }
    png_destroy_read_struct(&s.png, &s.info, nullptr);
    if (!ok) {
        throw ToolError(path + ": corrupt PNG: " + s.sink.message);
    }
    if (raster.bitDepth == 8) {
        raster.samples8 = std::move(bytes);
    } else {
        raster.samples16.resize(raster.SampleCount());
        for (size_t k = 0; k < raster.samples16.size(); ++k) {
            raster.samples16[k] = static_cast<uint16_t>((bytes[2 * k] << 8) | bytes[2 * k + 1]);
        }
    }
    return raster;
}

void WritePng(const Raster& raster, const std::string& path) {
    if (raster.width < 1 || raster.height < 1 || raster.channels < 1 || raster.channels > 4 ||
        (raster.bitDepth != 8 && raster.bitDepth != 16)) {
        throw ToolError(path + ": cannot write an image of that layout");
    }
    size_t rowSamples = static_cast<size_t>(raster.width) * raster.channels;
    std::vector<unsigned char> bigEndian;
    std::vector<png_bytep> rows(raster.height);
    if (raster.bitDepth == 8) {
        for (int32_t y = 0; y < raster.height; ++y) {
            rows[y] = const_cast<png_bytep>(raster.samples8.data() + y * rowSamples);
        }
    } else {
        bigEndian.resize(raster.samples16.size() * 2);
        for (size_t k = 0; k < raster.samples16.size(); ++k) {
            bigEndian[2 * k] = static_cast<unsigned char>(raster.samples16[k] >> 8);
            bigEndian[2 * k + 1] = static_cast<unsigned char>(raster.samples16[k] & 0xff);
        }
        for (int32_t y = 0; y < raster.height; ++y) {
            rows[y] = bigEndian.data() + y * rowSamples * 2;
        }
    }
    AtomicFile file(path);
    WriteState s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.sink, OnError, OnWarning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    if (s.info == nullptr) {
        png_destroy_write_struct(&s.png, nullptr);
        throw ToolError(path + ": out of memory writing the PNG");
    }
    bool ok = WriteAll(s, file.Stream(), raster, rows.data());
    png_destroy_write_struct(&s.png, &s.info);
    if (!ok) {
        throw ToolError(path + ": cannot write the PNG: " + s.sink.message);
    }
    file.Commit();
}

} // namespace piecewise::kit
