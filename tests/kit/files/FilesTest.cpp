// Files the kit writes: atomic replacement.
#include <gtest/gtest.h>

#include <functional>

#include "piecewise/kit/AtomicFile.h"
#include "piecewise/kit/Error.h"
#include "support/TestFiles.h"

namespace {

using pwtest::TempFolder;

// path then text, appended (gcc 12 warns falsely on operator+ of two temporaries here).
std::string Message(std::string path, const char* text)
{
    path.append(text);
    return path;
}

// Only the kit's own Error is turned into text, so an exception of another type passes through and
// fails the test. The fixed "(no error)" makes an action that wrongly succeeds show up as a text
// mismatch.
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
        // The inner scope ends the writer's life without a Commit, so the checks after it see what
        // its destructor leaves behind.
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
    // The folder "missing" is never created, so the write has to fail, and the message must lead
    // with the target path rather than a temporary file's name.
    EXPECT_EQ(ErrorOf([&] { piecewise::kit::WriteFileAtomically(folder / "missing/out.txt", "x"); }),
              Message(folder / "missing/out.txt", ": cannot write (No such file or directory)"));
}

} // namespace
