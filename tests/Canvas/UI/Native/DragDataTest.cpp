/*
 * Checks how dragged data is stored, listed, read and converted, from provider callbacks down to
 * single bytes. A fake provider feeds memory blocks to Win32DragInfo, which must read well-formed
 * ones and refuse the rest. DataObject and its format walker are driven directly, and a
 * DragPayload is turned into a DataObject. The DragBlocks tests convert between these blocks and
 * the wire forms other programs see. Format ids obtained from names tie the parts together.
 */
#include "Canvas/UI/DragPayload.h"
#include "Canvas/UI/Native/dragdrop/DataObject.h"
#include "Canvas/UI/Native/dragdrop/DragBlocks.h"
#include "Canvas/UI/Native/dragdrop/EnumFormatEtc.h"
#include "Canvas/UI/Native/dragdrop/HostWindowDropSource.h"
#include "Canvas/UI/Native/dragdrop/Win32DragInfo.h"

#include "kvtext/Utf8.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace UI::Native;
using testing::ElementsAre;

// The string's length counts, not its first NUL, so callers pass an explicit size when the
// expected bytes contain zeros.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// A counted block whose count field says `count`, followed by `held` bytes.
MemoryBlock countedBlock(std::uint64_t count, std::size_t held) {
    auto block = std::make_shared<std::vector<std::uint8_t>>();
    // Writes the count low byte first: 5 becomes 5 followed by seven zeros. The count is not
    // checked against held, which lets tests build blocks that claim more or less than they carry.
    for (int i = 0; i < 8; ++i)
        block->push_back(static_cast<std::uint8_t>(count >> (8 * i)));
    for (std::size_t i = 0; i < held; ++i)
        block->push_back(static_cast<std::uint8_t>('a' + i % 26));
    return block;
}

// A data provider that serves one block per format and counts the reads.
class BlockProvider : public DataProvider {
public:
    void put(const String& name, MemoryBlock block) { blocks[clipboardFormatForName(name)] = std::move(block); }

    // Answers without touching the read counter, so a test can tell a query from a fetch.
    HResult queryGetData(const FormatEtc& format) const override {
        return blocks.count(format.format) ? DataResult::Ok : DataResult::BadFormat;
    }
    HResult getData(const FormatEtc& format, StorageMedium& medium) override {
        // Counted before the failure switch, so failed fetches are included. An absent format
        // makes at() further down throw std::out_of_range.
        ++reads;
        if (failReads)
            return DataResult::Fail;
        medium.storage = kStorageGlobalMemory;
        medium.block = blocks.at(format.format);
        return DataResult::Ok;
    }

    std::map<std::uint32_t, MemoryBlock> blocks;
    int reads = 0;
    bool failReads = false;
};

// The name set is derived from the stored ids: the text format becomes "String" and anything else
// becomes "Value", so this suits providers that hold these two formats.
Win32DragInfo dragOf(const std::shared_ptr<BlockProvider>& provider, std::uint32_t effects = 1) {
    std::set<String> names;
    for (const auto& [format, block] : provider->blocks)
        names.insert(format == kUnicodeTextFormat ? String("String") : String("Value"));
    return Win32DragInfo(provider, effects, names);
}

TEST(DragFormats, BuiltInNamesHaveFixedIdsAndOthersRegisterWithThePrefix) {
    EXPECT_EQ(clipboardFormatForName("String"), 13u);
    EXPECT_EQ(clipboardFormatForName("FilePaths"), 15u);
    const std::uint32_t value = clipboardFormatForName("Value");
    EXPECT_GE(value, kFirstRegisteredFormat);
    EXPECT_EQ(clipboardFormatForName("Value"), value);
    EXPECT_NE(clipboardFormatForName("value"), value);
    EXPECT_EQ(registeredFormatName(value), "com.quorlan.datatypes.Value");
    EXPECT_EQ(DragBlocks::wireType(value), "com.quorlan.datatypes.Value");
    EXPECT_EQ(DragBlocks::wireType(13), "UTF8_STRING");
    EXPECT_EQ(DragBlocks::wireType(15), "text/uri-list");

    const FormatEtc format = formatEtcForName("String");
    EXPECT_EQ(format.format, 13u);
    EXPECT_FALSE(format.targetDevice);
    EXPECT_EQ(format.aspect, 1u);
    EXPECT_EQ(format.index, -1);
    EXPECT_EQ(format.storage, 1u);
}

TEST(Win32DragInfoText, TheTerminatorGoesAfterTheData) {
    struct TextCase {
        std::vector<std::uint8_t> block;
        const char* expected;
    };
    // Blocks hold UTF-16 units, low byte first, and reading stops at the first NUL unit or at the
    // end. In the last case 0x20, 0xAC is U+AC20, which becomes the UTF-8 bytes EA B0 A0.
    const TextCase cases[] = {
        {{'a', 0, 'b', 0, 'c', 0}, "abc"},
        {{'a', 0, 'b', 0, 'c', 0, 0, 0}, "abc"},
        {{'a', 0, 0, 0, 'c', 0}, "a"},
        // An odd byte count: the last unit's high byte is 0.
        {{'a', 0, 'b'}, "ab"},
        {{}, ""},
        {{0xE9, 0x00, 0x20, 0xAC}, "\xC3\xA9\xEA\xB0\xA0"},
    };
    for (const TextCase& c : cases) {
        auto provider = std::make_shared<BlockProvider>();
        provider->put("String", std::make_shared<std::vector<std::uint8_t>>(c.block));
        String text = "untouched";
        EXPECT_TRUE(dragOf(provider).readText("String", text));
        EXPECT_EQ(text, c.expected) << c.block.size() << " bytes";
    }
}

TEST(Win32DragInfoData, ACountedBlockMustHoldItsCountAndTheBytesAfterIt) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct DataCase {
        const char* what;
        MemoryBlock block;
        bool valid;
    };
    auto shortBlock = std::make_shared<std::vector<std::uint8_t>>(7, 0);
    // A valid block has 8 count bytes and at least as many data bytes as the count says. The check
    // must not rest on a wrapped sum: kMax - 7 plus 8 gives 0, which would seem to fit the 13
    // bytes present.
    const DataCase cases[] = {
        {"empty block", std::make_shared<std::vector<std::uint8_t>>(), false},
        {"7 bytes, no room for the count", shortBlock, false},
        {"no data", countedBlock(0, 0), true},
        {"exactly the count", countedBlock(5, 5), true},
        {"more than the count", countedBlock(3, 5), true},
        {"one byte short", countedBlock(6, 5), false},
        // count + 8 wraps to 0..7: must not pass as "fits".
        {"count that wraps with the header", countedBlock(kMax - 7, 5), false},
        {"largest count", countedBlock(kMax, 5), false},
        {"past the transfer cap", countedBlock(kMaxTransferBytes + 1, 16), false},
    };
    for (const DataCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto provider = std::make_shared<BlockProvider>();
        provider->put("Value", c.block);
        const Win32DragInfo drag = dragOf(provider);
        // The 9 marks the vector, so a refused read can be seen to leave it alone.
        std::vector<std::uint8_t> bytes{9};
        EXPECT_EQ(drag.readData("Value", bytes), c.valid);
        // The lowest count byte is enough here, since the valid cases count 0, 5 and 3.
        const std::uint64_t expectedSize = c.valid ? c.block->at(0) : 0;
        EXPECT_EQ(drag.dataSize("Value"), expectedSize);
        if (c.valid) {
            // Data past the count is left out: a count of 3 over 5 bytes yields a, b, c.
            EXPECT_EQ(bytes, std::vector<std::uint8_t>(c.block->begin() + 8, c.block->begin() + 8 + expectedSize));
        } else {
            EXPECT_THAT(bytes, ElementsAre(9));
        }
    }
}

TEST(Win32DragInfoData, ReadIntoNeedsTheExactLengthAndCopiesNothingOtherwise) {
    auto provider = std::make_shared<BlockProvider>();
    provider->put("Value", countedBlock(4, 4));
    const Win32DragInfo drag = dragOf(provider);
    char buffer[5] = {'-', '-', '-', '-', '-'};
    // The length must match exactly: 5 is refused although the four bytes would fit.
    EXPECT_FALSE(drag.readDataInto("Value", buffer, 3));
    EXPECT_FALSE(drag.readDataInto("Value", buffer, 5));
    EXPECT_EQ(std::string(buffer, 5), "-----");
    EXPECT_TRUE(drag.readDataInto("Value", buffer, 4));
    EXPECT_EQ(std::string(buffer, 5), "abcd-");
}

TEST(Win32DragInfoData, AbsentFormatsAreNotFetchedAndFailedFetchesFail) {
    auto provider = std::make_shared<BlockProvider>();
    provider->put("Value", countedBlock(2, 2));
    // The effects 0xFF are cut to their low three bits, giving 7. Names missing from the set are
    // answered without a fetch, hence zero reads.
    const Win32DragInfo drag = dragOf(provider, 0xFF);
    String text;
    EXPECT_FALSE(drag.readText("String", text));
    EXPECT_EQ(drag.dataSize("Other"), 0u);
    EXPECT_EQ(provider->reads, 0);
    EXPECT_EQ(drag.allowedEffects(), 7u);

    // Both calls below fetch again instead of using a stored result, which brings the count to 2.
    provider->failReads = true;
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(drag.readData("Value", bytes));
    EXPECT_EQ(drag.dataSize("Value"), 0u);
    EXPECT_EQ(provider->reads, 2);
}

TEST(DataObjectTest, MatchesOnStorageFormatAndAspectAndHandsOutCopies) {
    DataObject data;
    data.addEntry(formatEtcForName("String"), StorageMedium{kStorageGlobalMemory, DragBlocks::textBlock("hi")});

    FormatEtc request = formatEtcForName("String");
    EXPECT_EQ(data.queryGetData(request), DataResult::Ok);
    request.targetDevice = std::vector<std::uint8_t>{1, 2};
    request.index = 7;
    EXPECT_EQ(data.queryGetData(request), DataResult::Ok) << "device and index are not compared";
    request.format = 13 + 0x10000;
    EXPECT_EQ(data.queryGetData(request), DataResult::Ok) << "ids compare as 16-bit numbers";
    // Aspect and storage are varied in separate requests, so that either mismatch has to fail by
    // itself.
    FormatEtc otherAspect = formatEtcForName("String");
    otherAspect.aspect = 2;
    FormatEtc otherStorage = formatEtcForName("String");
    otherStorage.storage = kStorageStream;
    EXPECT_EQ(data.queryGetData(otherAspect), DataResult::BadFormat);
    EXPECT_EQ(data.queryGetData(otherStorage), DataResult::BadFormat);
    EXPECT_EQ(data.queryGetData(formatEtcForName("FilePaths")), DataResult::BadFormat);
    EXPECT_EQ(DataObject().queryGetData(formatEtcForName("String")), DataResult::BadFormat);

    StorageMedium first;
    StorageMedium second;
    ASSERT_EQ(data.getData(formatEtcForName("String"), first), DataResult::Ok);
    ASSERT_EQ(data.getData(formatEtcForName("String"), second), DataResult::Ok);
    ASSERT_TRUE(first.block && second.block);
    EXPECT_NE(first.block, second.block);
    // Overwriting and releasing the first block must affect neither the second one nor the stored
    // entry, as blocks are copied on the way out.
    first.block->assign(6, 0);
    first.block.reset();
    EXPECT_EQ(*second.block, bytesOf(std::string("h\0i\0\0\0", 6)));
    EXPECT_EQ(*data.entries()[0].medium.block, *second.block);
    EXPECT_EQ(data.getData(formatEtcForName("FilePaths"), first), DataResult::BadFormat);

    StorageMedium here;
    EXPECT_EQ(data.getDataHere(formatEtcForName("String"), here), DataResult::BadFormat);
    // The copy starts with the request's device bytes, and the call has to clear them even though
    // it returns NotImplemented.
    FormatEtc canonical = request;
    EXPECT_EQ(data.getCanonicalFormatEtc(request, canonical), DataResult::NotImplemented);
    EXPECT_FALSE(canonical.targetDevice);
}

TEST(DataObjectTest, SetDataReplacesTheMatchingEntryOrAppends) {
    DataObject data;
    data.addEntry(formatEtcForName("String"), StorageMedium{kStorageGlobalMemory, DragBlocks::textBlock("a")});
    const StorageMedium replacement{kStorageGlobalMemory, DragBlocks::textBlock("b")};
    // With the last argument false the call is refused and the stored entry stays as it was.
    EXPECT_EQ(data.setData(formatEtcForName("String"), replacement, false), DataResult::NotImplemented);
    EXPECT_EQ(*data.entries()[0].medium.block, *DragBlocks::textBlock("a"));

    EXPECT_EQ(data.setData(formatEtcForName("String"), replacement, true), DataResult::Ok);
    ASSERT_EQ(data.entries().size(), 1u);
    EXPECT_EQ(*data.entries()[0].medium.block, *DragBlocks::textBlock("b"));

    // No entry matches this format, so it is appended; the match above was replaced in place,
    // leaving one entry.
    EXPECT_EQ(data.setData(formatEtcForName("Value"), replacement, true), DataResult::Ok);
    ASSERT_EQ(data.entries().size(), 2u);
    EXPECT_EQ(data.entries()[1].format.format, clipboardFormatForName("Value"));
}

TEST(EnumFormatEtcTest, WalksClonesAndSkipsThroughTheFormats) {
    DataObject data;
    for (const char* name : {"String", "FilePaths", "Value", "Other"}) {
        FormatEtc format = formatEtcForName(name);
        // One format carries device bytes, so that the clone's output below can show that they are
        // copied along.
        if (std::string(name) == "Value")
            format.targetDevice = std::vector<std::uint8_t>{8, 0, 0, 0, 1, 2, 3, 4};
        data.addEntry(format, StorageMedium{});
    }
    std::unique_ptr<EnumFormatEtc> walker;
    EXPECT_EQ(data.enumFormatEtc(2, &walker), DataResult::NotImplemented);
    EXPECT_EQ(data.enumFormatEtc(1, nullptr), DataResult::InvalidArgument);
    ASSERT_EQ(data.enumFormatEtc(1, &walker), DataResult::Ok);

    FormatEtc out[4];
    std::uint32_t fetched = 99;
    EXPECT_EQ(walker->next(1, out, &fetched), DataResult::Ok);
    EXPECT_EQ(fetched, 1u);
    EXPECT_EQ(out[0].format, 13u);
    EXPECT_EQ(walker->next(1, out, nullptr), DataResult::Ok);

    // A clone at cursor 2 goes on from the third format, each once.
    std::unique_ptr<EnumFormatEtc> clone;
    EXPECT_EQ(walker->clone(nullptr), DataResult::InvalidArgument);
    ASSERT_EQ(walker->clone(&clone), DataResult::Ok);
    // Four are asked for and two remain, so the call fills two and returns False. Once the formats
    // are used up it returns False with a count of 0.
    EXPECT_EQ(clone->next(4, out, &fetched), DataResult::False);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(out[0].format, clipboardFormatForName("Value"));
    EXPECT_EQ(out[0].targetDevice, (std::vector<std::uint8_t>{8, 0, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(out[1].format, clipboardFormatForName("Other"));
    EXPECT_EQ(clone->next(1, out, &fetched), DataResult::False);
    EXPECT_EQ(fetched, 0u);

    // The walker still stands at 2 because the clone has its own cursor. Skipping exactly to the
    // end is Ok; going past it is False.
    EXPECT_EQ(walker->skip(2), DataResult::Ok);
    EXPECT_EQ(walker->skip(1), DataResult::False);
    EXPECT_EQ(walker->reset(), DataResult::Ok);
    EXPECT_EQ(walker->skip(std::numeric_limits<std::uint32_t>::max()), DataResult::False);
    EXPECT_EQ(walker->reset(), DataResult::Ok);
    EXPECT_EQ(walker->next(1, out, &fetched), DataResult::Ok);
    EXPECT_EQ(out[0].format, 13u);
}

TEST(DragPayloadData, NamesInOrderEachOnceTextBeforeBytes) {
    UI::DragPayload payload;
    payload.byteProviders["Value"] = [](std::vector<std::uint8_t>& bytes) { bytes = {1, 2, 3}; };
    payload.byteProviders["String"] = [](std::vector<std::uint8_t>& bytes) { bytes = {9}; };
    payload.textProviders["String"] = [] { return String("caf\xC3\xA9"); };
    payload.textProviders["Alpha"] = [] { return String("x"); };
    const DataObject data = HostWindowDropSource::payloadData(payload);
    // Four providers give three entries, in name order rather than in order of registration.
    // "String" has both kinds, and its text is used.
    ASSERT_EQ(data.entries().size(), 3u);
    EXPECT_EQ(data.entries()[0].format.format, clipboardFormatForName("Alpha"));
    EXPECT_EQ(data.entries()[1].format.format, 13u);
    EXPECT_EQ(data.entries()[2].format.format, clipboardFormatForName("Value"));
    // Four UTF-16 units and a NUL unit make 10 bytes; the two UTF-8 bytes of the last letter have
    // become the single unit 0x00E9.
    EXPECT_EQ(*data.entries()[1].medium.block, bytesOf(std::string("c\0a\0f\0\xE9\0\0\0", 10)));
    EXPECT_THAT(*data.entries()[2].medium.block, ElementsAre(3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3));
    // Other programs get the text as UTF-8.
    EXPECT_EQ(DragBlocks::toWire(13, *data.entries()[1].medium.block), bytesOf("caf\xC3\xA9"));
}

TEST(DragBlocksTest, UriListsBecomeFileListsOfDecodedPaths) {
    // Local files are kept, with an empty host or localhost. The comment, the http line, the
    // foreign host and the path with an encoded NUL are dropped. A line may end in a bare newline,
    // and the last one needs no line end.
    const auto block = DragBlocks::fromWire(
        15, bytesOf("# comment\r\nfile:///tmp/a%20b%2Fc\r\nhttp://host/x\r\nfile://elsewhere/y\n"
                    "file://localhost/home/%C3%A9\nfile:///bad%00nul\r\nfile:///tail%2"));
    const auto paths = DragBlocks::filePaths(*block);
    ASSERT_TRUE(paths);
    std::vector<std::string> utf8;
    for (const std::u16string& path : *paths)
        utf8.push_back(Util::utf16ToUtf8(path.data(), path.size()));
    // %2F decodes to a plain slash, while the cut-off escape %2 stays as text.
    EXPECT_THAT(utf8, ElementsAre("/tmp/a b/c", "/home/\xC3\xA9", "/tail%2"));

    // And back: the wire form decodes to the same paths.
    const auto wire = DragBlocks::toWire(15, *block);
    // The percent sign of the literal %2 is escaped to %25, so decoding gives the same text again.
    // The decoded slash is not turned back into %2F.
    EXPECT_EQ(std::string(wire.begin(), wire.end()),
              "file:///tmp/a%20b/c\r\nfile:///home/%C3%A9\r\nfile:///tail%252\r\n");
    EXPECT_EQ(*DragBlocks::fromWire(15, wire), *block);
}

TEST(DragBlocksTest, FileListBlocksAreCheckedBeforeTheyAreRead) {
    const MemoryBlock one = DragBlocks::fileBlock({"/a"});
    // Header, "/a" and its NUL, the list's closing NUL.
    ASSERT_EQ(one->size(), 28u);
    EXPECT_THAT(std::vector<std::uint8_t>(one->begin(), one->begin() + 20),
                ElementsAre(20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0));

    struct BadCase {
        const char* what;
        std::vector<std::uint8_t> block;
    };
    // Byte 0 is the low byte of the list's offset. 200 lies past the 28-byte block and 4 inside
    // the 20-byte header; cutting two bytes removes the closing NUL unit.
    std::vector<std::uint8_t> offsetOutside = *one;
    offsetOutside[0] = 200;
    std::vector<std::uint8_t> offsetInHeader = *one;
    offsetInHeader[0] = 4;
    std::vector<std::uint8_t> unterminated(one->begin(), one->end() - 2);
    const BadCase cases[] = {
        {"shorter than the header", std::vector<std::uint8_t>(one->begin(), one->begin() + 19)},
        {"list outside the block", offsetOutside},
        {"list inside the header", offsetInHeader},
        {"list without its end", unterminated},
    };
    for (const BadCase& c : cases)
        EXPECT_FALSE(DragBlocks::filePaths(c.block)) << c.what;
    // An empty list is valid: the result holds a value with no paths, unlike the bad blocks, which
    // give no value.
    const auto none = DragBlocks::filePaths(*DragBlocks::fileBlock({}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(DragBlocksTest, PrivateFormatsTravelAsTheirBlocks) {
    const std::uint32_t value = clipboardFormatForName("Value");
    // The block is ten bytes, an 8-byte count and the two data bytes, and crosses the wire
    // unchanged with its count.
    const MemoryBlock block = DragBlocks::byteBlock({7, 8});
    EXPECT_EQ(DragBlocks::toWire(value, *block), *block);
    EXPECT_EQ(*DragBlocks::fromWire(value, *block), *block);
    // Text is converted instead: three letters become three UTF-16 units plus a NUL unit, 8 bytes.
    EXPECT_EQ(*DragBlocks::fromWire(13, bytesOf("abc")), bytesOf(std::string("a\0b\0c\0\0\0", 8)));
}

} // namespace
