/*
 * Reads PNG files into a Raster and writes Rasters out as PNG, leaving decoding and encoding to
 * GDAL. Reading checks the size the header claims against the file's length and the available
 * memory before making any buffer of that size, then fetches interleaved samples, expands palettes
 * and widens low-bit grey. Writing puts the samples in a MEM dataset, encodes that into a /vsimem
 * file and hands the finished bytes to an AtomicFile. The overload taking a path commits the file
 * itself; the one taking an AtomicFile leaves the commit to its caller.
 */
#include "piecewise/kit/PngFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal.h>

#include "files/InputFile.h"
#include "piecewise/kit/Error.h"
#include "raster/GdalSession.h"
#include "raster/Memory.h"

namespace piecewise::kit {

namespace {

// Drops whatever closing reports. WritePng releases its PNG dataset to CloseDataset instead,
// because there the outcome of closing matters.
struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const { GDALClose(dataset); }
};
using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetCloser>;

// Deflate expands its input at most 1032 times, so a file this size cannot hold more image data;
// the slack covers the stream's own framing on tiny files.
constexpr uint64_t kMostInflation = 1032;
constexpr uint64_t kInflationSlack = 1 << 16;

// Checks the header's size against the file and the memory before anything that size is made.
void CheckClaimedSize(const std::string& path, uint64_t width, uint64_t height, uint64_t storedBits, uint64_t samples,
                      uint64_t depth)
{
    struct stat info {};
    // A file that cannot be examined counts as 0 bytes, which leaves only the slack as its
    // allowance.
    uint64_t fileBytes = stat(path.c_str(), &info) == 0 && info.st_size > 0 ? uint64_t(info.st_size) : 0;
    // Each row is rounded up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2. A 1000x1000
    // image at 24 bits per pixel needs 3,000,000 bytes, so a file of 2,000 bytes, allowed 1032 *
    // 2000 + 65536 = 2,129,536, is refused.
    uint64_t stored = (width * storedBits + 7) / 8 * height;
    std::string pixels = std::to_string(width) + "x" + std::to_string(height);
    if (stored > kMostInflation * fileBytes + kInflationSlack) {
        throw Error(path + ": corrupt PNG: it claims " + pixels + " pixels, more than its " +
                    std::to_string(fileBytes) + " bytes can hold");
    }
    // This is the decoded size, where a sample takes one or two whole bytes however few bits the
    // file stores it in.
    uint64_t needed = width * height * samples * (depth / 8);
    uint64_t available = AvailableMemory();
    if (needed > available) {
        throw Error(path + ": the " + pixels + " image needs " + Megabytes(needed) + " of memory; " +
                    Megabytes(available) + " available");
    }
}

// A palette image's indices become the palette's RGB (and alpha when it has transparency).
void ExpandPalette(GDALColorTableH table, const std::vector<uint8_t>& indices, Raster& raster)
{
    // Looks through the whole palette, not just the entries in use, so one entry that is not
    // opaque gives the image a fourth channel even if no pixel refers to it.
    int entries = GDALGetColorEntryCount(table);
    bool transparent = false;
    for (int i = 0; i < entries; ++i) {
        transparent = transparent || GDALGetColorEntry(table, i)->c4 != 255;
    }
    raster.channels = transparent ? 4 : 3;
    // Must follow the choice of channels, which sets how many samples are made.
    raster.Allocate();
    for (size_t k = 0; k < indices.size(); ++k) {
        // An index past the end of the palette keeps the zeros from Allocate: black, and fully
        // transparent when there is an alpha channel.
        const GDALColorEntry* entry = indices[k] < entries ? GDALGetColorEntry(table, indices[k]) : nullptr;
        uint8_t* out = raster.samples8.data() + k * raster.channels;
        if (entry == nullptr) {
            continue;
        }
        out[0] = static_cast<uint8_t>(entry->c1);
        out[1] = static_cast<uint8_t>(entry->c2);
        out[2] = static_cast<uint8_t>(entry->c3);
        if (transparent) {
            out[3] = static_cast<uint8_t>(entry->c4);
        }
    }
}

// Asked only after GDAL has failed to open the file, to tell a damaged PNG from some other kind of
// file. Fewer than eight bytes count as no signature.
bool HasPngSignature(const std::string& path)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char start[8] = {0};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    size_t got = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    return got == sizeof start && std::memcmp(start, signature, sizeof start) == 0;
}

} // namespace

Raster ReadPng(const std::string& path)
{
    RefuseSpecialFile(path);
    GdalSession session;
    const char* const drivers[] = {"PNG", nullptr};
    // With PNG as the only driver allowed, a raster in another format fails to open here instead
    // of being read.
    Dataset dataset(GDALOpenEx(path.c_str(), GDAL_OF_RASTER, drivers, nullptr, nullptr));
    if (!dataset) {
        VSIStatBufL info;
        if (VSIStatL(path.c_str(), &info) != 0) {
            throw Error(path + ": cannot open");
        }
        if (HasPngSignature(path)) {
            throw Error(path + ": corrupt PNG: " + session.FirstError("GDAL cannot read it"));
        }
        throw Error(path + ": not a PNG file");
    }
    Raster raster;
    raster.width = GDALGetRasterXSize(dataset.get());
    raster.height = GDALGetRasterYSize(dataset.get());
    raster.channels = GDALGetRasterCount(dataset.get());
    GDALRasterBandH first = GDALGetRasterBand(dataset.get(), 1);
    raster.bitDepth = GDALGetRasterDataType(first) == GDT_UInt16 ? 16 : 8;
    GDALColorTableH table = GDALGetRasterColorTable(first);
    const char* nbits = GDALGetMetadataItem(first, "NBITS", "IMAGE_STRUCTURE");
    // GDAL reports samples narrower than a byte as 8-bit and puts their real width in NBITS;
    // without that item the width is the data type's own.
    const int storedBits = nbits != nullptr ? std::atoi(nbits) : raster.bitDepth;
    if (raster.channels < 1 || raster.channels > 4) {
        throw Error(path + ": corrupt PNG: unsupported layout (" + std::to_string(raster.channels) + " channels)");
    }
    // A palette image is stored as one index per pixel but counted as four samples in memory, the
    // most ExpandPalette can make of it.
    CheckClaimedSize(path, raster.width, raster.height, uint64_t(storedBits) * raster.channels,
                     table != nullptr ? 4 : raster.channels, raster.bitDepth);
    GDALDataType type = raster.bitDepth == 16 ? GDT_UInt16 : GDT_Byte;
    const int bytes = raster.bitDepth / 8;
    std::vector<uint8_t> indices;
    void* target = nullptr;
    if (table != nullptr) {
        // Indices get a buffer of their own, since the raster's channel count is not settled until
        // the palette has been examined.
        indices.resize(static_cast<size_t>(raster.width) * raster.height);
        target = indices.data();
    } else {
        raster.Allocate();
        target = raster.bitDepth == 16 ? static_cast<void*>(raster.samples16.data()) : raster.samples8.data();
    }
    const int bands = table != nullptr ? 1 : raster.channels;
    // The spacings interleave the channels: 16-bit RGB, 100 pixels wide, has 6 bytes between
    // pixels, 600 between rows and 2 between channels.
    if (GDALDatasetRasterIO(dataset.get(), GF_Read, 0, 0, raster.width, raster.height, target, raster.width,
                            raster.height, type, bands, nullptr, bands * bytes,
                            static_cast<GSpacing>(raster.width) * bands * bytes, bytes) != CE_None) {
        throw Error(path + ": corrupt PNG: " + session.FirstError("the image data cannot be read"));
    }
    if (table != nullptr) {
        ExpandPalette(table, indices, raster);
    } else if (raster.bitDepth == 8 && storedBits < 8) {
        // Grey below 8 bits is widened to the full 8-bit range.
        const int most = (1 << storedBits) - 1;
        // Scales by the largest stored value, so white becomes 255: at 2 bits 2 becomes 2 * 255 /
        // 3 = 170, at 4 bits 7 becomes 7 * 255 / 15 = 119.
        for (uint8_t& sample : raster.samples8) {
            sample = static_cast<uint8_t>(sample * 255 / most);
        }
    }
    return raster;
}

// The /vsimem name carries the AtomicFile's address, so writes under way at once for different
// files do not share an encoded file.
void WritePng(const Raster& raster, AtomicFile& file)
{
    const std::string& path = file.Path();
    // The sample vector must match the dimensions exactly, because GDAL reads straight from it and
    // would run past the end of a shorter one.
    if (raster.width < 1 || raster.height < 1 || raster.channels < 1 || raster.channels > 4 ||
        (raster.bitDepth != 8 && raster.bitDepth != 16) ||
        raster.SampleCount() != (raster.bitDepth == 16 ? raster.samples16.size() : raster.samples8.size())) {
        throw Error(path + ": cannot write an image of that layout");
    }
    GdalSession session;
    const GDALDataType type = raster.bitDepth == 16 ? GDT_UInt16 : GDT_Byte;
    const int bytes = raster.bitDepth / 8;
    // GDAL's PNG driver creates a file by copying a dataset, so the samples have to become one
    // first.
    Dataset memory(
        GDALCreate(GDALGetDriverByName("MEM"), "", raster.width, raster.height, raster.channels, type, nullptr));
    if (!memory) {
        throw Error(path + ": out of memory writing the PNG");
    }
    const void* source =
        raster.bitDepth == 16 ? static_cast<const void*>(raster.samples16.data()) : raster.samples8.data();
    // The cast only satisfies the signature: with GF_Write GDAL reads from the buffer.
    if (GDALDatasetRasterIO(memory.get(), GF_Write, 0, 0, raster.width, raster.height, const_cast<void*>(source),
                            raster.width, raster.height, type, raster.channels, nullptr, raster.channels * bytes,
                            static_cast<GSpacing>(raster.width) * raster.channels * bytes, bytes) != CE_None) {
        throw Error(path + ": out of memory writing the PNG");
    }
    if (raster.HasAlpha()) {
        GDALSetRasterColorInterpretation(GDALGetRasterBand(memory.get(), raster.channels), GCI_AlphaBand);
    }
    // Encoded in memory, then handed to the caller's file in one piece.
    const std::string encoded = "/vsimem/pwxform-" + std::to_string(reinterpret_cast<uintptr_t>(&file)) + ".png";
    ScopedNoSideFiles noSideFiles;
    Dataset png(
        GDALCreateCopy(GDALGetDriverByName("PNG"), encoded.c_str(), memory.get(), FALSE, nullptr, nullptr, nullptr));
    // Closing finishes the file, so it comes before the buffer is taken, and its failure counts as
    // a failed write.
    bool written = png && CloseDataset(png.release());
    vsi_l_offset length = 0;
    // TRUE detaches the buffer and removes the /vsimem file. Doing this before the check means a
    // failed encoding leaves nothing behind there.
    GByte* data = VSIGetMemFileBuffer(encoded.c_str(), &length, TRUE);
    std::unique_ptr<GByte, decltype(&VSIFree)> owned(data, VSIFree);
    if (!written || data == nullptr) {
        throw Error(path + ": cannot write the PNG: " + session.FirstError("the encoder failed"));
    }
    file.Write(std::string_view(reinterpret_cast<const char*>(data), length));
}

void WritePng(const Raster& raster, const std::string& path)
{
    // Checked here as well, so a bad layout throws before an AtomicFile is made for the path.
    if (raster.width < 1 || raster.height < 1 || raster.channels < 1 || raster.channels > 4 ||
        (raster.bitDepth != 8 && raster.bitDepth != 16)) {
        throw Error(path + ": cannot write an image of that layout");
    }
    AtomicFile file(path);
    WritePng(raster, file);
    // Reached only when encoding and writing succeeded, as a throw above skips it.
    file.Commit();
}

} // namespace piecewise::kit
