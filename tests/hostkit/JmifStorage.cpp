// Storing objects with their designs: exact bytes, round trips, and a reader that trusts nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "hostkit/jmif.h"
#include "hostkit/jmsc.h"
#include "hostkit/testing.h"
#include "JmifSamples.h"
#include "support/HostFixture.h"
#include "support/Reports.h"

namespace {

namespace fs = std::filesystem;
using pwtest::ModelDesigns;
using pwtest::OwnedReport;
using pwtest::ReportMessage;
using Bytes = std::vector<unsigned char>;

// The stored form written out by hand, so that a test can state exact bytes and break one thing.
class Builder {
public:
    // Each appending method returns the builder, so a stored form reads as one chain in byte
    // order.
    Builder& Raw(std::initializer_list<unsigned char> bytes)
    {
        out.insert(out.end(), bytes);
        return *this;
    }
    Builder& Magic() { return Raw({0x89, 'J', 'M', 'I', 'F', 0x0D, 0x0A, 0x1A}); }
    Builder& U32(uint32_t v)
    {
        // Shifting puts the lowest byte first whatever the byte order of the machine: 520, which
        // is 0x208, becomes 08 02 00 00.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    Builder& U64(uint64_t v)
    {
        for (int i = 0; i < 8; ++i)
            out.push_back(static_cast<unsigned char>(v >> (8 * i)));
        return *this;
    }
    Builder& Double(double d)
    {
        // The bit pattern is copied, not converted, so NaN payloads and the sign of zero reach the
        // bytes unchanged.
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        return U64(bits);
    }
    Builder& Name(const std::u16string& name)
    {
        // The length counts UTF-16 units, not bytes, and no terminator is written. "Jvertex" takes
        // 4 + 14 = 18 bytes.
        U32(static_cast<uint32_t>(name.size()));
        for (char16_t c : name) {
            out.push_back(static_cast<unsigned char>(c & 0xFF));
            out.push_back(static_cast<unsigned char>(c >> 8));
        }
        return *this;
    }
    // Magic, version 1 and the design count.
    Builder& Header(uint32_t designs) { return Magic().U32(1).U32(designs); }
    // A design with items (code, name) that name no other design.
    Builder& Design(const std::u16string& name, std::initializer_list<std::pair<uint32_t, std::u16string>> items)
    {
        // Object and list items (codes 1 and 514) also carry a design index after their name, so
        // tests write designs with such items by hand, using Name and U32.
        Name(name).U32(static_cast<uint32_t>(items.size()));
        for (const auto& [code, item] : items)
            U32(code).Name(item);
        return *this;
    }
    // Appends the crc32 of everything so far.
    Bytes Sealed() const
    {
        // Works on a copy, so the builder itself stays without a checksum and can be extended and
        // sealed again.
        Bytes sealed = out;
        const uint32_t crc = Crc32(out);
        for (int i = 0; i < 4; ++i)
            sealed.push_back(static_cast<unsigned char>(crc >> (8 * i)));
        return sealed;
    }

    static uint32_t Crc32(const Bytes& bytes)
    {
        // The usual reflected CRC-32: it starts from all ones, takes the low bit first and is
        // inverted at the end. Computing it here lets the tests check the stored checksum against
        // a second calculation.
        uint32_t crc = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            crc ^= b;
            // The inner term is a mask: 0 minus the low bit is all ones when that bit is set and
            // zero otherwise, so the polynomial is applied only for a set bit.
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    // Public so that a test can replace or damage the raw bytes, as the wrong checksum case does.
    Bytes out;
};

// Gives each test the model designs, a report for set-up calls and an empty folder of its own. The
// helpers hide the ownership of encoded buffers and check that failed decodes clean up after
// themselves.
class JmifStorage : public pwtest::HostFixture {
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        ASSERT_TRUE(designs.Make(setup.Location())) << pwtest::DescribeChain(setup.Get());
        // The process id and test name keep tests that run at the same time out of each other's
        // folder. Anything left under the same name by an earlier run is removed first.
        folder = fs::temp_directory_path() / ("jmif-storage-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // The designs and the report are released before the base class is torn down, the reverse
        // of the order in SetUp.
        designs.Destroy();
        setup.Reset();
        // One test takes write permission away from the folder. It is given back here because
        // remove_all could not delete the entries otherwise.
        fs::permissions(folder, fs::perms::owner_all);
        fs::remove_all(folder);
        HostFixture::TearDown();
    }
    unsigned char* Model(int32_t pieces)
    {
        // FillModel needs a zero-filled object, which is what the allocation gives. With three
        // vertices a polygon uses six of the nine awkward values. The caller frees the model with
        // designs.model.
        unsigned char* model = jmif_ObjectAllocate(designs.model, setup.Location());
        pwtest::FillModel(model, pieces, 3, pwtest::AwkwardDoubles());
        return model;
    }
    Bytes Encode(const unsigned char* object, const JMIF_DESIGN* design)
    {
        // The encoder hands over a heap block. It is copied into a vector and freed here, so
        // callers have nothing to release. A failed encode leaves null and 0, which gives an empty
        // vector and a recorded failure.
        unsigned char* bytes = nullptr;
        size_t size = 0;
        OwnedReport err;
        EXPECT_EQ(jmif_ObjectEncode(object, design, &bytes, &size, err.Location()), 0)
            << pwtest::DescribeChain(err.Get());
        Bytes out(bytes, bytes + size);
        jmsc_HeapFree(bytes);
        return out;
    }
    // Decodes and expects a failure; returns its message and checks nothing is left over.
    std::string DecodeFailure(const Bytes& bytes)
    {
        // Taken before the decode and compared at the end, so a partly built object or design that
        // was not released fails the test.
        const auto before = pwtest::LiveCounts::Now();
        // Both outputs start as non-null junk, so finding null afterwards proves that the decoder
        // cleared them. The address is only a marker and is not used as an object.
        unsigned char* object = reinterpret_cast<unsigned char*>(this);
        JMIF_DESIGN* design = reinterpret_cast<JMIF_DESIGN*>(this);
        OwnedReport err;
        EXPECT_EQ(jmif_ObjectDecode(bytes.data(), bytes.size(), &object, &design, err.Location()), -1);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(design, nullptr);
        // Reached with a real object only if the decode unexpectedly succeeded. The object goes
        // before its design, because freeing it needs the design.
        if (object != nullptr && object != reinterpret_cast<unsigned char*>(this)) {
            jmif_ObjectFree(&object, design, nullptr);
            jmif_DesignDestroy(design);
        }
        EXPECT_EQ(pwtest::ReportFunction(err.Get()), "jmif_ObjectDecode");
        const std::string message = ReportMessage(err.Get());
        // The report is released before the second count, so that it cannot be taken for something
        // left over.
        err.Reset();
        EXPECT_TRUE(pwtest::SameLiveCounts(before, pwtest::LiveCounts::Now()));
        return message;
    }
    static Bytes ReadFile(const fs::path& path)
    {
        // A file that cannot be opened reads as empty, so a missing file shows up as a mismatch in
        // the comparison that follows.
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const fs::path& path, const Bytes& bytes)
    {
        // Opening this way cuts an existing file to nothing first. The stream closes on return, so
        // the bytes are in the file before the next step opens it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::string> FolderEntries(const fs::path& where) const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(where))
            names.push_back(entry.path().filename().string());
        // A directory iterator has no defined order, so the names are sorted to compare with a
        // fixed list. Subfolders are listed by name but not entered.
        std::sort(names.begin(), names.end());
        return names;
    }

    // A small valid stored object: a Jvertex.
    Bytes SmallVertex(double x, double y) const
    {
        // The result is 78 bytes: 16 of header, 22 for the design name and item count, 20 for the
        // two items, 16 of data and 4 of checksum.
        Builder b;
        b.Header(1).Design(u"Jvertex", {{14, u"x"}, {14, u"y"}}).Double(x).Double(y);
        return b.Sealed();
    }

    ModelDesigns designs;
    OwnedReport setup;
    fs::path folder;
};

TEST_F(JmifStorage, AVertexIsStoredAsTheseExactLittleEndianBytes)
{
    OwnedReport err;
    unsigned char* vertex = jmif_ObjectAllocate(designs.vertex, err.Location());
    const double x = 1.0;
    // Negative zero differs from zero in the sign bit alone, which ends up in the very last data
    // byte as 0x80.
    const double y = -0.0;
    std::memcpy(vertex, &x, 8);
    std::memcpy(vertex + 8, &y, 8);
    // Compares the encoder with the builder. The literal bytes further down are there because the
    // two could share a mistake, such as the wrong byte order.
    EXPECT_EQ(Encode(vertex, designs.vertex), SmallVertex(1.0, -0.0));
    // Spelled out once, byte by byte: magic, version, one design "Jvertex" of two doubles, data, crc.
    const Bytes start = {0x89, 'J', 'M', 'I', 'F', 0x0D, 0x0A, 0x1A, 1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 'J', 0};
    const Bytes encoded = Encode(vertex, designs.vertex);
    // Must stop the test on failure, because std::equal would otherwise read past the end of a
    // shorter encoding.
    ASSERT_GE(encoded.size(), start.size());
    EXPECT_TRUE(std::equal(start.begin(), start.end(), encoded.begin()));
    // 1.0 is 0x3FF0000000000000, so its two non-zero bytes come last. These 16 bytes sit just
    // before the 4 checksum bytes.
    const Bytes data = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0x80};
    EXPECT_TRUE(std::equal(data.begin(), data.end(), encoded.end() - 4 - 16));
    jmif_ObjectFree(&vertex, designs.vertex, err.Location());
    EXPECT_FALSE(err);
}

TEST_F(JmifStorage, TextsListsAndContentsHaveTheirOwnExactBytes)
{
    OwnedReport err;
    unsigned char* object = jmif_ObjectAllocate(designs.mifObject, err.Location());
    auto* mif = reinterpret_cast<Jmif_MIFObject*>(object);
    // The euro sign is 0x20AC and is stored as AC 20, so the text tests a unit with two non-zero
    // bytes beside a plain letter.
    ASSERT_EQ(jmif_TextSet(&mif->type.string, u"A\u20ac", err.Location()), 0);
    const unsigned char payload[3] = {9, 8, 7};
    ASSERT_EQ(jmif_ContentsSet(&mif->MIFObject, payload, 3, err.Location()), 0);
    Builder b;
    b.Header(2).Design(u"Jmif_String", {{520, u"string"}});
    // The 0 after "type" is the index of Jmif_String, the design written first. The two other
    // items are plain and have no index.
    b.Name(u"Jmif_MIFObject")
        .U32(3)
        .U32(1)
        .Name(u"type")
        .U32(0)
        .U32(520)
        .Name(u"MIFDictionary")
        .U32(519)
        .Name(u"MIFObject");
    // Data: the type text (2 units), a null dictionary text, 3 bytes of contents.
    b.U32(2).Raw({'A', 0, 0xAC, 0x20}).U32(0xFFFFFFFFu).U64(3).Raw({9, 8, 7});
    // The dictionary text was never set, so it is null and is stored as length 0xFFFFFFFF, which
    // keeps it apart from an empty text of length 0. The contents size takes eight bytes, unlike
    // text lengths and list counts.
    EXPECT_EQ(Encode(object, designs.mifObject), b.Sealed());
    jmif_ObjectFree(&object, designs.mifObject, err.Location());

    unsigned char* polygon = jmif_ObjectAllocate(designs.polygon, err.Location());
    auto& list = *reinterpret_cast<Jmif_List*>(polygon);
    // Two vertices of 16 bytes each. The four doubles copied in next are x and y of the first,
    // then x and y of the second.
    list = Jmif_List{2, 0, static_cast<unsigned char*>(jmsc_HeapCalloc(2, 16))};
    const double v[4] = {1, 2, 3, 4};
    std::memcpy(list.elements, v, 32);
    Builder p;
    p.Header(2).Design(u"Jvertex", {{14, u"x"}, {14, u"y"}});
    p.Name(u"Jpolygon").U32(1).U32(514).Name(u"vertexList").U32(0);
    // The elements follow the count directly, without padding or an offset: 4 bytes of count, then
    // 32 bytes of doubles.
    p.U32(2).Double(1).Double(2).Double(3).Double(4);
    EXPECT_EQ(Encode(polygon, designs.polygon), p.Sealed());
    jmif_ObjectFree(&polygon, designs.polygon, err.Location());
    EXPECT_FALSE(err);
}

TEST_F(JmifStorage, RoundTripKeepsEveryBitAndTheDesign)
{
    unsigned char* model = Model(3);
    const Bytes bytes = Encode(model, designs.model);
    OwnedReport err;
    unsigned char* decoded = nullptr;
    JMIF_DESIGN* design = nullptr;
    // The decoder returns a design of its own, built from the bytes. It does not belong to the
    // fixture's dictionary and has to be destroyed separately.
    ASSERT_EQ(jmif_ObjectDecode(bytes.data(), bytes.size(), &decoded, &design, err.Location()), 0)
        << pwtest::DescribeChain(err.Get());
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(pwtest::Utf8(design->name), "Piecewise_Model");
    // Three lists of 16 bytes each.
    EXPECT_EQ(jmif_DesignObjectSize(design), 48);
    EXPECT_EQ(pwtest::Utf8(jmif_DesignItemName(design, 2)), "destinationRegions");
    const JMIF_DESIGN* xform = jmif_DesignItemDesign(design, 0);
    EXPECT_EQ(pwtest::Utf8(xform->name), "Jxfr_XForm");
    // Item 1 of the transform is the list of embedded objects. In such an object the contents come
    // after two 16-byte texts, hence offset 32.
    EXPECT_EQ(jmif_DesignItemOffset(jmif_DesignItemDesign(xform, 1), 2), 32);
    // Walks both objects with the decoded design, so wrong offsets or codes in that design would
    // show here as well.
    EXPECT_TRUE(pwtest::SameData(model, decoded, design));

    // The NaN payload and the negative zero are still there, bit for bit.
    const auto& source = *reinterpret_cast<Jmif_List*>(decoded + 16);
    // The second list of the model holds the source polygons, and a polygon is itself a list, so
    // this reaches the vertices of the first one.
    const auto& vertices = *reinterpret_cast<Jmif_List*>(source.elements);
    uint64_t bits[3];
    // These 24 bytes are x and y of the first vertex and x of the second, which are the first
    // three of the awkward doubles.
    std::memcpy(bits, vertices.elements, 24);
    EXPECT_EQ(bits[0], 0x8000000000000000ull);
    EXPECT_EQ(bits[1], 0x0000000000000000ull);
    EXPECT_EQ(bits[2], 0x7FF4000000C0FFEEull);

    // Encoding what was decoded gives the same bytes.
    EXPECT_EQ(Encode(decoded, design), bytes);
    // The object is freed before its design, since the call needs the design to find the nested
    // arrays.
    jmif_ObjectFree(&decoded, design, err.Location());
    jmif_DesignDestroy(design);
    jmif_ObjectFree(&model, designs.model, err.Location());
    EXPECT_FALSE(err);
}

TEST_F(JmifStorage, StoreAndLoadThroughAFile)
{
    unsigned char* model = Model(2);
    const fs::path path = folder / "model.pwm";
    OwnedReport err;
    ASSERT_EQ(jmif_ObjectStore(path.c_str(), model, designs.model, err.Location()), 0)
        << pwtest::DescribeChain(err.Get());
    // The model must be the only entry: a temporary file left behind by the store would be listed
    // too.
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"model.pwm"});
    // The file holds the encoded bytes and nothing more, so storing and encoding cannot drift
    // apart.
    EXPECT_EQ(ReadFile(path), Encode(model, designs.model));
    unsigned char* loaded = nullptr;
    JMIF_DESIGN* design = nullptr;
    ASSERT_EQ(jmif_ObjectLoad(path.c_str(), &loaded, &design, err.Location()), 0) << pwtest::DescribeChain(err.Get());
    EXPECT_TRUE(pwtest::SameData(model, loaded, design));
    jmif_ObjectFree(&loaded, design, err.Location());
    jmif_DesignDestroy(design);

    // Storing again replaces the file whole.
    unsigned char* vertex = jmif_ObjectAllocate(designs.vertex, err.Location());
    ASSERT_EQ(jmif_ObjectStore(path.c_str(), vertex, designs.vertex, err.Location()), 0);
    // The vertex is far smaller than the model it replaces, so a tail of the old file would show.
    // It was not filled in after allocation, hence the two zeros.
    EXPECT_EQ(ReadFile(path), SmallVertex(0.0, 0.0));
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"model.pwm"});
    jmif_ObjectFree(&vertex, designs.vertex, err.Location());
    jmif_ObjectFree(&model, designs.model, err.Location());
    EXPECT_FALSE(err);
}

TEST_F(JmifStorage, LoadReportsWhatIsWrongWithTheFile)
{
    // Three bytes that agree with the magic count as truncated. The text file is also shorter than
    // the magic, but it differs at once and is reported as bad magic instead.
    WriteFile(folder / "short", Bytes{0x89, 'J', 'M'});
    WriteFile(folder / "text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    // Sparse: takes no room on disk, but is refused by its size before anything is read.
    WriteFile(folder / "huge", SmallVertex(1, 2));
    // One byte over the limit of 1 << 30, so 1073741825. The content is otherwise valid, which
    // leaves the size as the only reason to refuse it.
    fs::resize_file(folder / "huge", (std::uintmax_t{1} << 30) + 1);
    // Opened without waiting for a writer, then refused.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0644), 0);
    struct Case {
        std::string name;
        std::string message;
    };
    // The messages start with the path as it was passed in, which is why the folder case keeps its
    // trailing "/.".
    const Case cases[] = {
        {"short", (folder / "short").string() + ": truncated at byte 3"},
        {"text", (folder / "text").string() + ": bad magic"},
        {"huge", (folder / "huge").string() + ": 1073741825 bytes, more than a stored object may have (1073741824)"},
        {"missing", (folder / "missing").string() + ": cannot open: No such file or directory"},
        {".", folder.string() + "/.: not a regular file"},
        {"fifo", (folder / "fifo").string() + ": not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedReport err;
        unsigned char* object = nullptr;
        JMIF_DESIGN* design = nullptr;
        // Loading a folder, a fifo or a missing file must fail with a report and hand out neither
        // an object nor a design.
        EXPECT_EQ(jmif_ObjectLoad((folder / c.name).c_str(), &object, &design, err.Location()), -1);
        EXPECT_EQ(pwtest::ReportFunction(err.Get()), "jmif_ObjectLoad");
        EXPECT_EQ(ReportMessage(err.Get()), c.message);
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(design, nullptr);
    }
}

TEST_F(JmifStorage, AFailedStoreLeavesTheExistingFileAndNoTemporaryFile)
{
    const fs::path path = folder / "kept.pwm";
    const Bytes original = SmallVertex(5.0, 6.0);
    WriteFile(path, original);
    unsigned char* model = Model(1);
    // A list that cannot be written: found while encoding, before any file is touched.
    unsigned char* broken = jmif_ObjectAllocate(designs.polygon, setup.Location());
    *reinterpret_cast<Jmif_List*>(broken) = Jmif_List{3, 0, nullptr};
    // The target "inner" is a folder with a file in it, so a finished temporary file cannot be
    // renamed over it. That makes the store fail at its last step.
    fs::create_directories(folder / "occupied" / "inner");
    WriteFile(folder / "occupied" / "inner" / "data", original);

    struct Case {
        const char* label;
        fs::path target;
        const unsigned char* object;
        const JMIF_DESIGN* design;
        std::string message;
        // Set for the case that depends on folder permissions, which do not bind the superuser.
        bool needsUnprivileged;
    };
    // An empty message means that only its beginning is checked. The first case shares its target
    // with the existing file, so writing before encoding had succeeded would damage that file.
    const Case cases[] = {
        {"object that cannot be encoded", path, broken, designs.polygon, "list vertexList has 3 elements and no array",
         false},
        {"missing folder", folder / "nowhere" / "kept.pwm", model, designs.model,
         (folder / "nowhere" / "kept.pwm").string() + ": cannot make a temporary file in " +
             (folder / "nowhere").string() + ": No such file or directory",
         false},
        {"target is a folder with contents", folder / "occupied" / "inner", model, designs.model, "", false},
        {"folder not writable", path, model, designs.model,
         path.string() + ": cannot make a temporary file in " + folder.string() + ": Permission denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsUnprivileged && ::geteuid() == 0)
            continue; // permissions do not stop the superuser
        // Read and execute still allow the folder to be listed and searched, but no new file can
        // be made in it.
        if (c.needsUnprivileged)
            fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        OwnedReport err;
        EXPECT_EQ(jmif_ObjectStore(c.target.c_str(), c.object, c.design, err.Location()), -1);
        EXPECT_EQ(pwtest::ReportFunction(err.Get()), "jmif_ObjectStore");
        if (!c.message.empty()) {
            EXPECT_EQ(ReportMessage(err.Get()), c.message);
        } else {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The rest of the message is left open.
            EXPECT_EQ(ReportMessage(err.Get()).rfind(c.target.string() + ": cannot rename ", 0), 0u)
                << ReportMessage(err.Get());
        }
        // Write permission comes back before the next case, which may need it.
        fs::permissions(folder, fs::perms::owner_all);
        // The old file must be unchanged, and all three folder levels are listed, because a
        // temporary file is made in the folder of its target and that differs between cases.
        EXPECT_EQ(ReadFile(path), original);
        EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"kept.pwm", "occupied"}));
        EXPECT_EQ(FolderEntries(folder / "occupied"), std::vector<std::string>{"inner"});
        EXPECT_EQ(FolderEntries(folder / "occupied" / "inner"), std::vector<std::string>{"data"});
    }
    *reinterpret_cast<Jmif_List*>(broken) = Jmif_List{};
    // The list was set back to empty just before, so that freeing does not walk three elements of
    // a null array.
    jmif_ObjectFree(&broken, designs.polygon, nullptr);
    jmif_ObjectFree(&model, designs.model, nullptr);
}

TEST_F(JmifStorage, EveryTruncationIsReported)
{
    unsigned char* model = Model(1);
    const Bytes bytes = Encode(model, designs.model);
    jmif_ObjectFree(&model, designs.model, nullptr);
    // Covers lengths from 0 to one byte short of the whole, so the last cuts fall inside the
    // checksum.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string message = DecodeFailure(cut);
        // A cut is reported at the end of the available bytes, so the position in the message
        // equals the length of the cut.
        const bool truncated = message == "truncated at byte " + std::to_string(length);
        // The other accepted outcome is a count that was read whole but promises more than is
        // left. The number 28 is the length of the suffix compared here.
        const bool countTooLarge =
            message.size() > 28 && message.compare(message.size() - 28, 28, " exceeds the remaining bytes") == 0;
        EXPECT_TRUE(truncated || countTooLarge) << message;
        // Below 28 bytes the cut lies in the 16-byte header or in the first design's name, which
        // takes at least 18 bytes with its length. No count is checked against the remaining bytes
        // that early, so only truncation is possible.
        if (length < 16 + 12) {
            EXPECT_TRUE(truncated) << message;
        }
    }
}

TEST_F(JmifStorage, EveryFlippedBitIsReported)
{
    unsigned char* model = Model(1);
    const Bytes bytes = Encode(model, designs.model);
    jmif_ObjectFree(&model, designs.model, nullptr);
    int checksumReports = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at)
        for (int bit = 0; bit < 8; ++bit) {
            SCOPED_TRACE(std::to_string(at) + " bit " + std::to_string(bit));
            // A fresh copy each time, so exactly one bit differs from the valid bytes.
            Bytes flipped = bytes;
            flipped[at] ^= static_cast<unsigned char>(1u << bit);
            const std::string message = DecodeFailure(flipped);
            EXPECT_FALSE(message.empty());
            // The comparison adds 1 when it is true. The total is checked at the end, to prove
            // that some flips got as far as the checksum.
            checksumReports += message == "checksum mismatch";
            if (at < 8) {
                EXPECT_EQ(message, "bad magic");
            }
            // The last four bytes are the stored checksum. Flipping a bit there leaves the object
            // intact, so no other report is possible.
            if (at >= bytes.size() - 4) {
                EXPECT_EQ(message, "checksum mismatch");
            }
        }
    // Most flips in the data (doubles, characters) leave a well-formed object that only the checksum catches.
    EXPECT_GT(checksumReports, 0);
}

TEST_F(JmifStorage, BrokenFilesGiveAReportNamingTheProblem)
{
    struct Case {
        const char* label;
        Bytes bytes;
        std::string message;
    };
    // Most cases carry a correct checksum, so the message must come from the fault in the label
    // and not from a mismatch.
    auto sealed = [](Builder b) { return b.Sealed(); };
    Builder deep;
    // A chain of 17 designs, L0 and then Lb to Lq, in which each one after the first holds the one
    // before it as an object. That is one level more than the limit of 16.
    deep.Header(17).Design(u"L0", {{14, u"v"}});
    for (uint32_t d = 1; d < 17; ++d)
        deep.Name(u"L" + std::u16string(1, static_cast<char16_t>(u'a' + d))).U32(1).U32(1).Name(u"in").U32(d - 1);
    Builder wrongCrc;
    wrongCrc.out = SmallVertex(1, 2);
    // Flips one bit of the stored checksum. These bytes are used as they are, because sealing them
    // again would append a second checksum.
    wrongCrc.out.back() ^= 0x40;
    // Several cases are tuned to pass one check and fail the next: an item count of 4000 is under
    // the limit of 4096 but over the bytes left, while 5000 fails on the limit. The 4 checksum
    // bytes count towards a truncation position: in "data missing" the data ends at byte 54, yet
    // the report says 58.
    const Case cases[] = {
        {"empty", {}, "truncated at byte 0"},
        {"wrong magic", sealed(Builder().Raw({0x89, 'J', 'M', 'I', 'X', 0x0D, 0x0A, 0x1A}).U32(1)), "bad magic"},
        {"text-mode line ends", sealed(Builder().Raw({0x89, 'J', 'M', 'I', 'F', 0x0A, 0x1A, 0}).U32(1)), "bad magic"},
        {"version 7", sealed(Builder().Magic().U32(7).U32(1)), "unsupported version 7"},
        {"version 0", sealed(Builder().Magic().U32(0)), "unsupported version 0"},
        {"no design", sealed(Builder().Header(0)), "no design"},
        {"absurd design count", sealed(Builder().Header(0xFFFFFFFFu)),
         "design count 4294967295 exceeds the limit of 256"},
        {"design name too long", sealed(Builder().Header(1).U32(5000)),
         "design name length 5000 exceeds the limit of 4096"},
        {"design name past the end", sealed(Builder().Header(1).U32(40).Raw({'J', 0})), "truncated at byte 26"},
        {"design without items", sealed(Builder().Header(1).Name(u"E").U32(0)), "design E has no items"},
        {"absurd item count", sealed(Builder().Header(1).Name(u"E").U32(4000).U32(14)),
         "item count 4000 exceeds the remaining bytes"},
        {"item count over the limit", sealed(Builder().Header(1).Name(u"E").U32(5000)),
         "design E has 5000 items, more than 4096"},
        {"unknown code", sealed(Builder().Header(1).Design(u"E", {{7, u"odd"}})), "unknown item code 7"},
        {"item name too long", sealed(Builder().Header(1).Name(u"E").U32(1).U32(14).U32(70000)),
         "item name length 70000 exceeds the limit of 4096"},
        {"design naming itself", sealed(Builder().Header(1).Name(u"E").U32(1).U32(514).Name(u"self").U32(0)),
         "item self of design E names design 0, which does not come before it"},
        {"design naming a later one",
         sealed(Builder().Header(2).Name(u"E").U32(1).U32(1).Name(u"later").U32(1).Design(u"F", {{14, u"v"}})),
         "item later of design E names design 1, which does not come before it"},
        {"repeated design name", sealed(Builder().Header(2).Design(u"E", {{14, u"v"}}).Design(u"E", {{14, u"w"}})),
         "repeated design name E"},
        {"repeated item name", sealed(Builder().Header(1).Design(u"E", {{14, u"v"}, {520, u"v"}})),
         "repeated item name v in design E"},
        {"nesting too deep", sealed(deep), "nesting deeper than 16"},
        {"design not used", sealed(Builder().Header(2).Design(u"E", {{14, u"v"}}).Design(u"F", {{14, u"w"}}).Double(1)),
         "design E is not used by the object"},
        {"designs out of order",
         sealed(Builder()
                    .Header(3)
                    .Design(u"A", {{14, u"a"}})
                    .Design(u"B", {{14, u"b"}})
                    .Name(u"R")
                    .U32(2)
                    .U32(514)
                    .Name(u"first")
                    .U32(1)
                    .U32(514)
                    .Name(u"second")
                    .U32(0)
                    .U32(0)
                    .U32(0)),
         "design A is out of order"},
        {"absurd list count",
         sealed(Builder()
                    .Header(2)
                    .Design(u"V", {{14, u"x"}})
                    .Name(u"P")
                    .U32(1)
                    .U32(514)
                    .Name(u"l")
                    .U32(0)
                    .U32(0xFFFFFFFFu)),
         "list count 4294967295 exceeds the remaining bytes"},
        {"list count past the end",
         sealed(Builder()
                    .Header(2)
                    .Design(u"V", {{14, u"x"}})
                    .Name(u"P")
                    .U32(1)
                    .U32(514)
                    .Name(u"l")
                    .U32(0)
                    .U32(3)
                    .Double(1)
                    .Double(2)),
         "list count 3 exceeds the remaining bytes"},
        {"text length past the end", sealed(Builder().Header(1).Design(u"S", {{520, u"s"}}).U32(1000).Raw({'a', 0})),
         "text length 1000 exceeds the remaining bytes"},
        {"absurd contents size", sealed(Builder().Header(1).Design(u"C", {{519, u"c"}}).U64(~uint64_t{0})),
         "contents size 18446744073709551615 exceeds the remaining bytes"},
        {"data missing", sealed(Builder().Header(1).Design(u"V", {{14, u"x"}, {14, u"y"}}).Double(1)),
         "truncated at byte 58"},
        {"bytes after the object", sealed(Builder().Header(1).Design(u"V", {{14, u"x"}}).Double(1).Raw({0, 0, 0})),
         "3 bytes after the object"},
        {"wrong checksum", wrongCrc.out, "checksum mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // DecodeFailure also checks for null outputs and for leftovers, so a new row in the table
        // gets those checks as well.
        EXPECT_EQ(DecodeFailure(c.bytes), c.message);
    }
}

// Ring { list of Path }, Path { list of V }, V { x }: ten paths, the first with `first` vertices.
Bytes Rings(uint32_t first, uint32_t vertices)
{
    // The last design, Ring, is the object's own. The two parameters are separate so that the
    // first path can claim a different number of vertices than are written.
    Builder b;
    b.Header(3).Design(u"V", {{14, u"x"}});
    b.Name(u"Path").U32(1).U32(514).Name(u"points").U32(0);
    b.Name(u"Ring").U32(1).U32(514).Name(u"paths").U32(1);
    // The ring's count of ten paths, then the count of the first path, whose vertices follow it
    // directly.
    b.U32(10).U32(first);
    for (uint32_t k = 0; k < vertices; ++k)
        b.Double(k);
    // The nine other paths are empty, but each still takes 4 bytes for its count, 36 in all.
    for (int k = 1; k < 10; ++k)
        b.U32(0);
    return b.Sealed();
}

TEST_F(JmifStorage, ACountMayOnlyUseBytesThatNothingElseIsOwed)
{
    // An honest count: three vertices take 24 bytes, which leaves exactly the 36 for the other
    // counts. With a claim of seven, 56 bytes would fit into the 60 left and run into those
    // counts.
    const Bytes fits = Rings(3, 3);
    OwnedReport err;
    unsigned char* object = nullptr;
    JMIF_DESIGN* design = nullptr;
    ASSERT_EQ(jmif_ObjectDecode(fits.data(), fits.size(), &object, &design, err.Location()), 0)
        << pwtest::DescribeChain(err.Get());
    // A ring is a single list at offset 0, so the object can be read as that list. Its first
    // element is in turn the list of the first path.
    const auto& paths = *reinterpret_cast<Jmif_List*>(object);
    EXPECT_EQ(paths.count, 10);
    EXPECT_EQ(reinterpret_cast<Jmif_List*>(paths.elements)->count, 3);
    jmif_ObjectFree(&object, design, err.Location());
    jmif_DesignDestroy(design);
    // Seven vertices would fit in the bytes left, but 36 of those bytes are owed to the counts of
    // the other nine paths: refused before anything is made for them.
    EXPECT_EQ(DecodeFailure(Rings(7, 3)), "list count 7 exceeds the remaining bytes");
}

TEST_F(JmifStorage, EncodeRefusesWhatCannotBeWalked)
{
    OwnedReport err;
    unsigned char* object = jmif_ObjectAllocate(designs.mifObject, err.Location());
    auto* mif = reinterpret_cast<Jmif_MIFObject*>(object);
    // A length of 4 without characters: following it would read through a null pointer, so the
    // encoder has to notice it first.
    mif->MIFDictionary = Jmif_Text{nullptr, 4, 0};
    // Both outputs start with junk, so the null and 0 checked below must have been set by the
    // failing call.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(this);
    size_t size = 99;
    EXPECT_EQ(jmif_ObjectEncode(object, designs.mifObject, &bytes, &size, err.Location()), -1);
    EXPECT_EQ(ReportMessage(err.Get()), "text MIFDictionary has 4 characters and no array");
    EXPECT_EQ(bytes, nullptr);
    EXPECT_EQ(size, 0u);
    // Made empty again, so that the object can be freed at the end. The report is reset as well,
    // or the next check could see the old message.
    mif->MIFDictionary = Jmif_Text{};
    err.Reset();
    EXPECT_EQ(jmif_ObjectEncode(object, nullptr, &bytes, &size, err.Location()), -1);
    EXPECT_EQ(ReportMessage(err.Get()), "not a live design");
    jmif_ObjectFree(&object, designs.mifObject, nullptr);
}

// Runs the four storage calls under three fault modes. In report mode the call does its work but
// also leaves a report, in null mode it fails without a report, and in both mode it fails with
// one.
TEST_F(JmifStorage, InjectedFaults)
{
    unsigned char* model = Model(1);
    const Bytes bytes = Encode(model, designs.model);
    const fs::path path = folder / "fault.pwm";
    for (Jtst_Operation op :
         {JTST_jmif_ObjectEncode, JTST_jmif_ObjectDecode, JTST_jmif_ObjectStore, JTST_jmif_ObjectLoad})
        for (Jtst_FaultMode mode : {JTST_FAULT_REPORT, JTST_FAULT_NULL, JTST_FAULT_BOTH}) {
            SCOPED_TRACE(std::string(jtst_OperationName(op)) + " mode " + std::to_string(mode));
            // Load needs a good file to read. For the other calls the file is removed, so that its
            // existence afterwards says something about this store alone.
            if (op == JTST_jmif_ObjectLoad)
                WriteFile(path, bytes);
            else
                fs::remove(path);
            jtst_FailCall(op, 1, mode);
            OwnedReport err;
            int32_t result = 0;
            unsigned char* object = nullptr;
            JMIF_DESIGN* design = nullptr;
            unsigned char* encoded = nullptr;
            size_t size = 0;
            switch (op) {
            case JTST_jmif_ObjectEncode:
                result = jmif_ObjectEncode(model, designs.model, &encoded, &size, err.Location());
                jmsc_HeapFree(encoded);
                break;
            case JTST_jmif_ObjectDecode:
                result = jmif_ObjectDecode(bytes.data(), bytes.size(), &object, &design, err.Location());
                break;
            case JTST_jmif_ObjectStore:
                result = jmif_ObjectStore(path.c_str(), model, designs.model, err.Location());
                // The file appears only in report mode, so a store that fails by injection must
                // not have written its target.
                EXPECT_EQ(fs::exists(path), mode == JTST_FAULT_REPORT);
                break;
            default:
                result = jmif_ObjectLoad(path.c_str(), &object, &design, err.Location());
                break;
            }
            EXPECT_EQ(result, mode == JTST_FAULT_REPORT ? 0 : -1);
            // Only decode and load return an object, and only when the call did its work. For the
            // other two the pointer keeps its initial null.
            EXPECT_EQ(object != nullptr,
                      mode == JTST_FAULT_REPORT && (op == JTST_jmif_ObjectDecode || op == JTST_jmif_ObjectLoad));
            EXPECT_EQ(static_cast<bool>(err), mode != JTST_FAULT_NULL);
            if (err) {
                EXPECT_EQ(pwtest::ReportFunction(err.Get()), jtst_OperationName(op));
                EXPECT_EQ(ReportMessage(err.Get()), "injected fault");
            }
            jmif_ObjectFree(&object, design, nullptr);
            jmif_DesignDestroy(design);
            // The fault must have been used up by the call under test, otherwise it would strike
            // in a later round.
            EXPECT_EQ(jtst_PendingFaults(), 0);
        }
    jmif_ObjectFree(&model, designs.model, nullptr);
}

} // namespace
