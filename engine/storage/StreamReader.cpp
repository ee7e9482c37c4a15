/*
 * Reads and writes fixed-width values in a chosen byte order over files, byte vectors and raw
 * memory. StreamReader keeps the position and passes it to whichever stream its variant holds; the
 * streams take explicit offsets. Ranges are clipped or refused rather than overrun, and a value
 * that runs past the end is completed with zero bytes. StreamReader's reads advance by the
 * requested length even when fewer bytes were there, so running off the end is not reported by the
 * position.
 */
#include "engine/storage/StreamReader.hpp"

#include "platform/foundation/FileHandle.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pemlark {
namespace {

// The part of [at, at + n) that lies within [0, count): its start and length.
std::pair<size_t, size_t> within(int64_t at, size_t n, int64_t count) {
    // Asking for 8 bytes at 6 of 10 gives {6, 4}. A start outside the range gives length 0, which
    // callers test before they copy.
    if (at < 0 || at >= count || n == 0) return {0, 0};
    const auto left = static_cast<uint64_t>(count - at);
    return {size_t(at), size_t(std::min<uint64_t>(n, left))};
}

// bytes bytes at at when all of them lie within [0, count).
bool wholeRunWithin(int64_t at, int64_t bytes, int64_t count) {
    // Compares with count - at instead of adding at + bytes, which could overflow for huge values.
    return bytes >= 0 && at >= 0 && at <= count && bytes <= count - at;
}

}  // namespace

// Shifts in the most significant byte first, picking it from the front or the back. The bytes 12
// 34 (hex) give 0x1234 in big-endian order and 0x3412 in little-endian order. A uint64_t holds at
// most 8 of them.
uint64_t streams::combine(const std::byte* bytes, int width, bool bigEndian) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        const auto b = static_cast<uint64_t>(bytes[bigEndian ? i : width - 1 - i]);
        value = value << 8 | b;
    }
    return value;
}

template <bool IS_BIG>
Result<FileStream<IS_BIG>> FileStream<IS_BIG>::open(const std::filesystem::path& path) {
    Result<FileHandle> handle = FileHandle::forReading(path);
    if (!handle) return handle.error();
    return FileStream(std::make_shared<FileHandle>(std::move(*handle)));
}

// A failed read, a negative offset and a missing handle all return 0, so a caller cannot tell an
// error from the end of the file.
template <bool IS_BIG>
size_t FileStream<IS_BIG>::copyAt(int64_t at, std::span<std::byte> out) const {
    if (!fileHandle || at < 0) return 0;
    const Result<size_t> n = fileHandle->readAt(uint64_t(at), out);
    return n ? *n : 0;
}

template <bool IS_BIG>
std::optional<std::vector<std::byte>> FileStream<IS_BIG>::readData(int64_t at, int64_t bytes) const {
    if (bytes < 0) return std::nullopt;
    if (bytes == 0) return std::vector<std::byte>();
    // Never more than the file holds, whatever was asked.
    const int64_t count = getByteCount();
    // A file gives what it has: 100 bytes asked at 90 of 96 return 6. Limiting the request to the
    // file's size also keeps a corrupt length from allocating a huge buffer.
    const auto [start, length] = within(at, size_t(std::min<int64_t>(bytes, count)), count);
    if (length == 0) return std::nullopt;
    std::vector<std::byte> out(length);
    // Drops the tail if the read delivered fewer bytes than the size promised.
    out.resize(copyAt(int64_t(start), out));
    if (out.empty()) return std::nullopt;
    return out;
}

template <bool IS_BIG>
int64_t FileStream<IS_BIG>::getByteCount() const {
    if (!fileHandle) return 0;
    const Result<uint64_t> size = fileHandle->size();
    return size ? int64_t(std::min<uint64_t>(*size, INT64_MAX)) : 0;
}

template <bool IS_BIG>
void FileStream<IS_BIG>::close() {
    if (fileHandle) (void)fileHandle->close();
}

// The member templates are defined in this source file, so both byte orders are instantiated here
// for other files to link against.
template class FileStream<false>;
template class FileStream<true>;

template <bool IS_BIG>
size_t DataStream<IS_BIG>::copyAt(int64_t at, std::span<std::byte> out) const {
    const auto [start, length] = within(at, out.size(), int64_t(data.size()));
    if (length > 0) std::memcpy(out.data(), data.data() + start, length);
    return length;
}

// Unlike the file stream, this is all or nothing: a run that reaches past the end returns none.
// Zero bytes succeed at any offset, because that case comes before the range check.
template <bool IS_BIG>
std::optional<std::vector<std::byte>> DataStream<IS_BIG>::readData(int64_t at, int64_t bytes) const {
    if (bytes == 0) return std::vector<std::byte>();
    if (!wholeRunWithin(at, bytes, int64_t(data.size()))) return std::nullopt;
    return std::vector<std::byte>(data.begin() + at, data.begin() + at + bytes);
}

template class DataStream<false>;
template class DataStream<true>;

// Writes the high byte first: append(0x1234, 2) adds 0x12, then 0x34. The conversion to std::byte
// keeps only the low 8 bits of each shifted value.
void BigEndianDataStream::append(uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i) data.push_back(std::byte(v >> (8 * i)));
}

void BigEndianDataStream::overwrite(uint64_t v, int width, int64_t offset) {
    // Never grows the data. With 10 bytes and width 4 the last accepted offset is 6. The
    // subtraction is signed, so data shorter than width refuses every offset.
    if (offset < 0 || offset > int64_t(data.size()) - width) return;  // outside data: a caller error, ignored
    for (int i = 0; i < width; ++i) data[size_t(offset + i)] = std::byte(v >> (8 * (width - 1 - i)));
}

void BigEndianDataStream::write(float v) { append(std::bit_cast<uint32_t>(v), 4); }

void BigEndianDataStream::write(double v) { append(std::bit_cast<uint64_t>(v), 8); }

void BigEndianDataStream::write(std::span<const std::byte> bytes) { data.insert(data.end(), bytes.begin(), bytes.end()); }

void BigEndianDataStream::writePadding(int64_t count) {
    if (count > 0) data.resize(data.size() + size_t(count), std::byte{0});
}

size_t BigEndianPointerStream::copyAt(int64_t at, std::span<std::byte> out) const {
    if (!data) return 0;
    const auto [start, length] = within(at, out.size(), byteCount);
    if (length > 0) std::memcpy(out.data(), data + start, length);
    return length;
}

std::optional<std::vector<std::byte>> BigEndianPointerStream::readData(int64_t at, int64_t bytes) const {
    if (bytes == 0) return std::vector<std::byte>();
    if (!data || !wholeRunWithin(at, bytes, byteCount)) return std::nullopt;
    const auto* start = reinterpret_cast<const std::byte*>(data + at);
    return std::vector<std::byte>(start, start + bytes);
}

// The position may leave the stream in either direction, and reads there find no bytes. On
// overflow it stops at the limit of int64_t, since wrapping round could land inside the data
// again.
void StreamReader::skip(int64_t n) {
    int64_t moved;
    if (__builtin_add_overflow(nextByte, n, &moved)) moved = n > 0 ? INT64_MAX : INT64_MIN;
    nextByte = moved;
}

// Stops on the last byte, not after it: 9 for a 10-byte stream, 0 for an empty one.
void StreamReader::seekToEnd() {
    const int64_t count = getByteCount();
    nextByte = count > 0 ? count - 1 : 0;
}

int64_t StreamReader::getByteCount() {
    // Asked of the stream once and then kept, so a later change in its size does not show here.
    if (!cachedByteCount) cachedByteCount = std::visit([](const auto& s) { return s.getByteCount(); }, stream);
    return *cachedByteCount;
}

namespace {

// A value of width bytes at p in the given byte order.
uint64_t load(const std::byte* p, int width, bool bigEndian) {
    switch (width) {
    case 1: return uint8_t(*p);
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return bigEndian ? __builtin_bswap16(v) : v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return bigEndian ? __builtin_bswap32(v) : v;
    }
    case 8: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return bigEndian ? __builtin_bswap64(v) : v;
    }
    default: return streams::combine(p, width, bigEndian);
    }
}

static_assert(std::endian::native == std::endian::little, "the loads above assume a little-endian machine");

}  // namespace

uint64_t StreamReader::readValue(int width) {
    const int64_t at = nextByte;
    // Moves on before reading, so the position advances by width on every path below; at keeps the
    // old one.
    skip(width);
    // Bytes in memory that hold the whole value are loaded directly.
    const auto inMemory = [&](const std::byte* data, int64_t count) -> const std::byte* {
        return data && at >= 0 && count >= width && at <= count - width ? data + at : nullptr;
    };
    if (const auto* le = std::get_if<LittleEndianDataStream>(&stream)) {
        if (const std::byte* p = inMemory(le->data.data(), int64_t(le->data.size()))) return load(p, width, false);
    } else if (const auto* be = std::get_if<BigEndianDataStream>(&stream)) {
        if (const std::byte* p = inMemory(be->data.data(), int64_t(be->data.size()))) return load(p, width, true);
    } else if (const auto* ptr = std::get_if<BigEndianPointerStream>(&stream)) {
        if (const std::byte* p = inMemory(reinterpret_cast<const std::byte*>(ptr->data), ptr->byteCount))
            return load(p, width, true);
    }
    // Reached for files and for values not wholly in memory. Bytes that cannot be read stay zero:
    // if only 12 34 (hex) remain of 4, big-endian gives 0x12340000 and little-endian 0x3412. The
    // buffer limits width to 8.
    std::byte bytes[8] = {};
    const bool bigEndian = std::visit(
        [&](const auto& s) {
            (void)s.copyAt(at, std::span<std::byte>(bytes, size_t(width)));
            return std::is_same_v<std::decay_t<decltype(s)>, BigEndianFileStream> ||
                   std::is_same_v<std::decay_t<decltype(s)>, BigEndianDataStream> ||
                   std::is_same_v<std::decay_t<decltype(s)>, BigEndianPointerStream>;
        },
        stream);
    return streams::combine(bytes, width, bigEndian);
}

float StreamReader::readFloat() { return std::bit_cast<float>(readUI32()); }

double StreamReader::readDouble() { return std::bit_cast<double>(readUI64()); }

// Always returns n bytes, with zeros for those past the end, whereas readData returns fewer or
// none. A negative n counts as 0.
std::vector<uint8_t> StreamReader::read(int64_t n) {
    std::vector<uint8_t> out(size_t(std::max<int64_t>(n, 0)), 0);
    if (!out.empty())
        (void)std::visit([&](const auto& s) { return s.copyAt(nextByte, std::as_writable_bytes(std::span(out))); }, stream);
    skip(std::max<int64_t>(n, 0));
    return out;
}

std::optional<std::vector<std::byte>> StreamReader::readData(int64_t bytes) {
    std::optional<std::vector<std::byte>> out =
        std::visit([&](const auto& s) { return s.readData(nextByte, bytes); }, stream);
    skip(std::max<int64_t>(bytes, 0));
    return out;
}

// Bytes that are not valid UTF-8 give an empty string. The position has moved past them all the
// same, so the next field is still read from its place.
std::string StreamReader::readString(int64_t byteLength) {
    const std::vector<uint8_t> bytes = read(byteLength);
    if (!fs::isValidUtf8(std::as_bytes(std::span(bytes)))) return {};
    return std::string(bytes.begin(), bytes.end());
}

// The first byte is the length: 3 followed by "abc" gives "abc".
std::string StreamReader::readPascalShortString() { return readString(readByte()); }

// Consumes text.size() bytes whether they match or not, so a caller that wants to try another
// signature has to move back first.
bool StreamReader::readSignature(std::string_view text) {
    const std::vector<uint8_t> bytes = read(int64_t(text.size()));
    return std::equal(bytes.begin(), bytes.end(), text.begin(), text.end(),
                      [](uint8_t b, char c) { return b == uint8_t(c); });
}

}  // namespace pemlark
