// Writes the bundled sample: pwxform_make_sample DATA_DIR -> DATA_DIR/sample.png, sample.gcps.
#include <cstdio>
#include <exception>
#include <string>

#include <gdal.h>

#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"
#include "sample/SampleData.h"

namespace {

// The image as a PNG through GDAL's in-memory raster.
void WriteSamplePng(const piecewise::kit::SampleImage& image, const std::string& path)
{
    GDALAllRegister();
    // GDALCreateCopy takes its pixels from an open dataset, so the image is first put into a
    // three-band byte raster held in memory.
    GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", image.width, image.height, 3, GDT_Byte, nullptr);
    if (memory == nullptr) {
        throw piecewise::kit::Error("cannot make the image in memory");
    }
    // The last three arguments describe interleaved RGB: 3 bytes to the next pixel, 3 * width to
    // the next row, 1 to the next band. In a 512-wide image the green byte of pixel (1, 1) is at
    // 1536 + 3 + 1 = 1540. The const_cast is there because the parameter is non-const for reads;
    // GF_Write only reads the buffer.
    CPLErr written =
        GDALDatasetRasterIO(memory, GF_Write, 0, 0, image.width, image.height, const_cast<uint8_t*>(image.rgb.data()),
                            image.width, image.height, GDT_Byte, 3, nullptr, 3, 3 * image.width, 1);
    GDALDatasetH png = written == CE_None ? GDALCreateCopy(GDALGetDriverByName("PNG"), path.c_str(), memory, FALSE,
                                                           nullptr, nullptr, nullptr)
                                          : nullptr;
    // Closed before the check below, so the raster is released whether or not the copy succeeded.
    GDALClose(memory);
    if (png == nullptr) {
        throw piecewise::kit::Error(path + ": cannot write the PNG");
    }
    GDALClose(png);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pwxform_make_sample DATA_DIR\n");
        return 2;
    }
    try {
        std::string folder = argv[1];
        const int32_t width = 512, height = 384;
        // Both files get the same width and height, so the control points belong to this image. A
        // throw here leaves sample.gcps unwritten.
        WriteSamplePng(piecewise::kit::MakeSampleImage(width, height), folder + "/sample.png");
        piecewise::kit::WriteFileAtomically(folder + "/sample.gcps",
                                            piecewise::kit::MakeSampleControlPoints(width, height, 64));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pwxform_make_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
