// The export's image resources byte for byte: version, resolution, seed, the frame animation with
// its padded lengths, the timeline and onion skins, and each mode's list read back by our reader.
#include "engine/io/psd/PSDExportResources.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/storage/StreamReader.hpp"
#include "tests/io/PSDTestDocument.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark::psd {
namespace exportresourcestest {

using Bytes = std::vector<uint8_t>;
using psdtest::bytesOf;
using psdtest::concat;
using psdtest::text;
using psdtest::zeros;
using psdtest::u32;

// Big-endian UTF-16 for ASCII only: each character gets a zero byte in front, so "ab" gives 00 61
// 00 62. It adds neither a count nor a closing zero; callers put those around it.
Bytes utf16(std::string_view ascii) {
    Bytes out;
    for (const char c : ascii) out.insert(out.end(), {0, uint8_t(c)});
    return out;
}

// Refused settings count as a test failure and give an empty list, so the caller can go on. Tests
// that expect a refusal call `makeExportResources` directly.
std::vector<ImageResourceBlock> resources(ExportResourceSettings settings) {
    std::optional<std::vector<ImageResourceBlock>> blocks = makeExportResources(settings);
    EXPECT_TRUE(blocks);
    return blocks.value_or(std::vector<ImageResourceBlock>{});
}

Bytes encoded(const std::vector<ImageResourceBlock>& blocks) {
    BigEndianDataStream out;
    EXPECT_TRUE(encodeImageResources(out, blocks).ok());
    return bytesOf(out);
}

// Returns a copy of the first block of the kind. If there is none, it records a failure and
// returns a default block instead of stopping the test.
ImageResourceBlock only(const std::vector<ImageResourceBlock>& blocks, ImageResourceBlock::Kind kind) {
    for (const ImageResourceBlock& block : blocks)
        if (block.kind == kind) return block;
    ADD_FAILURE() << "no block of kind " << int(kind);
    return {};
}

// The tree without the writer's key orders, which the reader never sets; the empty name's lone
// zero unit, which the reader keeps, as the empty name.
Descriptor withoutOrder(Descriptor d) {
    // The argument is a copy, so the caller's tree is untouched. The function calls itself for
    // nested descriptors and for those directly inside lists.
    d.fixedKeyOrder.reset();
    // The string is built by count, because a "\0" literal would be taken as an empty string and
    // match nothing of length one.
    if (d.name == std::string(1, '\0')) d.name.clear();
    for (auto& [key, item] : d.data) {
        if (auto* nested = std::get_if<Descriptor>(&item.value)) *nested = withoutOrder(*nested);
        if (auto* list = std::get_if<std::vector<DescriptorItem>>(&item.value))
            for (DescriptorItem& entry : *list)
                if (auto* inList = std::get_if<Descriptor>(&entry.value)) *inList = withoutOrder(*inList);
    }
    return d;
}

// Reads every block back through our reader: their kinds in order.
std::vector<ImageResourceBlock> readBack(const Bytes& bytes) {
    // The stream takes `std::byte`, so the bytes are converted one by one and then moved into it.
    std::vector<std::byte> data(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) data[i] = std::byte(bytes[i]);
    StreamReader reader(BigEndianDataStream(std::move(data)));
    std::vector<ImageResourceBlock> blocks;
    // Each read moves `nextByte` past one block, padding included, so the loop ends when the last
    // block ends exactly at the end of the data. On a failed read the loop breaks and the blocks
    // read so far are returned.
    while (reader.nextByte < int64_t(bytes.size())) {
        ResultOrError<ImageResourceBlock> block = readImageResourceBlock(reader, int64_t(bytes.size()));
        if (!block) {
            ADD_FAILURE() << "a written resource does not read back";
            break;
        }
        blocks.push_back(block.value());
    }
    return blocks;
}

std::vector<ImageResourceBlock::Kind> kindsOf(const std::vector<ImageResourceBlock>& blocks) {
    std::vector<ImageResourceBlock::Kind> kinds;
    for (const ImageResourceBlock& block : blocks) kinds.push_back(block.kind);
    return kinds;
}

// Compares the whole output with bytes put together by hand. The settings are the mode, whether
// there is a real merged image, and the last layer id, 6.
TEST(PSDExportResources, StillDocumentsHoldVersionResolutionAndSeed) {
    const std::vector<ImageResourceBlock> blocks = resources({PSDExportMode::singleFrame, true, 6});
    using Kind = ImageResourceBlock::Kind;
    EXPECT_EQ(kindsOf(blocks), (std::vector<Kind>{Kind::versionInfo, Kind::resolution, Kind::layerIdSeed}));

    // The count of 10 is the nine letters plus the closing zero unit, which makes 4 + 18 + 2 = 24
    // bytes for a name.
    const Bytes names = concat({u32(10), utf16("Flickmoth"), {0, 0}});
    // The size is 4 + 1 + 24 + 24 + 4 = 57. That is odd, so one zero byte follows that the size
    // leaves out. The two zeros after the resource number are the empty block name.
    const Bytes version = concat({text("8BIM"), {0x04, 0x21, 0, 0}, u32(57), u32(1), {1}, names, names, u32(1), {0}});
    const Bytes resolution = concat({text("8BIM"), {0x03, 0xED, 0, 0}, u32(16), {0, 0x48, 0, 0, 0, 1, 0, 1},
                                     {0, 0x48, 0, 0, 0, 1, 0, 1}});
    // The seed is one above the last id used: 6 gives 7.
    const Bytes seed = concat({text("8BIM"), {0x04, 0x14, 0, 0}, u32(4), u32(7)});
    // A block header takes 12 bytes: signature 4, number 2, empty name 2, size 4. So 12 + 16 = 28
    // here and 12 + 4 = 16 for the seed.
    EXPECT_EQ(resolution.size(), 28u);
    EXPECT_EQ(seed.size(), 16u);
    EXPECT_EQ(encoded(blocks), concat({version, resolution, seed}));

    // The embedded document of a linked file says it has no real merged image.
    const Bytes embedded = encoded(resources({PSDExportMode::psdSequence, false, 0}));
    // Byte 16 is the merged image flag: 12 bytes of header and 4 of version come before it.
    EXPECT_EQ(embedded[16], 0);
    // Our reader passes over the seed, which it has no use for.
    EXPECT_EQ(kindsOf(readBack(embedded)),
              (std::vector<Kind>{Kind::versionInfo, Kind::resolution, Kind::unknownResourceBlock}));
    EXPECT_FALSE(readBack(embedded)[0].versionInfo.hasRealMergedImageData);
    EXPECT_EQ(readBack(embedded)[0].versionInfo.writerName, "Flickmoth");
    // The seed block is last and of even length, so its value is the final four bytes: 0 + 1 = 1.
    EXPECT_EQ(Bytes(embedded.end() - 4, embedded.end()), u32(1));
}

// Checks the descriptor's values first, then the framing around it, then the way back through the
// reader. The settings give last id 4, three frames and a delay of 8.
TEST(PSDExportResources, FrameAnimationWrapsItsDescriptorInPaddedLengths) {
    const std::vector<ImageResourceBlock> blocks = resources({PSDExportMode::frameTimeline, true, 4, 3, 8});
    using Kind = ImageResourceBlock::Kind;
    EXPECT_EQ(kindsOf(blocks),
              (std::vector<Kind>{Kind::versionInfo, Kind::resolution, Kind::frameByFrameAnimationData, Kind::layerIdSeed}));
    // `only` returns a temporary, and binding a reference to its member keeps the whole block
    // alive to the end of the test.
    const Descriptor& animation = only(blocks, Kind::frameByFrameAnimationData).descriptor;
    EXPECT_EQ(*animation.fixedKeyOrder, (std::vector<std::string>{"AFSt", "FrIn", "FSts"}));
    const auto& frames = *animation.item("FrIn")->as<std::vector<DescriptorItem>>();
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        // Frame ids count from 1, and each frame carries the delay from the settings.
        EXPECT_EQ(*frames[i].as<Descriptor>()->item("FrID")->as<int32_t>(), int32_t(i + 1));
        EXPECT_EQ(*frames[i].as<Descriptor>()->item("FrDl")->as<int32_t>(), 8);
    }
    const Descriptor& state = *(*animation.item("FSts")->as<std::vector<DescriptorItem>>())[0].as<Descriptor>();
    EXPECT_EQ(*state.fixedKeyOrder, (std::vector<std::string>{"FsID", "AFrm", "FsFr", "LCnt"}));
    // AFrm is 2 for three frames, while the frame ids above run from 1 to 3.
    EXPECT_EQ(*state.item("AFrm")->as<int32_t>(), 2);
    EXPECT_EQ(state.item("FsFr")->as<std::vector<DescriptorItem>>()->size(), 3u);

    BigEndianDataStream descriptor;
    // The body comes from the descriptor's own writer, so the comparison below tests the lengths,
    // tags and padding around it.
    animation.write(descriptor);
    const Bytes body = bytesOf(descriptor);
    // Pads the four-byte number and the body together to a multiple of four. With a body of 10
    // bytes, 14 % 4 is 2, so 2 bytes are added and the stated length is 16. The outer % 4 turns a
    // pad of 4 into 0.
    const size_t innerPad = (4 - (4 + body.size()) % 4) % 4;
    const Bytes inner = concat({text("8BIMAnDs"), u32(uint32_t(4 + body.size() + innerPad)), u32(16), body, zeros(innerPad)});
    const Bytes roll = concat({text("8BIMRoll"), u32(8), zeros(20)});
    const Bytes payload = concat({inner, roll});
    // The inner part is 12 bytes plus a multiple of four and the Roll part is 32, so this comes to
    // 0; without the last % 4 it would be 4.
    const size_t outerPad = (4 - payload.size() % 4) % 4;
    const Bytes data = concat({text("maniIRFR"), u32(uint32_t(payload.size() + outerPad)), payload, zeros(outerPad)});
    BigEndianDataStream out;
    ASSERT_TRUE(writeFrameAnimationData(out, animation).ok());
    EXPECT_EQ(bytesOf(out), data);

    // Framed as resource 4000 after the version and resolution, and read back to the same tree.
    const Bytes all = encoded(blocks);
    const std::vector<ImageResourceBlock> read = readBack(all);
    // Asserted before the list is indexed.
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[2].kind, Kind::frameByFrameAnimationData);
    // Both sides are stripped, as the written tree has key orders that the read one lacks.
    EXPECT_EQ(withoutOrder(read[2].descriptor), withoutOrder(animation));
    EXPECT_EQ(Bytes(all.end() - 4, all.end()), u32(5));
}

// 48 frames at 24 per second, with a last layer id of 2.
TEST(PSDExportResources, VideoTimelineCarriesItsDurationAndOnionSkins) {
    const std::vector<ImageResourceBlock> blocks = resources({PSDExportMode::videoTimeline, true, 2, 48, 0, 24});
    using Kind = ImageResourceBlock::Kind;
    EXPECT_EQ(kindsOf(blocks), (std::vector<Kind>{Kind::versionInfo, Kind::resolution, Kind::timelineInfo,
                                                  Kind::onionSkins, Kind::layerIdSeed}));
    const Descriptor& timeline = only(blocks, Kind::timelineInfo).descriptor;
    const Descriptor& duration = *timeline.item("duration")->as<Descriptor>();
    // Frame count and rate are both scaled by 100, so 4800 / 2400 is 2 seconds. The scaling keeps
    // a rate such as 12.5 a whole number.
    EXPECT_EQ(*duration.item("numerator")->as<int32_t>(), 4800);
    EXPECT_EQ(*duration.item("denominator")->as<int32_t>(), 2400);
    EXPECT_EQ(*timeline.item("frameRate")->as<double>(), 24.0);
    // The same key is used twice: the outer item is a descriptor and the inner one is its list.
    const auto& groups = *timeline.item("audioClipGroupList")->as<Descriptor>()->item("audioClipGroupList")->as<std::vector<DescriptorItem>>();
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(*groups[0].as<Descriptor>()->item("groupID")->as<std::string>(), "00000000-0000-0000-0000-000000000000");
    const Descriptor& onion = only(blocks, Kind::onionSkins).descriptor;
    EXPECT_EQ(*onion.item("enab")->as<bool>(), false);
    EXPECT_EQ(*onion.item("BlnM")->as<int32_t>(), 7);

    const std::vector<ImageResourceBlock> read = readBack(encoded(blocks));
    ASSERT_EQ(read.size(), blocks.size());
    EXPECT_EQ(read[2].kind, Kind::timelineInfo);
    EXPECT_EQ(read[3].kind, Kind::onionSkins);
    EXPECT_EQ(withoutOrder(read[2].descriptor), withoutOrder(timeline));
    EXPECT_EQ(withoutOrder(read[3].descriptor), withoutOrder(onion));
}

// Settings whose values do not fit their fields give no resources at all, instead of a truncated
// number.
TEST(PSDExportResources, ValuesPastTheirFieldsRefuseTheRun) {
    EXPECT_EQ(timelineDenominator(12.5f), 1250);
    EXPECT_FALSE(timelineDenominator(0));
    EXPECT_FALSE(timelineDenominator(-24));
    // 3e8 times 100 is 3e10, past the 32-bit signed limit of 2147483647.
    EXPECT_FALSE(timelineDenominator(3e8f));
    // The rate is fine here, but 30,000,000 frames times 100 is 3e9, which is over the same limit.
    EXPECT_FALSE(makeExportResources({PSDExportMode::videoTimeline, true, 1, 30'000'000, 0, 24}));
    EXPECT_FALSE(makeExportResources({PSDExportMode::videoTimeline, true, 1, 10, 0, 0}));
    // A frame delay of 2^33 does not fit the 32-bit integer item.
    EXPECT_FALSE(makeExportResources({PSDExportMode::frameTimeline, true, 1, 10, int64_t(1) << 33}));
    EXPECT_FALSE(makeExportResources({PSDExportMode::singleFrame, true, int64_t(1) << 32}));
    // The seed is one higher, 2^32 - 1, which still fits 32 unsigned bits.
    EXPECT_TRUE(makeExportResources({PSDExportMode::singleFrame, true, (int64_t(1) << 32) - 2}));

    // A block of odd length gets one pad byte its size does not count.
    ImageResourceBlock version;
    version.kind = ImageResourceBlock::Kind::versionInfo;
    version.versionInfo = {1, true, "ab", "c", 1};
    const Bytes bytes = encoded({version});
    // Header 12, version 4, flag 1, "ab" 4 + 3 * 2 = 10, "c" 4 + 2 * 2 = 8, the last number 4 and
    // the pad 1, 40 bytes in all. The size field leaves out header and pad: 27.
    EXPECT_EQ(bytes.size(), 12u + 4 + 1 + 10 + 8 + 4 + 1);
    EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 12), u32(27));
    EXPECT_EQ(bytes.back(), 0);
    // The member holds more than the 32 bits written, so 2^32 must come back as an error from the
    // encoder.
    version.versionInfo.version = int64_t(1) << 32;
    BigEndianDataStream out;
    EXPECT_EQ(encodeImageResources(out, {version}).error().code, ErrorCode::writeFailed);
}

}  // namespace exportresourcestest
}  // namespace pemlark::psd
