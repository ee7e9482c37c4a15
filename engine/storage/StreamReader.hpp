#pragma once
// A cursor over bytes: files or buffers, little- or big-endian, or a borrowed big-endian pointer,
// with typed reads in the source's byte order; and BigEndianDataStream, a growable big-endian
// buffer that is also written. One thread per reader; copies of a file reader share its handle
// and may read on several threads, for every file read is positioned (pread).
//
// Reads never reach outside a source's bytes: a byte that is not there reads as 0, and the cursor
// advances by the full width or count all the same.
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace pemlark {
class FileHandle;

namespace streams {
// Combines width bytes (1 to 8), most significant first when bigEndian.
[[nodiscard]] uint64_t combine(const std::byte* bytes, int width, bool bigEndian);
}  // namespace streams

// The positioned reads every source has, in its byte order; Source::copyAt gives the bytes.
template <class Source, bool IS_BIG>
class PositionedReads {
public:
    [[nodiscard]] uint8_t readByte(int64_t at) const { return uint8_t(read(at, 1)); }
    [[nodiscard]] uint8_t operator[](int64_t at) const { return readByte(at); }
    [[nodiscard]] uint16_t readUI16(int64_t at) const { return uint16_t(read(at, 2)); }
    [[nodiscard]] int16_t readI16(int64_t at) const { return int16_t(readUI16(at)); }
    [[nodiscard]] uint32_t readUI32(int64_t at) const { return uint32_t(read(at, 4)); }
    [[nodiscard]] int32_t readI32(int64_t at) const { return int32_t(readUI32(at)); }
    [[nodiscard]] uint64_t readUI64(int64_t at) const { return read(at, 8); }
    [[nodiscard]] int64_t readI64(int64_t at) const { return int64_t(readUI64(at)); }

private:
    uint64_t read(int64_t at, int width) const {
        std::byte bytes[8] = {};
        (void)static_cast<const Source*>(this)->copyAt(at, std::span<std::byte>(bytes, size_t(width)));
        return streams::combine(bytes, width, IS_BIG);
    }
};

// A file read through a handle shared by every copy; no buffer, every read positioned.
template <bool IS_BIG>
class FileStream : public PositionedReads<FileStream<IS_BIG>, IS_BIG> {
public:
    explicit FileStream(std::shared_ptr<FileHandle> handle) : fileHandle(std::move(handle)) {}
    static Result<FileStream> open(const std::filesystem::path& path);

    std::shared_ptr<FileHandle> fileHandle;
    bool debug_ignore_asserts = false;  // a debugging switch no read consults

    // The bytes at offset that the file holds, into the front of out; the count copied.
    size_t copyAt(int64_t at, std::span<std::byte> out) const;
    // bytes bytes at offset, fewer where the file ends; nothing when no byte is there.
    [[nodiscard]] std::optional<std::vector<std::byte>> readData(int64_t at, int64_t bytes) const;
    // The offset of the file's end, 0 when it cannot be found.
    [[nodiscard]] int64_t getByteCount() const;
    void close();
};
using LittleEndianFileStream = FileStream<false>;
using BigEndianFileStream = FileStream<true>;

// Bytes in memory, owned.
template <bool IS_BIG>
class DataStream : public PositionedReads<DataStream<IS_BIG>, IS_BIG> {
public:
    DataStream() = default;
    explicit DataStream(std::vector<std::byte> bytes) : data(std::move(bytes)) {}

    std::vector<std::byte> data;

    size_t copyAt(int64_t at, std::span<std::byte> out) const;
    // bytes bytes at offset; nothing when fewer remain.
    [[nodiscard]] std::optional<std::vector<std::byte>> readData(int64_t at, int64_t bytes) const;
    [[nodiscard]] int64_t getByteCount() const { return int64_t(data.size()); }
};
using LittleEndianDataStream = DataStream<false>;

// Big-endian bytes in memory that also take appended and overwritten values.
class BigEndianDataStream : public DataStream<true> {
public:
    using DataStream<true>::DataStream;

    void write(uint8_t v) { append(v, 1); }
    void write(int8_t v) { append(uint8_t(v), 1); }
    void write(uint16_t v) { append(v, 2); }
    void write(int16_t v) { append(uint16_t(v), 2); }
    void write(uint32_t v) { append(v, 4); }
    void write(int32_t v) { append(uint32_t(v), 4); }
    void write(uint64_t v) { append(v, 8); }
    void write(int64_t v) { append(uint64_t(v), 8); }
    void write(bool v) { append(v ? 1 : 0, 1); }
    void write(float v);
    void write(double v);
    void write(std::span<const std::byte> bytes);
    // Overwrites the value's bytes at offset; the whole range must lie within data.
    void write(uint8_t v, int64_t offset) { overwrite(v, 1, offset); }
    void write(int8_t v, int64_t offset) { overwrite(uint8_t(v), 1, offset); }
    void write(uint16_t v, int64_t offset) { overwrite(v, 2, offset); }
    void write(int16_t v, int64_t offset) { overwrite(uint16_t(v), 2, offset); }
    void write(uint32_t v, int64_t offset) { overwrite(v, 4, offset); }
    void write(int32_t v, int64_t offset) { overwrite(uint32_t(v), 4, offset); }
    void write(uint64_t v, int64_t offset) { overwrite(v, 8, offset); }
    void write(int64_t v, int64_t offset) { overwrite(uint64_t(v), 8, offset); }
    void writePadding(int64_t count);
    void clear() { data.clear(); }
    void reserveCapacity(int64_t count) { data.reserve(size_t(count > 0 ? count : 0)); }

private:
    void append(uint64_t v, int width);
    void overwrite(uint64_t v, int width, int64_t offset);
};

// Big-endian bytes borrowed from the caller, who keeps them alive.
class BigEndianPointerStream : public PositionedReads<BigEndianPointerStream, true> {
public:
    BigEndianPointerStream(const uint8_t* bytes, int64_t count) : data(bytes), byteCount(count) {}

    const uint8_t* data = nullptr;
    int64_t byteCount = 0;

    size_t copyAt(int64_t at, std::span<std::byte> out) const;
    [[nodiscard]] std::optional<std::vector<std::byte>> readData(int64_t at, int64_t bytes) const;
    [[nodiscard]] int64_t getByteCount() const { return byteCount; }
};

using ByteStream = std::variant<LittleEndianFileStream, LittleEndianDataStream, BigEndianFileStream,
                                BigEndianDataStream, BigEndianPointerStream>;

class StreamReader {
public:
    explicit StreamReader(ByteStream source) : stream(std::move(source)) {}
    explicit StreamReader(LittleEndianFileStream source) : stream(std::move(source)) {}
    explicit StreamReader(LittleEndianDataStream source) : stream(std::move(source)) {}
    explicit StreamReader(BigEndianFileStream source) : stream(std::move(source)) {}
    explicit StreamReader(BigEndianDataStream source) : stream(std::move(source)) {}
    explicit StreamReader(BigEndianPointerStream source) : stream(source) {}

    int64_t nextByte = 0;
    std::optional<int64_t> cachedByteCount;
    ByteStream stream;

    void seek(int64_t offset) { nextByte = offset; }
    void reset() { nextByte = 0; }
    // Moves the cursor by n; a move past the range of the offset stops at its end.
    void skip(int64_t n);
    // The last byte, not one past it; 0 for an empty source.
    void seekToEnd();
    // The source's length, found once and then remembered.
    [[nodiscard]] int64_t getByteCount();

    uint8_t readByte() { return uint8_t(readValue(1)); }
    uint8_t readUI8() { return readByte(); }
    uint16_t readUI16() { return uint16_t(readValue(2)); }
    int16_t readI16() { return int16_t(readUI16()); }
    uint32_t readUI32() { return uint32_t(readValue(4)); }
    uint32_t readFourCC() { return readUI32(); }
    int32_t readI32() { return int32_t(readUI32()); }
    uint64_t readUI64() { return readValue(8); }
    int64_t readI64() { return int64_t(readUI64()); }
    float readFloat();
    double readDouble();
    // The byte as a code point (Latin-1).
    char32_t readChar() { return char32_t(readByte()); }

    // n bytes (0 when n is negative); bytes that are not there read as 0.
    std::vector<uint8_t> read(int64_t n);
    // File sources: the run, shorter where the file ends, nothing when no byte is there. Buffer
    // and pointer sources: nothing when fewer than bytes remain. Advances by bytes always.
    std::optional<std::vector<std::byte>> readData(int64_t bytes);
    // The bytes as UTF-8, empty when they are not valid UTF-8.
    std::string readString(int64_t byteLength);
    std::string readPascalShortString();
    // Whether the next bytes equal text's; advances by its length either way.
    bool readSignature(std::string_view text);

    uint8_t peekByte() { return peek([&] { return readByte(); }); }
    uint8_t peekUI8() { return peekByte(); }
    uint16_t peekUI16() { return peek([&] { return readUI16(); }); }
    uint32_t peekUI32() { return peek([&] { return readUI32(); }); }
    uint64_t peekUI64() { return peek([&] { return readUI64(); }); }
    char32_t peekChar() { return peek([&] { return readChar(); }); }

    static uint16_t toUI16(uint8_t a, uint8_t b) { return uint16_t(a << 8 | b); }
    static int16_t toI16(uint8_t a, uint8_t b) { return int16_t(toUI16(a, b)); }
    static uint32_t toUI32(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d;
    }
    static int32_t toI32(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { return int32_t(toUI32(a, b, c, d)); }

private:
    uint64_t readValue(int width);
    template <class Read>
    std::invoke_result_t<Read> peek(Read read) {
        const int64_t at = nextByte;
        auto value = read();
        nextByte = at;
        return value;
    }
};

}  // namespace pemlark
