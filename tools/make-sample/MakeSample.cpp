// Writes the bundled sample: pwxform_make_sample DATA_DIR -> DATA_DIR/sample.png, sample.gcps.
#include <cstdio>
#include <exception>
#include <string>

#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/PngFile.h"
#include "sample/SampleData.h"

// Exit codes are 2 for a wrong argument count and 1 for anything that throws while making or
// writing the files.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: pwxform_make_sample DATA_DIR\n");
        return 2;
    }
    try {
        std::string folder = argv[1];
        const int32_t width = 512, height = 384;
        piecewise::kit::WritePng(piecewise::kit::MakeSampleImage(width, height), folder + "/sample.png");
        // The control points are made for the same width and height as the image, so the two files
        // belong together. An exception here leaves sample.png already written.
        piecewise::kit::WriteFileAtomically(folder + "/sample.gcps",
                                            piecewise::kit::MakeSampleControlPoints(width, height, 64));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pwxform_make_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
