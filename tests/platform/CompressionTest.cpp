/*
 * Checks the LZ4 block stream, the deflate and inflate pair, the streaming raw inflater and the
 * two checksums. Inputs come from a seeded generator, so sizes and failures repeat from run to
 * run. Most tests encode a buffer, decode it whole or through a sink that receives it chunk by
 * chunk, and compare the bytes; others damage a good stream at a computed offset or build one by
 * hand. For broken streams the error code matters, and for LZ4 also how many bytes came out before
 * the failure.
 */
#include "platform/compression/Checksum.hpp"
#include "platform/compression/Compression.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace pemlark::compression {
namespace {

using Bytes = std::vector<std::byte>;

Bytes text(std::string_view s) {
    const auto* p = reinterpret_cast<const std::byte*>(s.data());
    return {p, p + s.size()};
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Lowest byte first, as the stream's size fields are stored: 1000 is 0x3E8 and becomes E8 03 00
// 00.
Bytes u32(uint32_t v) { return {std::byte(v), std::byte(v >> 8), std::byte(v >> 16), std::byte(v >> 24)}; }

// Mixes random bytes with a compressible filler. The filler holds runs of 64 equal bytes with
// values 0 to 6, so it repeats after 448 bytes; 0 percent gives pure filler and 100 percent pure
// noise. The C++ standard fixes the output of mt19937, so a seed gives the same bytes everywhere.
Bytes sample(size_t size, uint32_t seed, int randomPercent) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (size_t i = 0; i < size; ++i)
        out[i] = int(random() % 100) < randomPercent ? std::byte(random()) : std::byte(i / 64 % 7);
    return out;
}

Bytes encoded(const Bytes& input) {
    Bytes out;
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded and the test goes on with whatever was written.
    EXPECT_TRUE(lz4Encode(input, out));
    return out;
}

Bytes decoded(const Bytes& stream) {
    // The limit of 1 GiB is far above any input here, so it does not cause a failure.
    Result<Bytes> out = lz4Decode(stream, size_t(1) << 30);
    // The error is read only when there is one. After a failure the caller gets an empty buffer,
    // which then fails its comparison as well.
    EXPECT_TRUE(out) << (out ? "" : out.error().message);
    return out ? *out : Bytes{};
}

TEST(Lz4, RoundTripsAcrossBlockSizes) {
    struct Case {
        const char* label;
        size_t size;
        int randomPercent;
    };
    // The sizes sit on the edges of the block split: nothing, exactly one block, one byte more,
    // and a last block that is partly filled.
    const Case cases[] = {
        {"empty", 0, 0},
        {"one byte", 1, 100},
        {"one block exactly", LZ4_BLOCK_SIZE, 5},
        {"one byte past a block", LZ4_BLOCK_SIZE + 1, 5},
        {"zeros, many blocks", 5 * LZ4_BLOCK_SIZE + 17, 0},
        {"incompressible", 3 * LZ4_BLOCK_SIZE / 2, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes input = sample(c.size, 3, c.randomPercent);
        const Bytes stream = encoded(input);
        // Even empty input yields the end tag, and the check keeps the next line from stepping
        // back past the start.
        ASSERT_GE(stream.size(), 4u);
        EXPECT_EQ(Bytes(stream.end() - 4, stream.end()), text("bv4$"));
        EXPECT_EQ(decoded(stream), input);
    }
}

TEST(Lz4, BlocksThatDoNotShrinkAreStoredRaw) {
    const Bytes input = sample(1000, 9, 100);
    const Bytes stream = encoded(input);
    // A raw block is its tag, the decoded size and the bytes themselves, so 1000 bytes of noise
    // take 4 + 4 + 1000, plus 4 for the end tag.
    EXPECT_EQ(stream, concat({text("bv4-"), u32(1000), input, text("bv4$")}));
    const Bytes zeros(1000);
    const Bytes packed = encoded(zeros);
    // A compressed block has another tag and a second size field after the decoded size, for the
    // packed length.
    EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 8), concat({text("bv41"), u32(1000)}));
    EXPECT_LT(packed.size(), 100u);
}

TEST(Lz4, AppendsToWhatTheOutputHolds) {
    Bytes out = text("head");
    ASSERT_TRUE(lz4Encode(text("payload"), out));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), text("head"));
    EXPECT_EQ(decoded(Bytes(out.begin() + 4, out.end())), text("payload"));
}

// The first token 0x07 means no literals and a copy of 7 + 4 = 11 bytes, since LZ4 adds 4 to the
// stored length; 10 00 is the distance 16, low byte first. The token 0x50 then announces 5
// literals. That makes 16 decoded bytes from the 9 stored ones, the two sizes given in the header.
TEST(Lz4, ACompressedBlockMayReferToTheBlockBefore) {
    // The second block copies 11 bytes from 16 back, then has 5 literals.
    const Bytes block = {std::byte{0x07}, std::byte{0x10}, std::byte{0x00}, std::byte{0x50}, std::byte{'L'},
                         std::byte{'M'},  std::byte{'N'},  std::byte{'O'},  std::byte{'P'}};
    const Bytes stream = concat({text("bv4-"), u32(16), text("ABCDEFGHIJKLMNOP"), text("bv41"), u32(16), u32(9), block,
                                 text("bv4$")});
    EXPECT_EQ(decoded(stream), text("ABCDEFGHIJKLMNOPABCDEFGHIJKLMNOP"));
    // Alone, the block refers to bytes that do not exist.
    EXPECT_FALSE(lz4Decode(concat({text("bv41"), u32(16), u32(9), block}), 1 << 20));
}

TEST(Lz4, AStreamWithoutItsEndIsReadAsFarAsItGoes) {
    const Bytes input = sample(3 * LZ4_BLOCK_SIZE, 4, 10);
    Bytes stream = encoded(input);
    // Takes off just the 4-byte end tag, so the data stops cleanly between two blocks. A cut
    // inside a block or tag is an error, as the next test shows.
    stream.erase(stream.end() - 4, stream.end());
    EXPECT_EQ(decoded(stream), input);
    EXPECT_EQ(decoded(concat({stream, text("bv4$"), text("ignored after the end")})), input);
}

TEST(Lz4, DamagedStreamsFailAfterTheGoodBlocks) {
    const Bytes input = sample(2 * LZ4_BLOCK_SIZE, 5, 10);
    const Bytes stream = encoded(input);
    // Offset of the second block's tag. A compressed block starts with 12 bytes of header, and its
    // packed length lies at bytes 8 to 11; the three low bytes are enough for a block of this
    // size. This holds only while the first block is compressed, which the mostly regular sample
    // ensures.
    const size_t firstBlock = 12 + size_t(uint32_t(stream[8]) | uint32_t(stream[9]) << 8 | uint32_t(stream[10]) << 16);
    struct Case {
        const char* label;
        Bytes stream;
        ErrorCode code;
        size_t delivered;  // bytes handed out before the failure
    };
    Bytes badTag = stream;
    badTag[firstBlock + 3] = std::byte{'?'};
    Bytes lie = stream;
    lie[firstBlock + 4] = std::byte(uint8_t(lie[firstBlock + 4]) ^ 0x01);  // decoded size off by one
    Bytes corrupt = stream;
    // Starts 12 bytes in, behind the header, so tag and sizes stay valid and the failure has to
    // come from unpacking the data.
    for (size_t i = firstBlock + 12; i < firstBlock + 40; ++i) corrupt[i] = std::byte{0xFF};
    // The cuts fall at different depths of the second block: 20 bytes in is inside its data, 6
    // inside the decoded size and 2 inside the tag. The first block is delivered each time. A raw
    // block that is cut short still hands out the bytes it has, here the 9 of its text.
    const Case cases[] = {
        {"unknown tag", badTag, ErrorCode::invalid, LZ4_BLOCK_SIZE},
        {"block cut short", Bytes(stream.begin(), stream.begin() + std::ptrdiff_t(firstBlock + 20)), ErrorCode::truncated,
         LZ4_BLOCK_SIZE},
        {"header cut short", Bytes(stream.begin(), stream.begin() + std::ptrdiff_t(firstBlock + 6)), ErrorCode::truncated,
         LZ4_BLOCK_SIZE},
        {"tag cut short", Bytes(stream.begin(), stream.begin() + std::ptrdiff_t(firstBlock + 2)), ErrorCode::truncated,
         LZ4_BLOCK_SIZE},
        {"stated size wrong", lie, ErrorCode::invalid, LZ4_BLOCK_SIZE},
        {"corrupt block", corrupt, ErrorCode::invalid, LZ4_BLOCK_SIZE},
        {"impossible size", concat({text("bv41"), u32(0xFFFFFFFF), u32(4), u32(0)}), ErrorCode::invalid, 0},
        {"raw block cut short", concat({text("bv4-"), u32(100), text("only this")}), ErrorCode::truncated, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        size_t delivered = 0;
        Status status = lz4Decode(c.stream, [&](std::span<const std::byte> chunk) {
            delivered += chunk.size();
            return true;
        });
        // Has to be fatal, because a successful status holds no error to read below.
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error().code, c.code);
        EXPECT_EQ(delivered, c.delivered);
    }
}

TEST(Lz4, TheSinkCanStopEarly) {
    const Bytes stream = encoded(sample(4 * LZ4_BLOCK_SIZE, 6, 10));
    int chunks = 0;
    // Stopping is not a failure here: the sink accepts the first chunk, refuses the second, and
    // decoding reports success without a third call.
    EXPECT_TRUE(lz4Decode(stream, [&](std::span<const std::byte>) { return ++chunks < 2; }));
    EXPECT_EQ(chunks, 2);
    // The overload that returns a buffer treats its limit differently: four blocks do not fit into
    // one block's worth, so it fails instead of returning a part.
    Result<Bytes> limited = lz4Decode(stream, LZ4_BLOCK_SIZE);
    EXPECT_FALSE(limited);
}

TEST(Lz4, BlocksReferToTheInputBeforeThem) {
    // Incompressible bytes twice, 60,000 apart: the second block is all copies from the first.
    const Bytes half = sample(60'000, 12, 100);
    // LZ4 stores distances in 16 bits and reaches at most 65,535 bytes back, so 60,000 is within
    // reach. If blocks were packed without sight of earlier input, the noise would not shrink and
    // the stream would be about 120,000 bytes long.
    const Bytes input = concat({half, half});
    const Bytes stream = encoded(input);
    EXPECT_LT(stream.size(), half.size() + 2000);
    EXPECT_EQ(decoded(stream), input);
}

TEST(Lz4, DecodesInPlaceWhileBlocksFit) {
    const Bytes input = sample(3 * LZ4_BLOCK_SIZE + 100, 13, 10);
    const Bytes stream = encoded(input);
    struct Case {
        const char* label;
        size_t outSize;
        size_t inPlace;  // bytes delivered where they lie in out
    };
    // Blocks go into the buffer while they fit whole. With one byte too few, the last 100 bytes go
    // elsewhere and three blocks stay in place; with a block and a half, just the first does, as a
    // block is not split to fill the rest.
    const Case cases[] = {
        {"no room", 0, 0},
        {"room for the whole stream", input.size(), input.size()},
        {"more room than the stream", input.size() + 5000, input.size()},
        {"the last block does not fit", input.size() - 1, 3 * LZ4_BLOCK_SIZE},
        {"a block and a half", LZ4_BLOCK_SIZE + LZ4_BLOCK_SIZE / 2, LZ4_BLOCK_SIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The fill value marks untouched bytes, so the last check can prove that nothing was
        // written beyond the blocks in place.
        Bytes out(c.outSize, std::byte{0xEE});
        Bytes all;
        size_t inPlace = 0;
        const auto inOut = [&](const std::byte* p) {
            // The addresses are compared as integers, because ordering pointers into unrelated
            // buffers gives no specified result in C++.
            return !out.empty() && uintptr_t(p) >= uintptr_t(out.data()) && uintptr_t(p) < uintptr_t(out.data() + out.size());
        };
        ASSERT_TRUE(lz4DecodeInto(stream, out, [&](std::span<const std::byte> chunk) {
            if (!chunk.empty() && inOut(chunk.data())) {
                // The chunk is appended to all only afterwards, so the size of all is still the
                // offset at which this chunk belongs.
                EXPECT_EQ(chunk.data(), out.data() + all.size());  // each block right after the one before
                inPlace += chunk.size();
            }
            all.insert(all.end(), chunk.begin(), chunk.end());
            return true;
        }));
        EXPECT_EQ(all, input);
        EXPECT_EQ(inPlace, c.inPlace);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + std::ptrdiff_t(c.inPlace), input.begin()));
        EXPECT_TRUE(std::all_of(out.begin() + std::ptrdiff_t(c.inPlace), out.end(), [](std::byte b) { return b == std::byte{0xEE}; }));
    }
}

TEST(Xxh64, KnownValuesInAnyPieces) {
    struct Case {
        const char* label;
        Bytes input;
        uint64_t checksum;
    };
    // Runs of zero stripes, as in a transparent texture, broken by a byte inside a stripe.
    Bytes brokenZeros(1000, std::byte{0});
    brokenZeros.push_back(std::byte{1});
    // XXH64 works on stripes of 32 bytes. The single 1 at offset 1000 lies 8 bytes into a stripe,
    // the letters start at offset 1301, also inside one, and the total of 1382 leaves a tail of 6
    // bytes after 43 stripes.
    brokenZeros.resize(1301, std::byte{0});
    for (const std::byte b : text("PMTX")) brokenZeros.push_back(b);
    brokenZeros.resize(1382, std::byte{0});
    const Case cases[] = {
        {"zero stripes", Bytes(64, std::byte{0}), 0x257B09A147B82A19ull},
        {"zeros around a byte", brokenZeros, 0x6C1C83E6FD48475Full},
        {"empty", {}, 0xEF46DB3751D8E999ull},
        {"one byte", text("a"), 0xD24EC4F1A98C6E5Bull},
        {"three bytes", text("abc"), 0x44BC2CF5AD770999ull},
        {"stripes and a tail", text("0123456789abcdef0123456789abcdefXYZ1234567"), 0xBBE886EE223CB526ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(xxh64(c.input), c.checksum);
        // These sizes do not divide the stripe evenly, apart from 1, so the state has to carry
        // partial stripes over between updates; 31 and 33 fall just short of one and just past it.
        // Empty input makes no update at all and checks the digest of a fresh state.
        for (size_t piece : {size_t(1), size_t(5), size_t(31), size_t(33)}) {
            Xxh64 state;
            for (size_t at = 0; at < c.input.size(); at += piece)
                state.update(std::span<const std::byte>(c.input).subspan(at, std::min(piece, c.input.size() - at)));
            EXPECT_EQ(state.digest(), c.checksum) << piece;
        }
    }
}

TEST(Deflate, RoundTripsAtEveryLevel) {
    const Bytes input = sample(300'000, 7, 20);
    // In zlib's scale -1 picks the default level, 0 stores without compressing and 9 is the
    // highest, which is why 10 is refused at the end.
    for (const int level : {-1, 0, 1, 6, 9}) {
        SCOPED_TRACE(level);
        Result<Bytes> packed = deflate(input, level);
        ASSERT_TRUE(packed);
        // The limit is the exact size of the result, so reaching it is allowed; one byte less
        // fails in the next test.
        Result<Bytes> unpacked = inflate(*packed, input.size());
        ASSERT_TRUE(unpacked) << unpacked.error().message;
        EXPECT_EQ(*unpacked, input);
    }
    Result<Bytes> empty = deflate({}, -1);
    ASSERT_TRUE(empty);
    // The fallback holds one byte, so a failed inflate cannot pass for the empty result.
    EXPECT_EQ(inflate(*empty, 0).valueOr(Bytes{1}), Bytes{});
    EXPECT_FALSE(deflate(input, 10));
}

TEST(Deflate, DamagedOrOversizedStreamsFail) {
    const Bytes input = sample(100'000, 8, 30);
    const Bytes packed = *deflate(input, 6);
    struct Case {
        const char* label;
        Bytes stream;
        size_t limit;
        ErrorCode code;
    };
    Bytes garbage = packed;
    // In a deflate stream the low bits of 0xFF announce a last block of the reserved type 3, so
    // decoding fails at the very start.
    for (size_t i = 0; i < 16; ++i) garbage[i] = std::byte{0xFF};
    const Case cases[] = {
        {"cut short", Bytes(packed.begin(), packed.begin() + std::ptrdiff_t(packed.size() / 2)), input.size(),
         ErrorCode::truncated},
        {"nothing", Bytes{}, input.size(), ErrorCode::truncated},
        {"garbage", garbage, input.size(), ErrorCode::invalid},
        {"larger than allowed", packed, input.size() - 1, ErrorCode::invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Result<Bytes> out = inflate(c.stream, c.limit);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().code, c.code);
    }
    Bytes trailing = packed;
    trailing.insert(trailing.end(), 10, std::byte{0x42});
    // Bytes behind the end of the stream are ignored by this function, whereas the raw inflater
    // below refuses them.
    EXPECT_EQ(inflate(trailing, input.size()).valueOr(Bytes{}), input);
}

TEST(Crc32, KnownValuesInAnyPieces) {
    EXPECT_EQ(crc32({}), 0u);
    EXPECT_EQ(crc32(text("123456789")), 0xCBF43926u);
    // The second argument carries on from an earlier checksum, so a text checked in two pieces
    // gives the value of the whole.
    EXPECT_EQ(crc32(text("6789"), crc32(text("12345"))), 0xCBF43926u);
}

TEST(RawInflater, StreamsInChunksFedInAnyPieces) {
    const Bytes input = sample(300000, 5, 30);
    const Result<Bytes> packed = deflate(input);
    ASSERT_TRUE(packed);
    // From single bytes up to the whole stream at once, so that codes are split across writes in
    // many places.
    for (size_t piece : {size_t(1), size_t(7), size_t(4096), packed->size()}) {
        SCOPED_TRACE(piece);
        Result<RawInflater> inflater = RawInflater::create();
        ASSERT_TRUE(inflater);
        Bytes out;
        size_t largest = 0;
        const ChunkSink sink = [&](std::span<const std::byte> chunk) {
            largest = std::max(largest, chunk.size());
            out.insert(out.end(), chunk.begin(), chunk.end());
            return true;
        };
        for (size_t at = 0; at < packed->size(); at += piece) {
            // The last piece may be shorter than the others; the minimum keeps the subspan within
            // the packed data.
            ASSERT_TRUE(inflater->write(std::span(*packed).subspan(at, std::min(piece, packed->size() - at)), sink));
        }
        EXPECT_TRUE(inflater->finished());
        EXPECT_EQ(out, input);
        // One write can unpack to far more than it was given, so the output must reach the sink in
        // bounded chunks, not in one large one.
        EXPECT_LE(largest, RAW_INFLATE_CHUNK);
        EXPECT_FALSE(inflater->write(text("more"), sink));  // nothing may follow the end
    }
}

TEST(RawInflater, DamagedStreamsAndStoppingSinksFail) {
    const Result<Bytes> packed = deflate(sample(200000, 6, 50));
    ASSERT_TRUE(packed);
    const ChunkSink keep = [](std::span<const std::byte>) { return true; };
    Result<RawInflater> cut = RawInflater::create();
    // Half a stream is no error for a write, since more may follow. The caller has to ask
    // finished() after the last piece to notice a cut.
    ASSERT_TRUE(cut->write(std::span(*packed).first(packed->size() / 2), keep));
    EXPECT_FALSE(cut->finished());  // a stream cut short has not finished
    Result<RawInflater> damaged = RawInflater::create();
    EXPECT_FALSE(damaged->write(text("\xFF\xFF\xFF\xFF garbage"), keep));
    Result<RawInflater> stopped = RawInflater::create();
    const Status status = stopped->write(*packed, [](std::span<const std::byte>) { return false; });
    ASSERT_FALSE(status);
    // A sink that returns false makes the write fail as cancelled, unlike lz4Decode, which reports
    // success when its sink stops.
    EXPECT_EQ(status.error().code, ErrorCode::cancelled);
    Result<RawInflater> trailing = RawInflater::create();
    Bytes withTail = *packed;
    withTail.push_back(std::byte{0});
    // One extra byte within the same write is refused too, not just a separate write after the
    // end.
    EXPECT_FALSE(trailing->write(withTail, keep));
}

}  // namespace
}  // namespace pemlark::compression
