/*
 * Exercises the PMTX texture format by writing pixels with encodePMTX and reading them back with
 * readEngineTextureFile into a Canvas, whose filler bytes and guard zone reveal writes outside the
 * rows. Other tests build or alter file bytes by hand to reach old versions, unsupported headers,
 * cut files and damaged payloads. The reader's outcome is checked together with the pixels that
 * landed, and where damage is expected an ErrorLog compares the number of logged errors with the
 * number of damaged outcomes. An ErrorLog has to exist before the read it observes.
 */
#include "engine/core/EngineTextureFile.hpp"

#include "platform/foundation/Log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using Bytes = std::vector<std::byte>;

Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(std::byte(v));
    return out;
}

// A typical drawing: transparent, with a few opaque strokes and soft edges.
Bytes drawing(int64_t width, int64_t height, int64_t bpp, uint32_t seed) {
    Bytes pixels(size_t(width * height * bpp), std::byte{0});
    // The pixels come straight from mt19937, whose output the C++ standard fixes, so a seed gives
    // the same drawing everywhere. The stored version 2 fixture is compared with such a drawing:
    // changing the order or number of draws here breaks that test.
    std::mt19937 random(seed);
    for (int stroke = 0; stroke < 12; ++stroke) {
        // The lower bound of 1 avoids a remainder by zero for an empty drawing; the row loop below
        // then writes nothing.
        const int64_t y = int64_t(random() % uint32_t(std::max<int64_t>(height, 1)));
        const int64_t x0 = int64_t(random() % uint32_t(std::max<int64_t>(width, 1)));
        // Cut at the right edge, so a stroke never wraps into the next row.
        const int64_t length = std::min<int64_t>(width - x0, 1 + int64_t(random() % 200));
        for (int64_t dy = 0; dy < 3 && y + dy < height; ++dy)
            for (int64_t x = x0; x < x0 + length; ++x)
                for (int64_t b = 0; b < bpp; ++b)
                    pixels[size_t(((y + dy) * width + x) * bpp + b)] = std::byte(random() % 4 == 0 ? random() : 0xC0 + b);
    }
    return pixels;
}

// Pixels land in a buffer with a guard zone after the target's bytes, so that a stray write shows.
struct Canvas {
    Canvas(int64_t width, int64_t height, gpu::PixelFormat format, int64_t padding = 0, std::byte fill = std::byte{0xEE})
        : width(width), height(height), format(format) {
        const int64_t rowBytes = width * gpu::bytesPerPixel(format);
        stride = rowBytes + padding;
        // The last row carries no padding. 5 x 3 pixels of 4 bytes with 8 bytes of padding have
        // rows of 20, a stride of 28 and 2 * 28 + 20 = 76 bytes in all.
        byteCount = height > 0 ? (height - 1) * stride + rowBytes : 0;
        // The guard lies outside byteCount, so the reader is never told about it.
        memory.assign(size_t(byteCount + GUARD), fill);
    }
    [[nodiscard]] PMTXPixelTarget target() {
        // The target points into memory, so the canvas must outlive it and memory must not be
        // resized while it is in use.
        return {memory.data(), byteCount, width, height, format, stride};
    }
    // The rows without padding.
    [[nodiscard]] Bytes rows() const {
        Bytes out;
        const int64_t rowBytes = width * gpu::bytesPerPixel(format);
        for (int64_t y = 0; y < height; ++y)
            out.insert(out.end(), memory.begin() + y * stride, memory.begin() + y * stride + rowBytes);
        return out;
    }
    // Takes the same fill that the constructor got; a canvas with its own fill has to pass it
    // again.
    [[nodiscard]] bool guardIntact(std::byte fill = std::byte{0xEE}) const {
        return std::all_of(memory.end() - GUARD, memory.end(), [&](std::byte b) { return b == fill; });
    }
    static constexpr int64_t GUARD = 64;
    int64_t width, height;
    gpu::PixelFormat format;
    int64_t stride = 0;
    int64_t byteCount = 0;
    Bytes memory;
};

Bytes encode(const Bytes& pixels, int64_t w, int64_t h, gpu::PixelFormat f, PMTXCompression c) {
    Result<Bytes> file = encodePMTX(pixels, w, h, f, c);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value. A failed encode yields an empty file, and the caller carries on.
    EXPECT_TRUE(file) << (file ? "" : file.error().message);
    return file ? *file : Bytes{};
}

// Error entries of the logger whose message mentions text.
struct ErrorLog {
    ErrorLog() {
        // The callback keeps a pointer to this object, so it must stay where it was built; the
        // mutex member already rules out copying and moving.
        observation = observeLog([this](const LogEntry& e) {
            if (e.message.find("ERROR: ") == std::string::npos) return;
            // Taken both here and in count, so entries logged from another thread can't disturb
            // the vector while it is read.
            std::lock_guard lock(mutex);
            messages.push_back(e.message);
        });
    }
    int count(std::string_view text) {
        std::lock_guard lock(mutex);
        return int(std::count_if(messages.begin(), messages.end(),
                                 [&](const std::string& m) { return m.find(text) != std::string::npos; }));
    }
    std::mutex mutex;
    std::vector<std::string> messages;
    // Declared last and therefore destroyed first, while the mutex and the messages that the
    // callback uses still exist.
    LogObservation observation;
};

TEST(EngineTextureFile, OneBgraPixelByteForByte) {
    const Bytes pixel = bytes({0x11, 0x22, 0x33, 0x44});
    // The file is a 10-byte header (tag, version 3, compression 0, width and height in two bytes
    // apiece), then 4 bytes of pixels and 8 of checksum: 22 in all.
    EXPECT_EQ(encode(pixel, 1, 1, gpu::PixelFormat::bgra8Unorm, PMTXCompression::uncompressed),
              bytes({0x50, 0x4D, 0x54, 0x58, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x98, 0xCB, 0x4D, 0x84, 0x26, 0xD7, 0x57, 0x19}));  // then XXH64 of the pixels
    const Bytes compressed = *encodePMTX(pixel, 1, 1, gpu::PixelFormat::bgra8Unorm);  // the default: LZ4
    // Fatal, because the slices below need at least 13 bytes to exist.
    ASSERT_GE(compressed.size(), 22u);
    EXPECT_EQ(Bytes(compressed.begin(), compressed.begin() + 10),
              bytes({0x50, 0x4D, 0x54, 0x58, 0x03, 0x01, 0x01, 0x00, 0x01, 0x00}));
    // The fourth tag byte is left open: in this block format "bv41" marks a compressed block and
    // "bv4-" one stored as it is, and for so few pixels either may be chosen.
    EXPECT_EQ(Bytes(compressed.begin() + 10, compressed.begin() + 13), bytes({'b', 'v', '4'}));
    Canvas canvas(1, 1, gpu::PixelFormat::bgra8Unorm);
    EXPECT_EQ(readEngineTextureFile(compressed, canvas.target()), PMTXReadOutcome::decoded);
    EXPECT_EQ(canvas.rows(), pixel);
}

TEST(EngineTextureFile, SidesAreLittleEndian16Bit) {
    const Bytes file = encode(Bytes(300 * 2 * 4), 300, 2, gpu::PixelFormat::bgra8Unorm, PMTXCompression::uncompressed);
    // 300 is 0x012C, stored low byte first as 2C 01.
    EXPECT_EQ(Bytes(file.begin() + 6, file.begin() + 10), bytes({0x2C, 0x01, 0x02, 0x00}));
    EXPECT_EQ(file.size(), 10u + 300 * 2 * 4 + 8);  // header, pixels, checksum
}

TEST(EngineTextureFile, EveryPixelFormatRoundTripsWithRowsOfItsOwnWidth) {
    const gpu::PixelFormat formats[] = {
        gpu::PixelFormat::r8Unorm,     gpu::PixelFormat::r16Float,    gpu::PixelFormat::bgra8Unorm,
        gpu::PixelFormat::rgba8Unorm,  gpu::PixelFormat::rg16Float,   gpu::PixelFormat::rgba16Float,
        gpu::PixelFormat::rgba16Unorm,
    };
    struct Size {
        int64_t w, h;
    };
    const Size sizes[] = {{1, 1}, {37, 19}, {300, 200}};
    for (const gpu::PixelFormat format : formats) {
        for (const PMTXCompression compression : {PMTXCompression::uncompressed, PMTXCompression::lz4}) {
            for (const Size size : sizes) {
                SCOPED_TRACE(std::string(gpu::toString(format)) + (compression == PMTXCompression::lz4 ? " lz4 " : " raw ") +
                             std::to_string(size.w) + "x" + std::to_string(size.h));
                const int64_t bpp = gpu::bytesPerPixel(format);
                // The seed depends on width and pixel size, so the formats don't all share one
                // pattern.
                const Bytes pixels = drawing(size.w, size.h, bpp, uint32_t(size.w * 31 + bpp));
                const Bytes file = encode(pixels, size.w, size.h, format, compression);
                if (compression == PMTXCompression::uncompressed) {
                    EXPECT_EQ(file.size(), 10 + pixels.size() + 8);  // width x bytes per pixel x height, checksum
                }
                Canvas canvas(size.w, size.h, format);
                EXPECT_EQ(readEngineTextureFile(file, canvas.target()), PMTXReadOutcome::decoded);
                EXPECT_EQ(canvas.rows(), pixels);
                EXPECT_TRUE(canvas.guardIntact());
            }
        }
    }
}

TEST(EngineTextureFile, VersionOneHasNoSize) {
    // The pixels begin at byte 6, right after the compression byte. The amount to read can only
    // come from the target: 2 x 1 pixels of 4 bytes are the 8 that follow.
    const Bytes file = bytes({'P', 'M', 'T', 'X', 1, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    Canvas canvas(2, 1, gpu::PixelFormat::bgra8Unorm);
    EXPECT_EQ(readEngineTextureFile(file, canvas.target()), PMTXReadOutcome::decoded);
    EXPECT_EQ(canvas.rows(), bytes({1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(EngineTextureFile, TheTargetsSizeWinsOverTheStoredOne) {
    const Bytes pixels = drawing(64, 64, 4, 5);
    for (const PMTXCompression compression : {PMTXCompression::uncompressed, PMTXCompression::lz4}) {
        SCOPED_TRACE(int(compression));
        const Bytes file = encode(pixels, 64, 64, gpu::PixelFormat::bgra8Unorm, compression);
        // The smaller target gets a run of bytes, not a cropped picture. Its 4,096 bytes are the
        // first 16 stored rows of 256 bytes, each filling two target rows of 128.
        Canvas small(32, 32, gpu::PixelFormat::bgra8Unorm);
        EXPECT_EQ(readEngineTextureFile(file, small.target()), PMTXReadOutcome::decoded);
        EXPECT_EQ(small.rows(), Bytes(pixels.begin(), pixels.begin() + 4096));  // the first 4,096 bytes
        EXPECT_TRUE(small.guardIntact());

        Canvas large(64, 128, gpu::PixelFormat::bgra8Unorm);  // covers half of it
        // The file holds 16,384 of the 32,768 bytes wanted. Partial means that what exists was
        // written and the rest of the target left as it was.
        EXPECT_EQ(readEngineTextureFile(file, large.target()), PMTXReadOutcome::partial);
        const Bytes rows = large.rows();
        EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), rows.begin()));
        EXPECT_TRUE(std::all_of(rows.begin() + std::ptrdiff_t(pixels.size()), rows.end(),
                                [](std::byte b) { return b == std::byte{0xEE}; }));
    }
}

Bytes fixture(const std::string& name) {
    // The variable names the fixture folder; without it the path is relative to the working
    // directory. A file that can't be opened gives empty bytes, which the caller's size check
    // catches.
    const char* env = std::getenv("PEMLARK_FIXTURES");
    std::ifstream in(std::filesystem::path(env ? env : "tests/fixtures") / name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return Bytes(p, p + text.size());
}

TEST(EngineTextureFile, FilesOfEarlierWritersStillRead) {
    // Version 2, its LZ4 blocks each compressed alone.
    const Bytes file = fixture("engine-texture-v2.pmtx");
    ASSERT_EQ(file.size(), 5875u);
    const Bytes pixels = drawing(160, 120, 4, 2024);
    struct Case {
        const char* label;
        int64_t padding;
    };
    // The same file is read into tight and into padded rows, since with padding the decoded bytes
    // can't land in one piece.
    for (const Case c : {Case{"rows in one run", 0}, Case{"padded rows", 12}}) {
        SCOPED_TRACE(c.label);
        Canvas canvas(160, 120, gpu::PixelFormat::bgra8Unorm, c.padding);
        EXPECT_EQ(readEngineTextureFile(file, canvas.target()), PMTXReadOutcome::decoded);
        EXPECT_EQ(canvas.rows(), pixels);
        EXPECT_TRUE(canvas.guardIntact());
    }
}

TEST(EngineTextureFile, AnyFlippedPayloadByteIsDamageNeverSuccess) {
    const Bytes pixels = drawing(48, 40, 4, 31);  // two LZ4 blocks
    struct Case {
        const char* label;
        PMTXCompression compression;
        int64_t padding;
    };
    const Case cases[] = {
        {"lz4 into rows in one run", PMTXCompression::lz4, 0},
        {"lz4 into padded rows", PMTXCompression::lz4, 8},
        {"uncompressed", PMTXCompression::uncompressed, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes file = encode(pixels, 48, 40, gpu::PixelFormat::bgra8Unorm, c.compression);
        ErrorLog log;
        int damaged = 0, unchanged = 0;
        // Starts behind the header, because a changed version, compression or size would lead to
        // other outcomes than damage to the payload.
        for (size_t at = PMTX_HEADER_SIZE; at < file.size(); ++at) {  // the payload and the checksum
            // The lowest and the highest bit of each byte, one at a time.
            for (const int mask : {0x01, 0x80}) {
                Bytes broken = file;
                broken[at] ^= std::byte(mask);
                // A new canvas per flip, so pixels left by an earlier read can't pass for a
                // correct result.
                Canvas canvas(48, 40, gpu::PixelFormat::bgra8Unorm, c.padding);
                const PMTXReadOutcome outcome = readEngineTextureFile(broken, canvas.target());
                EXPECT_TRUE(canvas.guardIntact());
                if (outcome == PMTXReadOutcome::damaged) {
                    ++damaged;
                } else if (outcome == PMTXReadOutcome::decoded && canvas.rows() == pixels) {
                    // Accepted only when the pixels are right in full: decoded with even one wrong
                    // byte counts as a failure.
                    ++unchanged;  // e.g. a match offset moved within transparent pixels
                } else {
                    ADD_FAILURE() << "byte " << at << " mask " << mask << " outcome " << int(outcome);
                }
            }
        }
        // One error per damaged outcome and none for the unchanged ones. The log is created inside
        // the loop over cases, so the count starts from zero for each.
        EXPECT_EQ(log.count("Failed to decompress texture data: "), damaged);
        // Harmless flips must stay rare, under a tenth of the damaged ones. With none unchanged
        // this still requires some damage to be found.
        EXPECT_GT(damaged, 10 * unchanged);
        Canvas canvas(48, 40, gpu::PixelFormat::bgra8Unorm, c.padding);
        EXPECT_EQ(readEngineTextureFile(file, canvas.target()), PMTXReadOutcome::decoded);
        EXPECT_EQ(canvas.rows(), pixels);
    }
}

TEST(EngineTextureFile, TheChecksumCoversPixelsBeyondTheTarget) {
    const Bytes pixels = drawing(64, 64, 4, 41);
    Bytes file = encode(pixels, 64, 64, gpu::PixelFormat::bgra8Unorm, PMTXCompression::uncompressed);
    // Byte 15,370 of the file, while a 32 x 32 target takes only the first 4,096 pixel bytes. The
    // flip never reaches the target, so only a checksum over all stored pixels can notice it.
    file[10 + 60 * 64 * 4] ^= std::byte{0x10};  // in row 60: past a 32 × 32 target
    for (const int64_t padding : {int64_t(0), int64_t(4)}) {
        SCOPED_TRACE(padding);
        Canvas small(32, 32, gpu::PixelFormat::bgra8Unorm, padding);
        ErrorLog log;
        EXPECT_EQ(readEngineTextureFile(file, small.target()), PMTXReadOutcome::damaged);
        EXPECT_EQ(log.count("checksum"), 1);
    }
    // Without a checksum (version 2) the same damage goes unseen, as it always did.
    Bytes old = file;
    // Byte 4 is the version. Version 2 has the same 10-byte header but no checksum, so the last 8
    // bytes go as well.
    old[4] = std::byte{2};
    old.resize(old.size() - 8);
    Canvas canvas(64, 64, gpu::PixelFormat::bgra8Unorm);
    EXPECT_EQ(readEngineTextureFile(old, canvas.target()), PMTXReadOutcome::decoded);
}

TEST(EngineTextureFile, UnsupportedVersionOrCompressionLeavesTheTarget) {
    for (const auto& header : {bytes({'P', 'M', 'T', 'X', 4, 0, 1, 0, 1, 0}), bytes({'P', 'M', 'T', 'X', 2, 2, 1, 0, 1, 0})}) {
        Bytes file = header;
        // Enough pixel bytes for the 1 x 1 target, so the refusal comes from version 4 or
        // compression 2 and not from a short file.
        file.insert(file.end(), {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}});
        Canvas canvas(1, 1, gpu::PixelFormat::bgra8Unorm);
        ErrorLog log;
        EXPECT_EQ(readEngineTextureFile(file, canvas.target()), PMTXReadOutcome::unsupported);
        EXPECT_EQ(canvas.rows(), bytes({0xEE, 0xEE, 0xEE, 0xEE}));
        // Unsupported is kept apart from damaged: the target stays as it was and no failure is
        // logged.
        EXPECT_EQ(log.count("Failed"), 0);
    }
    Canvas canvas(1, 1, gpu::PixelFormat::bgra8Unorm);
    EXPECT_EQ(readEngineTextureFile(bytes({0x89, 'P', 'N', 'G', 0, 0, 0, 0, 0, 0, 0}), canvas.target()),
              PMTXReadOutcome::notEngineTextureFile);
}

TEST(EngineTextureFile, PaddedRowsReceiveTheirBytesAndNothingElseIsWritten) {
    const Bytes pixels = drawing(5, 3, 4, 9);
    Bytes file = encode(pixels, 5, 3, gpu::PixelFormat::bgra8Unorm, PMTXCompression::uncompressed);
    // The checksum now sits at byte 70, after 10 bytes of header and 60 of pixels, and no longer
    // at the end. The reader has to find it from the stored size.
    file.insert(file.end(), 100, std::byte{0x77});  // extra bytes after the last row
    Canvas canvas(5, 3, gpu::PixelFormat::bgra8Unorm, 8, std::byte{0x55});
    EXPECT_EQ(readEngineTextureFile(file, canvas.target()), PMTXReadOutcome::decoded);
    EXPECT_EQ(canvas.rows(), pixels);
    // Rows are 20 bytes at a stride of 28, so bytes 20 to 27 of the first two rows are padding.
    // The last row has none; the guard follows it directly.
    for (int64_t y = 0; y + 1 < 3; ++y)
        for (int64_t i = 20; i < 28; ++i) EXPECT_EQ(canvas.memory[size_t(y * 28 + i)], std::byte{0x55});
    EXPECT_TRUE(canvas.guardIntact(std::byte{0x55}));

    const Bytes taller = drawing(5, 6, 4, 9);
    const Bytes compressed = encode(taller, 5, 6, gpu::PixelFormat::bgra8Unorm, PMTXCompression::lz4);
    Canvas lz4Canvas(5, 3, gpu::PixelFormat::bgra8Unorm, 8, std::byte{0x55});
    EXPECT_EQ(readEngineTextureFile(compressed, lz4Canvas.target()), PMTXReadOutcome::decoded);
    // Half of the stored rows, 60 of 120 bytes. Filling the whole target counts as decoded even
    // though the file holds more.
    EXPECT_EQ(lz4Canvas.rows(), Bytes(taller.begin(), taller.begin() + 60));
    EXPECT_TRUE(lz4Canvas.guardIntact(std::byte{0x55}));
}

TEST(EngineTextureFile, ATargetSmallerThanItsRowsGetsOnlyTheRowsThatFit) {
    const Bytes file = encode(drawing(4, 4, 4, 3), 4, 4, gpu::PixelFormat::bgra8Unorm, PMTXCompression::uncompressed);
    Canvas canvas(4, 4, gpu::PixelFormat::bgra8Unorm);
    PMTXPixelTarget target = canvas.target();
    // Rows are 16 bytes, so 40 bytes hold two rows and 8 bytes over. The third row must not be
    // started: everything from byte 32 on keeps its filler.
    target.byteCount = 40;  // two whole rows and a part
    EXPECT_EQ(readEngineTextureFile(file, target), PMTXReadOutcome::partial);
    EXPECT_TRUE(std::all_of(canvas.memory.begin() + 32, canvas.memory.end(), [](std::byte b) { return b == std::byte{0xEE}; }));
}

TEST(EngineTextureFile, TruncatedFilesNeverReadOrWritePastTheirBuffers) {
    const Bytes pixels = drawing(200, 200, 4, 11);  // several LZ4 blocks
    for (const PMTXCompression compression : {PMTXCompression::uncompressed, PMTXCompression::lz4}) {
        const Bytes file = encode(pixels, 200, 200, gpu::PixelFormat::bgra8Unorm, compression);
        ErrorLog log;
        int damaged = 0;
        // Tries every length up to 64, which covers the header and the start of the payload, then
        // steps by 97 to keep the run short. At least 4 bytes remain, so the file tag is whole.
        for (size_t length = 4; length < file.size(); length += (length < 64 ? 1 : 97)) {
            SCOPED_TRACE(length);
            // A copy instead of a view of the full file: the bytes behind the cut are really gone,
            // and a memory checker can report a read beyond them.
            const Bytes cut(file.begin(), file.begin() + std::ptrdiff_t(length));  // exactly that long
            Canvas canvas(200, 200, gpu::PixelFormat::bgra8Unorm);
            const PMTXReadOutcome outcome = readEngineTextureFile(cut, canvas.target());
            EXPECT_NE(outcome, PMTXReadOutcome::decoded);
            EXPECT_NE(outcome, PMTXReadOutcome::unsupported);
            if (outcome == PMTXReadOutcome::damaged) ++damaged;
            EXPECT_TRUE(canvas.guardIntact());
            // What was decoded is a prefix of the pixels; the rest is as it was.
            const Bytes rows = canvas.rows();
            // Searches from the back for the last byte that is no longer filler. If the last
            // decoded pixels happen to equal the filler, the prefix just comes out shorter and the
            // comparison still holds.
            const auto firstUntouched = std::find_if(rows.rbegin(), rows.rend(), [](std::byte b) { return b != std::byte{0xEE}; });
            // The distance to rend is the length of the written prefix: 100 if index 99 was the
            // last byte changed, 0 if nothing was written.
            const size_t decoded = size_t(rows.rend() - firstUntouched);
            EXPECT_TRUE(std::equal(rows.begin(), rows.begin() + std::ptrdiff_t(decoded), pixels.begin()));
        }
        EXPECT_GT(damaged, 0);
        EXPECT_EQ(log.count("Failed to decompress texture data: "), damaged);
    }
}

// An uncompressed file whose stored size claims far more pixels than it holds: its checksum
// would lie past the end of the file.
TEST(EngineTextureFile, AStoredSizeBeyondTheFileIsNoChecksumRead) {
    Bytes file = encode(Bytes(4), 1, 1, gpu::PixelFormat::bgra8Unorm, PMTXCompression::uncompressed);
    // 65,535 x 65,535 x 4 is about 17 billion bytes, beyond 32 bits, so a size computed in 32 bits
    // would wrap to a smaller number.
    file[6] = file[7] = file[8] = file[9] = std::byte{0xFF};  // 65535 x 65535
    ErrorLog log;
    Canvas canvas(4, 4, gpu::PixelFormat::bgra8Unorm);
    // Damaged and not partial: the file states a size, and its 22 bytes fall short of it.
    EXPECT_EQ(readEngineTextureFile(file, canvas.target()), PMTXReadOutcome::damaged);
    EXPECT_TRUE(canvas.guardIntact());
    EXPECT_EQ(log.count("Failed to decompress texture data: "), 1);
}

TEST(EngineTextureFile, DamagedBlocksAreErrorsNotCrashes) {
    const Bytes pixels = drawing(128, 128, 4, 21);
    const Bytes file = encode(pixels, 128, 128, gpu::PixelFormat::bgra8Unorm, PMTXCompression::lz4);
    // Overwrites a 32-bit field, low byte first: 70,000 is 0x00011170 and becomes 70 11 01 00.
    auto u32 = [](Bytes& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + size_t(i)] = std::byte((v >> (8 * i)) & 0xFF);
    };
    struct Case {
        const char* label;
        std::function<void(Bytes&)> damage;
    };
    // Offsets into the first LZ4 block, which starts behind the 10-byte header: the tag at 10 to
    // 13, the decoded size at 14, the encoded size at 18 and the compressed body from 22.
    const Case cases[] = {
        {"unknown block tag", [](Bytes& f) { f[13] = std::byte{'x'}; }},
        {"decoded size larger than the block", [&](Bytes& f) { u32(f, 14, 70000); }},
        {"decoded size smaller than the block", [&](Bytes& f) { u32(f, 14, 100); }},
        {"encoded size past the end", [&](Bytes& f) { u32(f, 18, 0x7FFFFFFF); }},
        {"impossible expansion", [&](Bytes& f) { u32(f, 14, 0xFFFFFFF0); }},
        {"corrupt block body", [](Bytes& f) {
             for (size_t i = 22; i < 60 && i < f.size(); ++i) f[i] = std::byte{0xFF};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Bytes broken = file;
        c.damage(broken);
        Canvas canvas(128, 128, gpu::PixelFormat::bgra8Unorm);
        ErrorLog log;
        EXPECT_EQ(readEngineTextureFile(broken, canvas.target()), PMTXReadOutcome::damaged);
        // Exactly one message per file, even when the damage could upset several later steps.
        EXPECT_EQ(log.count("Failed to decompress texture data: "), 1);
        EXPECT_TRUE(canvas.guardIntact());
    }

    // Random damage anywhere in the payload: whatever comes out, nothing strays.
    std::mt19937 random(77);
    for (int round = 0; round < 300; ++round) {
        Bytes broken = file;
        // The header is spared, so the reader gets as far as the blocks. The outcome goes
        // unchecked because a random byte may equal the old one or change nothing visible; only
        // the guard counts.
        for (int flips = 0; flips < 4; ++flips) broken[10 + random() % (broken.size() - 10)] = std::byte(random());
        Canvas canvas(128, 128, gpu::PixelFormat::bgra8Unorm);
        (void)readEngineTextureFile(broken, canvas.target());
        EXPECT_TRUE(canvas.guardIntact());
    }
}

TEST(EngineTextureFile, HeadersCutShortAreDamaged) {
    ErrorLog log;
    // Lengths of 4, 5 and 9 bytes: no version, no compression, and one byte short of the 10 that
    // version 2 needs.
    for (const auto& file : {bytes({'P', 'M', 'T', 'X'}), bytes({'P', 'M', 'T', 'X', 2}),
                             bytes({'P', 'M', 'T', 'X', 2, 0, 1, 0, 1})}) {
        Canvas canvas(1, 1, gpu::PixelFormat::bgra8Unorm);
        EXPECT_EQ(readEngineTextureFile(file, canvas.target()), PMTXReadOutcome::damaged);
        EXPECT_EQ(canvas.rows(), bytes({0xEE, 0xEE, 0xEE, 0xEE}));
    }
    EXPECT_EQ(log.count("Failed to decompress texture data: "), 3);
    // A version-1 header is complete at 6 bytes.
    Canvas canvas(1, 1, gpu::PixelFormat::bgra8Unorm);
    // No pixels follow, yet this is partial and not damaged: version 1 states no size that the
    // file could fall short of.
    EXPECT_EQ(readEngineTextureFile(bytes({'P', 'M', 'T', 'X', 1, 0}), canvas.target()), PMTXReadOutcome::partial);
}

TEST(EngineTextureFile, TheWriterRefusesWhatItCannotStore) {
    struct Case {
        const char* label;
        int64_t w, h;
        gpu::PixelFormat format;
        size_t pixels;
    };
    // Each row breaks one limit. 65,536 no longer fits a 16-bit side, though its pixel count is
    // right; 4 x 4 pixels of 8 bytes need 128 bytes and get 64; the invalid format gives no pixel
    // size to compute with.
    const Case cases[] = {
        {"a side of 65,536", 65536, 1, gpu::PixelFormat::r8Unorm, 65536},
        {"a negative side", -1, 1, gpu::PixelFormat::bgra8Unorm, 4},
        {"too few pixels", 4, 4, gpu::PixelFormat::rgba16Float, 64},
        {"a format without a size", 1, 1, gpu::PixelFormat::invalid, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes pixels(c.pixels);
        EXPECT_FALSE(encodePMTX(pixels, c.w, c.h, c.format));
        // The file writer must refuse the same input as the encoder and say so in its own message.
        const Result<Bytes> written = writeEngineTextureFile(pixels, c.w, c.h, c.format);
        ASSERT_FALSE(written);
        EXPECT_NE(written.error().message.find("Failed to serialize texture"), std::string::npos) << written.error().message;
    }
    // The largest side that two bytes can hold is still accepted, and so is an empty 0 x 0
    // texture.
    EXPECT_TRUE(encodePMTX(Bytes(65535), 65535, 1, gpu::PixelFormat::r8Unorm));
    EXPECT_TRUE(encodePMTX(Bytes(), 0, 0, gpu::PixelFormat::bgra8Unorm));
}

}  // namespace
}  // namespace pemlark
