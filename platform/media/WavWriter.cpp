#include "platform/media/WavWriter.hpp"

#include <array>
#include <bit>
#include <cstring>

namespace pemlark::media {

static_assert(std::endian::native == std::endian::little, "samples are written in host order");

namespace {
constexpr uint64_t HEADER_BYTES = 44;
// The RIFF size field (file size − 8) must fit 32 bits.
constexpr uint64_t MAX_DATA_BYTES = 0xFFFFFFFFull - (HEADER_BYTES - 8);

void put16(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}
}  // namespace

StatusCode WavWriter::create(const std::filesystem::path& path, const AudioStreamDescription& format,
                             std::unique_ptr<WavWriter>& writer) {
    writer.reset();
    const bool pcm16 = format.formatID == AUDIO_FORMAT_LINEAR_PCM && format.bitsPerChannel == 16 &&
                       (format.formatFlags & AUDIO_FORMAT_FLAG_IS_SIGNED_INTEGER) &&
                       !(format.formatFlags & (AUDIO_FORMAT_FLAG_IS_FLOAT | AUDIO_FORMAT_FLAG_IS_BIG_ENDIAN)) &&
                       format.channelsPerFrame >= 1 && format.channelsPerFrame <= 64 && format.sampleRate >= 1 &&
                       format.sampleRate <= 1'000'000;
    if (!pcm16) return STATUS_UNSUPPORTED_DATA_FORMAT;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return STATUS_CANNOT_OPEN;
    std::unique_ptr<WavWriter> result(new WavWriter(file, format));
    if (const StatusCode status = result->writeHeader(); status != STATUS_OK) return status;
    writer = std::move(result);
    return STATUS_OK;
}

WavWriter::WavWriter(std::FILE* file, AudioStreamDescription format)
    : mFile(file), mFormat(format), mBytesPerFrame(2 * format.channelsPerFrame) {}

WavWriter::~WavWriter() { (void)close(); }

StatusCode WavWriter::writeHeader() {
    std::array<unsigned char, HEADER_BYTES> h{};
    const uint32_t rate = static_cast<uint32_t>(mFormat.sampleRate);
    std::memcpy(h.data(), "RIFF", 4);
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
    if (std::fseek(mFile, 0, SEEK_SET) != 0) return STATUS_WRITE_FAILED;
    if (std::fwrite(h.data(), 1, h.size(), mFile) != h.size()) return STATUS_WRITE_FAILED;
    if (std::fseek(mFile, static_cast<long>(HEADER_BYTES + mDataBytes), SEEK_SET) != 0) return STATUS_WRITE_FAILED;
    return STATUS_OK;
}

StatusCode WavWriter::write(uint32_t frames, const int16_t* samples) {
    if (!mFile) return STATUS_WRITE_FAILED;
    const uint64_t bytes = static_cast<uint64_t>(frames) * mBytesPerFrame;
    if (bytes > MAX_DATA_BYTES - mDataBytes) return STATUS_WRITE_FAILED;
    if (bytes == 0) return STATUS_OK;
    if (std::fwrite(samples, 1, bytes, mFile) != bytes) {
        // Drop the partial write so the header never claims frames that are not all there.
        (void)std::fseek(mFile, static_cast<long>(HEADER_BYTES + mDataBytes), SEEK_SET);
        return STATUS_WRITE_FAILED;
    }
    mDataBytes += bytes;
    return STATUS_OK;
}

StatusCode WavWriter::close() {
    if (!mFile) return STATUS_OK;
    StatusCode status = writeHeader();
    if (std::fclose(mFile) != 0 && status == STATUS_OK) status = STATUS_WRITE_FAILED;
    mFile = nullptr;
    return status;
}

}  // namespace pemlark::media
