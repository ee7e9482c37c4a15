/*
 * Streams 16-bit PCM to disk behind a fixed 44-byte header that is written twice: once with a data
 * size of zero to reserve its place, and again on closing with the real size. The running byte
 * count ties the steps together: it sets the header's sizes, the position where the next samples
 * go and the room left under the format's limit. It grows only after a complete write, so header
 * and sound agree after a failed one.
 */
#include "platform/media/WavWriter.hpp"

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace pemlark::media {

static_assert(std::endian::native == std::endian::little, "samples are written in host order");

namespace {
// Stores the low 16 bits, least significant byte first, and drops higher ones: 0x1234 becomes 34
// 12.
void put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}
}  // namespace

Result<std::unique_ptr<WavWriter>> WavWriter::create(const std::filesystem::path& path,
                                                     const AudioStreamDescription& format) {
    // Checked before fopen, because "wb" empties an existing file: a refused format leaves that
    // file as it was.
    if (!format.isSupportedPcm16())
        return Error::unsupported("WAVE writer: " + path.string() +
                                  ": only signed 16-bit PCM of 1 to 64 channels at 1 Hz to 1 MHz is written");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return Error::io("cannot create " + path.string() + ": " + std::system_category().message(errno));
    // From here the object owns the open file, so a failing header write still gets it closed by
    // the destructor.
    std::unique_ptr<WavWriter> result(new WavWriter(file, path, format));
    PEMLARK_TRY(result->writeHeader());
    return result;
}

WavWriter::WavWriter(std::FILE* file, std::filesystem::path path, AudioStreamDescription format)
    : mFile(file), mPath(std::move(path)), mFormat(format), mBytesPerFrame(2 * format.channelsPerFrame) {}

WavWriter::~WavWriter() { (void)close(); }

Error WavWriter::writeFailure() const {
    return Error::io("cannot write " + mPath.string() + ": " + std::system_category().message(errno));
}

Status WavWriter::writeHeader() {
    std::array<unsigned char, HEADER_BYTES> h{};
    const uint32_t rate = static_cast<uint32_t>(mFormat.sampleRate);
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 1000 stereo frames are 4000 data bytes,
    // giving 4036 here and 4000 in the data field.
    put32(h.data() + 4, static_cast<uint32_t>(HEADER_BYTES - 8 + mDataBytes));
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(h.data() + 16, 16);
    put16(h.data() + 20, 1);  // integer PCM
    put16(h.data() + 22, mFormat.channelsPerFrame);
    put32(h.data() + 24, rate);
    put32(h.data() + 28, rate * mBytesPerFrame);
    put16(h.data() + 32, mBytesPerFrame);
    put16(h.data() + 34, 16);
    std::memcpy(h.data() + 36, "data", 4);
    put32(h.data() + 40, static_cast<uint32_t>(mDataBytes));
    if (std::fseek(mFile, 0, SEEK_SET) != 0) return writeFailure();
    if (std::fwrite(h.data(), 1, h.size(), mFile) != h.size()) return writeFailure();
    // Back to the end of the sound, where the next write continues; for a new file that is byte
    // 44.
    if (std::fseek(mFile, static_cast<long>(HEADER_BYTES + mDataBytes), SEEK_SET) != 0) return writeFailure();
    return {};
}

Status WavWriter::write(uint32_t frames, const int16_t* samples) {
    if (!mFile) return Error::io("cannot write " + mPath.string() + ": the file is closed");
    const uint64_t bytes = static_cast<uint64_t>(frames) * mBytesPerFrame;
    // Compared by subtraction, which cannot wrap because mDataBytes never passes MAX_DATA_BYTES.
    if (bytes > MAX_DATA_BYTES - mDataBytes)
        return Error::io("cannot write " + mPath.string() + ": a WAVE file holds at most 4 GiB");
    if (bytes == 0) return {};
    if (std::fwrite(samples, 1, bytes, mFile) != bytes) {
        // The error is built first, since the seek below may change errno.
        Error error = writeFailure();
        // Drop the partial write so the header never claims frames that are not all there.
        (void)std::fseek(mFile, static_cast<long>(HEADER_BYTES + mDataBytes), SEEK_SET);
        return error;
    }
    mDataBytes += bytes;
    return {};
}

Status WavWriter::close() {
    if (!mFile) return {};
    Status status = writeHeader();
    // fclose runs even when the header failed, and that earlier error is the one kept. It also
    // flushes buffered samples, so a full disk may show up only here.
    if (std::fclose(mFile) != 0 && status) status = writeFailure();
    mFile = nullptr;
    return status;
}

}  // namespace pemlark::media
