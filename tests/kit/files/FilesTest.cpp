// Files the kit writes: atomic replacement, PNG in and out.
#include <gtest/gtest.h>

#include <functional>

#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"
#include "piecewise/kit/PngFile.h"
#include "support/TestFiles.h"

namespace {

using pwtest::TempFolder;

// path then text, appended (gcc 12 warns falsely on operator+ of two temporaries here).
std::string Message(std::string path, const char* text)
{
    path.append(text);
    return path;
}

std::string ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const piecewise::kit::Error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(AtomicFile, ReplacesOnlyOnCommit)
{
    TempFolder folder;
    std::string path = folder / "out.txt";
    pwtest::WriteText(path, "old");
    {
        piecewise::kit::AtomicFile file(path);
        file.Write("new, but abandoned");
        EXPECT_EQ(folder.Names().size(), 2u); // the target and the temporary file
        EXPECT_EQ(pwtest::ReadText(path), "old");
    }
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"out.txt"}));
    EXPECT_EQ(pwtest::ReadText(path), "old");
    piecewise::kit::WriteFileAtomically(path, "new");
    EXPECT_EQ(pwtest::ReadText(path), "new");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"out.txt"}));
    EXPECT_EQ(ErrorOf([&] { piecewise::kit::WriteFileAtomically(folder / "missing/out.txt", "x"); }),
              Message(folder / "missing/out.txt", ": cannot write (No such file or directory)"));
}

piecewise::kit::Raster Pattern(int32_t channels, int32_t depth)
{
    piecewise::kit::Raster r;
    r.width = 5;
    r.height = 3;
    r.channels = channels;
    r.bitDepth = depth;
    r.Allocate();
    for (size_t k = 0; k < r.SampleCount(); ++k) {
        if (depth == 16) {
            r.samples16[k] = static_cast<uint16_t>(k * 4099 + 1);
        } else {
            r.samples8[k] = static_cast<uint8_t>(k * 37 + 1);
        }
    }
    return r;
}

TEST(PngFile, EveryLayoutRoundTrips)
{
    TempFolder folder;
    for (int32_t depth : {8, 16}) {
        for (int32_t channels = 1; channels <= 4; ++channels) {
            piecewise::kit::Raster r = Pattern(channels, depth);
            std::string path = folder / "p";
            path += std::to_string(depth * 10 + channels);
            path += ".png";
            piecewise::kit::WritePng(r, path);
            piecewise::kit::Raster back = piecewise::kit::ReadPng(path);
            EXPECT_EQ(back.width, 5);
            EXPECT_EQ(back.height, 3);
            EXPECT_EQ(back.channels, channels);
            EXPECT_EQ(back.bitDepth, depth);
            EXPECT_EQ(back.samples8, r.samples8) << depth << " bit, " << channels << " channels";
            EXPECT_EQ(back.samples16, r.samples16) << depth << " bit, " << channels << " channels";
        }
    }
}

TEST(PngFile, BadFilesGiveTheirErrorAndWriteNothing)
{
    TempFolder folder;
    pwtest::WriteText(folder / "text.png", "this is not an image at all");
    piecewise::kit::WritePng(Pattern(3, 8), folder / "good.png");
    std::string good = pwtest::ReadText(folder / "good.png");
    pwtest::WriteText(folder / "cut.png", good.substr(0, good.size() / 2));
    std::string flipped = good;
    flipped[40] = static_cast<char>(flipped[40] ^ 0x55); // inside the image data: its checksum fails
    pwtest::WriteText(folder / "flipped.png", flipped);

    EXPECT_EQ(ErrorOf([&] { piecewise::kit::ReadPng(folder / "text.png"); }),
              Message(folder / "text.png", ": not a PNG file"));
    EXPECT_EQ(ErrorOf([&] { piecewise::kit::ReadPng(folder / "none.png"); }),
              Message(folder / "none.png", ": cannot open"));
    EXPECT_EQ(ErrorOf([&] {
                  piecewise::kit::ReadPng(folder / "cut.png");
              }).rfind(Message(folder / "cut.png", ": corrupt PNG: "), 0),
              0u);
    EXPECT_EQ(ErrorOf([&] {
                  piecewise::kit::ReadPng(folder / "flipped.png");
              }).rfind(Message(folder / "flipped.png", ": corrupt PNG: "), 0),
              0u);
    piecewise::kit::Raster empty;
    EXPECT_EQ(ErrorOf([&] { piecewise::kit::WritePng(empty, folder / "empty.png"); }),
              Message(folder / "empty.png", ": cannot write an image of that layout"));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"cut.png", "flipped.png", "good.png", "text.png"}));
}

} // namespace
