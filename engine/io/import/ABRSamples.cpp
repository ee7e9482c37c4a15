/*
 * Decodes single tip and pattern records into 8-bit pixels. Both readers take the record length,
 * set up a RecordBounds over the bytes that follow, and check against it before they read fields
 * or reserve memory. Pixel data is either raw or run-length coded; the coded form passes through
 * rowCounts and then decodePackBitsRows, which writes through a position and a stride so that tips
 * and interleaved pattern channels share one decoder. However a record ends once its bounds exist,
 * the reader is moved to the start of the next one.
 */
#include "engine/io/import/ABRSamples.hpp"

#include "engine/io/psd/PSDDocument.hpp"
#include "engine/storage/StreamReader.hpp"
#include "platform/foundation/AvailableMemory.hpp"

#include <algorithm>

namespace pemlark::abr {

namespace {

// The most bytes one PackBits pair (a header and a repeated byte) gives, per byte read.
constexpr int64_t MAX_EXPANSION = 129;

// The bytes of one record: reads stay before end, the padded end or the source's end, whichever
// comes first; the reader is left at the padded end however the record's read ends.
class RecordBounds {
public:
    // Must be built right after the length field is read, because the current position becomes the
    // record's start. A length of 5 at position 100 gives a padded end of 108, or the stream's end
    // if that comes first.
    RecordBounds(StreamReader& reader, uint32_t length)
        : mReader(reader), mStart(reader.nextByte), mPaddedEnd(mStart + ((int64_t(length) + 3) & ~int64_t(3))),
          mEnd(std::min(mPaddedEnd, reader.getByteCount())) {}
    // Runs on every return of the readers, so the next record is found without relying on how much
    // of this one was consumed.
    ~RecordBounds() { mReader.seek(mPaddedEnd); }
    // Not copyable, since the destructor of a copy would move the reader a second time.
    RecordBounds(const RecordBounds&) = delete;
    RecordBounds& operator=(const RecordBounds&) = delete;

    // The position is tested on both sides because a skip or seek may have left the record. has(0)
    // therefore asks only whether the reader is still inside. Comparing with the difference keeps
    // a large count from overflowing.
    [[nodiscard]] bool has(int64_t count) const {
        return count >= 0 && mReader.nextByte >= mStart && mReader.nextByte <= mEnd && count <= mEnd - mReader.nextByte;
    }
    // Gives 0, not a negative number, when the reader has gone past the end.
    [[nodiscard]] int64_t left() const { return std::max<int64_t>(mEnd - mReader.nextByte, 0); }
    [[nodiscard]] int64_t start() const { return mStart; }
    [[nodiscard]] int64_t end() const { return mEnd; }

private:
    StreamReader& mReader;
    // The order of declaration matters: members are initialised in it, mPaddedEnd is computed from
    // mStart, and mEnd from mPaddedEnd.
    int64_t mStart, mPaddedEnd, mEnd;
};

// A buffer of count bytes, when the memory left allows it.
std::optional<std::vector<uint8_t>> buffer(int64_t count, uint8_t fill = 0) {
    // The count comes from the file, so one buffer may take at most a quarter of the memory
    // available: 100 MB needs 400 MB. The callers report a refusal as an invalid record.
    if (count < 0 || uint64_t(count) > availableMemory() / 4)
        return std::nullopt;
    return std::vector<uint8_t>(size_t(count), fill);
}

// A Pascal string read inside the record.
std::optional<std::string> pascalString(StreamReader& reader, const RecordBounds& bounds) {
    // First the length byte, then as many bytes as it names, each checked before it is read. A
    // length of 0 passes the checks.
    if (!bounds.has(1))
        return std::nullopt;
    const uint8_t length = reader.readByte();
    if (!bounds.has(length))
        return std::nullopt;
    return reader.readString(length);
}

// height row byte counts, and whether the rows they claim can fill samples bytes.
std::optional<std::vector<uint16_t>> rowCounts(StreamReader& reader, const RecordBounds& bounds, int64_t height,
                                               int64_t samples) {
    // Two bytes per row, checked before the vector is sized from height.
    if (!bounds.has(height * 2))
        return std::nullopt;
    std::vector<uint16_t> counts(static_cast<size_t>(height));
    for (auto& count : counts)
        count = reader.readUI16();
    // Only the bytes behind the counts can produce samples. With 1000 bytes left at most 129000
    // can come out, so a larger claim fails here, before its pixel buffer is reserved.
    if (samples > bounds.left() * MAX_EXPANSION)
        return std::nullopt;
    return counts;
}

// Scales and cuts off the fraction: 65535 gives 255, 32768 gives 127 and 256 still gives 0.
uint8_t eightBitsOf(uint16_t v) { return uint8_t(std::min(float(v) * 255.0f / 65535.0f, 255.0f)); }

}  // namespace

// Gives nothing on success. Reads are limited by end and writes by the destination's size, so
// wrong row counts or runs lead to an error and not to an access outside either.
std::optional<Error> decodePackBitsRows(StreamReader& reader, int64_t end, std::span<const uint16_t> rowCounts,
                                                 PackBitsOutput& output) {
    const int64_t capacity = int64_t(output.destination.size());
    int64_t sampleStart = output.position;
    int byteInSample = int(output.position - sampleStart);
    // Writes one byte and moves to the next place. With one byte per sample and stride 4 from
    // position 1 the places are 1, 5, 9; with two bytes and stride 2 they are 0, 1, 2, 3. False
    // means the output is full.
    auto put = [&](uint8_t value) -> bool {
        if (output.position < 0 || output.position >= capacity)
            return false;
        output.destination[size_t(output.position)] = value;
        if (++byteInSample == output.bytesPerSample) {
            byteInSample = 0;
            sampleStart += output.stride;
            output.position = sampleStart;
        } else {
            ++output.position;
        }
        return true;
    };
    for (const uint16_t rowCount : rowCounts) {
        // Read as signed, so a count above 32767 turns negative and is refused together with 0.
        const int16_t count = int16_t(rowCount);
        if (count < 1 || reader.nextByte >= end)
            return packError(ErrorCode::invalid);
        const int64_t rowEnd = reader.nextByte + count;
        while (reader.nextByte < rowEnd) {
            if (reader.nextByte >= end)
                return packError(ErrorCode::invalid);
            const uint8_t header = reader.readByte();
            if (header < 128) {
                // A header below 128 announces header + 1 literal bytes: 4 is followed by 5 of
                // them.
                const int64_t n = int64_t(header) + 1;
                if (n > end - reader.nextByte)
                    return packError(ErrorCode::invalid);
                for (int64_t i = 0; i < n; ++i)
                    if (!put(reader.readByte()))
                        return packError(ErrorCode::invalid);
            } else {
                if (reader.nextByte >= end)
                    return packError(ErrorCode::invalid);
                const uint8_t value = reader.readByte();
                // Other headers repeat one byte: 254 gives 3 copies. The longest run, 129 for
                // header 128, is the figure behind MAX_EXPANSION.
                for (int i = 0; i < 257 - header; ++i)
                    if (!put(value))
                        return packError(ErrorCode::invalid);
            }
        }
    }
    return std::nullopt;
}

// Limits and sizes are checked in the order the fields arrive, and the pixel buffer is reserved
// only after the data has proved large enough to fill it.
Read<SampleRecord> readSample(StreamReader& reader, uint16_t subVersion) {
    if (reader.nextByte + 4 > reader.getByteCount())
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    const uint32_t length = reader.readUI32();
    if (length == 0)
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    // Created before the first field, so each return below also moves the reader past the record.
    const RecordBounds bounds(reader, length);
    SampleRecord record;
    auto id = pascalString(reader, bounds);
    if (!id)
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    record.id = std::move(*id);
    // Sub-version 1 has a gap of fixed size after the id. In sub-version 2 the fields sit at a
    // fixed distance from the record's start, whatever the length of the id.
    if (subVersion == 1)
        reader.skip(10);
    else if (subVersion == 2)
        reader.seek(bounds.start() + 301);
    else
        return failed<SampleRecord>(packError(ErrorCode::unsupportedVersion));
    // Four sides of four bytes, the depth in two and the compression in one make 19. This also
    // catches a skip or seek above that went outside the record.
    if (!bounds.has(19))
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    // Held in 64 bits, so the differences below cannot overflow even for sides at the ends of the
    // 32-bit range.
    const int64_t top = reader.readI32(), left = reader.readI32();
    const int64_t bottom = reader.readI32(), right = reader.readI32();
    const uint16_t depth = reader.readUI16();
    const uint8_t compression = reader.readByte();
    if (compression > 1)
        return failed<SampleRecord>(packError(ErrorCode::unsupportedCompression));
    const int64_t width = right - left, height = bottom - top;
    // Depth 8 gives 1 and 16 gives 2; depth 1 gives 0 and 32 gives 4, which are refused below.
    const int bytesPerSample = depth / 8;
    // The sides are limited before they are multiplied, so a reversed or empty rectangle never
    // becomes a sample count.
    if (width < 1 || width > MAX_TIP_SIDE || height < 1 || height > MAX_TIP_SIDE ||
        (bytesPerSample != 1 && bytesPerSample != 2))
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    const int64_t samples = width * height;

    std::vector<uint8_t> wide;  // 16-bit samples, big-endian, before they become bytes
    std::optional<std::vector<uint8_t>> pixels;
    if (compression == 0) {
        if (!bounds.has(samples * bytesPerSample))
            return failed<SampleRecord>(packError(ErrorCode::invalid));
        // Also the memory check for raw 8-bit data, where the vector returned by read then takes
        // this buffer's place.
        pixels = buffer(samples);
        if (!pixels)
            return failed<SampleRecord>(packError(ErrorCode::invalid));
        if (bytesPerSample == 1) {
            auto bytes = reader.read(samples);
            *pixels = std::move(bytes);
        } else {
            for (auto& pixel : *pixels)
                pixel = eightBitsOf(reader.readUI16());
        }
    } else {
        // The claim is counted in decoded bytes, so 16-bit tips have to account for twice the
        // samples.
        auto counts = rowCounts(reader, bounds, height, samples * bytesPerSample);
        if (!counts)
            return failed<SampleRecord>(packError(ErrorCode::invalid));
        pixels = buffer(samples);
        if (!pixels)
            return failed<SampleRecord>(packError(ErrorCode::invalid));
        if (bytesPerSample == 1) {
            PackBitsOutput output{*pixels, 0, 1, 1};
            if (auto error = decodePackBitsRows(reader, bounds.end(), *counts, output))
                return failed<SampleRecord>(*error);
        } else {
            // The decoder writes bytes, so 16-bit samples are unpacked here first, both bytes of
            // each side by side.
            auto scratch = buffer(samples * 2);
            if (!scratch)
                return failed<SampleRecord>(packError(ErrorCode::invalid));
            PackBitsOutput output{*scratch, 0, 2, 2};
            if (auto error = decodePackBitsRows(reader, bounds.end(), *counts, output))
                return failed<SampleRecord>(*error);
            // The high byte comes first: 0x80 and 0x00 form 32768, which becomes 127.
            for (int64_t i = 0; i < samples; ++i)
                (*pixels)[size_t(i)] = eightBitsOf(uint16_t((*scratch)[size_t(2 * i)] << 8 | (*scratch)[size_t(2 * i + 1)]));
        }
    }
    // A tip has a single channel whatever its depth was.
    record.pixels = DecodedPixels{width, height, 1, std::move(*pixels)};
    return {std::move(record), std::nullopt};
}

namespace {

// One colour channel of a pattern into every channels-th byte of pixels from byte index.
std::optional<Error> readPatternChannel(StreamReader& reader, const RecordBounds& bounds, int64_t end,
                                                 uint8_t compression, DecodedPixels& pixels, int index) {
    const int64_t samples = pixels.width * pixels.height;
    if (compression == 0) {
        // Raw data must fit before the channel's own end, not just the record's.
        if (reader.nextByte < 0 || samples > end - reader.nextByte)
            return packError(ErrorCode::invalid);
        // With four channels and index 2 this fills bytes 2, 6, 10 and so on, leaving the other
        // channels alone.
        for (int64_t i = 0; i < samples; ++i)
            pixels.bytes[size_t(i * pixels.channels + index)] = reader.readByte();
        return std::nullopt;
    }
    if (compression == 1) {
        auto counts = rowCounts(reader, bounds, pixels.height, samples);
        // rowCounts checks against the record, while the decoding stops at the channel's end; that
        // end has to lie inside the record too.
        if (!counts || end > bounds.end())
            return packError(ErrorCode::invalid);
        PackBitsOutput output{pixels.bytes, index, 1, pixels.channels};
        return decodePackBitsRows(reader, end, *counts, output);
    }
    // 2 and 3 are reported as unsupported, anything above as damage. readPattern refuses values
    // above 3 before it calls this.
    return compression <= 3 ? packError(ErrorCode::unsupportedCompression) : packError(ErrorCode::invalid);
}

}  // namespace

// The pattern's header fixes size and channel count, and each channel record then has to repeat
// the same rectangle before its data is decoded into the shared pixels.
Read<SampleRecord> readPattern(StreamReader& reader) {
    if (reader.nextByte + 4 > reader.getByteCount())
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    const uint32_t length = reader.readUI32();
    if (length == 0)
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    const RecordBounds bounds(reader, length);
    // The version, the colour mode and the four bytes passed over below.
    if (!bounds.has(12))
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    if (reader.readUI32() != 1)
        return failed<SampleRecord>(packError(ErrorCode::unsupportedVersion));
    const uint32_t mode = reader.readUI32();
    // Checked before narrowing, because 0x10003 would otherwise be cut to 3 and pass as another
    // mode.
    if (mode > 0xFFFF)
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    const auto colorMode = psd::psdColorModeFromRaw(uint16_t(mode));
    if (!colorMode)
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    if (*colorMode != psd::PSDColorMode::grayscale && *colorMode != psd::PSDColorMode::rgb)
        return failed<SampleRecord>(packError(ErrorCode::unsupportedColorMode));
    reader.skip(4);
    SampleRecord record;
    auto name = readUnicodeString(reader);
    // readUnicodeString is not given the record's bounds, so the position is checked after it.
    if (name.error || !bounds.has(0))
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    record.name = std::move(*name.value);
    auto id = pascalString(reader, bounds);
    if (!id)
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    record.id = std::move(*id);
    if (!bounds.has(8))
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    if (reader.readUI32() != 3)
        return failed<SampleRecord>(packError(ErrorCode::unsupportedVersion));
    (void)reader.readUI32();  // the data length, which the channel records repeat
    // Four sides and the format, four bytes each.
    if (!bounds.has(20))
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    // Unsigned fields in signed 64-bit variables: a bottom above the top gives a negative height,
    // which is refused, and does not wrap to a huge one.
    const int64_t top = reader.readUI32(), left = reader.readUI32();
    const int64_t bottom = reader.readUI32(), right = reader.readUI32();
    const uint32_t format = reader.readUI32();
    if (format != 8 && format != 24)
        return failed<SampleRecord>(packError(ErrorCode::unsupportedColorMode));
    const int64_t width = right - left, height = bottom - top;
    if (width < 1 || width > MAX_PATTERN_SIDE || height < 1 || height > MAX_PATTERN_SIDE)
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    const int channelCount = format == 24 ? 3 : 1;
    // Format 24 has three channels in the file but four in memory; the fourth is filled below and
    // not read.
    const int channels = format == 24 ? 4 : 1;
    // A record too short for even one row count per row of each channel claims more than it holds.
    if (int64_t(channelCount) * height * 2 > bounds.left() ||
        width * height > bounds.left() * MAX_EXPANSION)
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    // Reserved only after the size check above, so a short record cannot ask for a large buffer.
    auto bytes = buffer(width * height * channels);
    if (!bytes)
        return failed<SampleRecord>(packError(ErrorCode::invalid));
    DecodedPixels pixels{width, height, channels, std::move(*bytes)};
    // Sets the fourth byte of each pixel to 255, since no channel read below writes to it.
    if (channels == 4)
        for (size_t i = 3; i < pixels.bytes.size(); i += 4)
            pixels.bytes[i] = 255;

    // Two more channel records than there are colours are walked, 5 for format 24 and 3 for format
    // 8. The extra ones are only passed over by their length.
    for (int index = 0; index < channelCount + 2; ++index) {
        if (!bounds.has(4))
            return failed<SampleRecord>(packError(ErrorCode::invalid));
        // A zero here means that nothing else of this record follows, not even a length. The
        // channel keeps the 0 its buffer was filled with.
        if (reader.readUI32() == 0)
            continue;
        if (!bounds.has(4))
            return failed<SampleRecord>(packError(ErrorCode::invalid));
        const uint32_t channelLength = reader.readUI32();
        if (channelLength == 0)
            continue;
        // Counted from behind the length field, so this has to be taken before anything else of
        // the channel is read.
        const int64_t channelEnd = reader.nextByte + channelLength;
        if (!bounds.has(channelLength))
            return failed<SampleRecord>(packError(ErrorCode::invalid));
        if (index < channelCount) {
            if (!bounds.has(4))
                return failed<SampleRecord>(packError(ErrorCode::invalid));
            // A channel deeper than 8 bits is passed over by its length.
            if (reader.readUI32() == 8) {
                // Four sides, a two-byte depth and one compression byte.
                if (!bounds.has(19))
                    return failed<SampleRecord>(packError(ErrorCode::invalid));
                const int64_t t = reader.readUI32(), l = reader.readUI32();
                const int64_t b = reader.readUI32(), r = reader.readUI32();
                const uint16_t depth = reader.readUI16();
                const uint8_t compression = reader.readByte();
                // readPatternChannel takes its sample count from the pattern's size, so a channel
                // with another rectangle would be decoded with the wrong number of rows.
                if (t != top || l != left || b != bottom || r != right || depth != 8 || compression > 3)
                    return failed<SampleRecord>(packError(ErrorCode::invalid));
                if (auto error = readPatternChannel(reader, bounds, channelEnd, compression, pixels, index))
                    return failed<SampleRecord>(*error);
            }
        }
        // Moves to the next channel record whether this one was decoded, too deep or an extra one.
        reader.seek(channelEnd);
    }
    record.pixels = std::move(pixels);
    return {std::move(record), std::nullopt};
}

}  // namespace pemlark::abr
