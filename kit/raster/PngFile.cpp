#include "piecewise/kit/PngFile.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <png.h>
#include <sys/stat.h>

#include "files/InputFile.h"
#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"
#include "raster/Memory.h"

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
    int fileChannels = 0, fileDepth = 0; // as stored, before expansion
    bool interlaced = false;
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
    s.fileChannels = png_get_channels(s.png, s.info);
    s.fileDepth = depth;
    s.interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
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

bool ReadInterlaced(ReadState& s, png_bytep* rows) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_read_image(s.png, rows);
    png_read_end(s.png, nullptr);
    return true;
}

// One row into `row`; false when libpng fails (the data ends early, a checksum fails).
bool ReadRow(ReadState& s, png_bytep row) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_read_row(s.png, row, nullptr);
    return true;
}

bool ReadEnd(ReadState& s) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_read_end(s.png, nullptr);
    return true;
}

// Deflate expands its input at most 1032 times, so a file this size cannot hold more image data;
// the slack covers the stream's own framing on tiny files.
constexpr uint64_t kMostInflation = 1032;
constexpr uint64_t kInflationSlack = 1 << 16;

// Checks the header's size against the file and the memory before anything that size is made.
void CheckClaimedSize(const ReadState& s, const std::string& path, uint64_t fileBytes) {
    uint64_t storedRow = (uint64_t{s.width} * s.fileChannels * s.fileDepth + 7) / 8;
    uint64_t stored = storedRow * s.height;
    std::string pixels = std::to_string(s.width) + "x" + std::to_string(s.height);
    if (stored > kMostInflation * fileBytes + kInflationSlack) {
        throw Error(path + ": corrupt PNG: it claims " + pixels + " pixels, more than its " +
                        std::to_string(fileBytes) + " bytes can hold");
    }
    uint64_t needed = uint64_t{s.width} * s.height * s.channels * (s.depth / 8);
    uint64_t available = AvailableMemory();
    if (needed > available) {
        throw Error(path + ": the " + pixels + " image needs " + Megabytes(needed) + " of memory; " +
                        Megabytes(available) + " available");
    }
}

// Appends rows as they decode, so that a file whose data ends early fails at the memory of
// what it really held.
void AppendRow(Raster& raster, const std::vector<unsigned char>& row) {
    if (raster.bitDepth == 8) {
        raster.samples8.insert(raster.samples8.end(), row.begin(), row.end());
        return;
    }
    for (size_t k = 0; k + 1 < row.size(); k += 2) {
        raster.samples16.push_back(static_cast<uint16_t>((row[k] << 8) | row[k + 1]));
    }
}

struct WriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ErrorSink sink;
};

// Rows go out one at a time (16-bit samples turned big-endian in `row`), so writing needs no
// second copy of the image.
bool WriteAll(WriteState& s, std::FILE* file, const Raster& r, unsigned char* row) {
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
    const size_t rowSamples = static_cast<size_t>(r.width) * r.channels;
    for (int32_t y = 0; y < r.height; ++y) {
        if (r.bitDepth == 8) {
            png_write_row(s.png, r.samples8.data() + y * rowSamples);
            continue;
        }
        const uint16_t* samples = r.samples16.data() + y * rowSamples;
        for (size_t k = 0; k < rowSamples; ++k) {
            row[2 * k] = static_cast<unsigned char>(samples[k] >> 8);
            row[2 * k + 1] = static_cast<unsigned char>(samples[k] & 0xff);
        }
        png_write_row(s.png, row);
    }
    png_write_end(s.png, nullptr);
    return true;
}

} // namespace

Raster ReadPng(const std::string& path) {
    RefuseSpecialFile(path);
    std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw Error(path + ": cannot open");
    }
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        throw Error(path + ": not a PNG file");
    }
    struct stat info {};
    uint64_t fileBytes = fstat(fileno(file.get()), &info) == 0 && info.st_size > 0 ? uint64_t(info.st_size) : 0;
    ReadState s;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.sink, OnError, OnWarning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    if (s.info == nullptr) {
        png_destroy_read_struct(&s.png, nullptr, nullptr);
        throw Error(path + ": out of memory reading the PNG");
    }
    struct Destroy {
        ReadState& s;
        ~Destroy() { png_destroy_read_struct(&s.png, &s.info, nullptr); }
    } destroy{s};
    if (!ReadHeader(s, file.get())) {
        throw Error(path + ": corrupt PNG: " + s.sink.message);
    }
    if ((s.depth != 8 && s.depth != 16) || s.channels < 1 || s.channels > 4) {
        throw Error(path + ": corrupt PNG: unsupported layout (" + std::to_string(s.channels) + " channels of " +
                        std::to_string(s.depth) + " bits)");
    }
    CheckClaimedSize(s, path, fileBytes);
    Raster raster;
    raster.width = static_cast<int32_t>(s.width);
    raster.height = static_cast<int32_t>(s.height);
    raster.channels = s.channels;
    raster.bitDepth = s.depth;
    size_t rowBytes = static_cast<size_t>(s.width) * s.channels * (s.depth / 8);
    std::vector<unsigned char> row(rowBytes);
    if (s.interlaced) {
        // Every pass touches every row, so the whole image is held from the start.
        std::vector<unsigned char> bytes(rowBytes * s.height);
        std::vector<png_bytep> rows(s.height);
        for (png_uint_32 y = 0; y < s.height; ++y) {
            rows[y] = bytes.data() + y * rowBytes;
        }
        if (!ReadInterlaced(s, rows.data())) {
            throw Error(path + ": corrupt PNG: " + s.sink.message);
        }
        if (raster.bitDepth == 8) {
            raster.samples8 = std::move(bytes);
            return raster;
        }
        for (png_uint_32 y = 0; y < s.height; ++y) {
            std::copy(rows[y], rows[y] + rowBytes, row.begin());
            AppendRow(raster, row);
        }
        return raster;
    }
    for (png_uint_32 y = 0; y < s.height; ++y) {
        if (!ReadRow(s, row.data())) {
            throw Error(path + ": corrupt PNG: " + s.sink.message);
        }
        AppendRow(raster, row);
    }
    if (!ReadEnd(s)) {
        throw Error(path + ": corrupt PNG: " + s.sink.message);
    }
    return raster;
}

void WritePng(const Raster& raster, AtomicFile& file) {
    const std::string& path = file.Path();
    if (raster.width < 1 || raster.height < 1 || raster.channels < 1 || raster.channels > 4 ||
        (raster.bitDepth != 8 && raster.bitDepth != 16)) {
        throw Error(path + ": cannot write an image of that layout");
    }
    std::vector<unsigned char> row(raster.bitDepth == 16 ? static_cast<size_t>(raster.width) * raster.channels * 2 : 0);
    WriteState s;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.sink, OnError, OnWarning);
    s.info = s.png ? png_create_info_struct(s.png) : nullptr;
    if (s.info == nullptr) {
        png_destroy_write_struct(&s.png, nullptr);
        throw Error(path + ": out of memory writing the PNG");
    }
    bool ok = WriteAll(s, file.Stream(), raster, row.data());
    png_destroy_write_struct(&s.png, &s.info);
    if (!ok) {
        throw Error(path + ": cannot write the PNG: " + s.sink.message);
    }
}

void WritePng(const Raster& raster, const std::string& path) {
    if (raster.width < 1 || raster.height < 1 || raster.channels < 1 || raster.channels > 4 ||
        (raster.bitDepth != 8 && raster.bitDepth != 16)) {
        throw Error(path + ": cannot write an image of that layout");
    }
    AtomicFile file(path);
    WritePng(raster, file);
    file.Commit();
}

} // namespace piecewise::kit
