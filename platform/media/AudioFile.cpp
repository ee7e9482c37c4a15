/*
 * Finds where the sound lies inside a container and serves those bytes as stored, without decoding
 * them. open uses FFmpeg to pick a stream, describe its sample layout and learn the position of
 * its first packet; that FFmpeg input is released when open returns. What stays is a file
 * descriptor of the object's own with an offset and a byte count, both fixed from then on.
 * readBytes checks requests against the count and adds the offset, so callers count from the first
 * audio byte.
 */
#include "platform/media/AudioFile.hpp"

#include "platform/media/Ffmpeg+Private.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace pemlark::media {

namespace {

// Maps the codec id to format flags. Unsigned 8-bit keeps just the packed flag; the compressed
// case returns early, before flags, bits and byte sizes are filled in, which is why open tests
// bytesPerFrame before dividing by it.
AudioStreamDescription describe(const AVCodecParameters& p) {
    AudioStreamDescription d;
    d.sampleRate = p.sample_rate;
    d.channelsPerFrame = static_cast<uint32_t>(p.ch_layout.nb_channels > 0 ? p.ch_layout.nb_channels : 0);
    uint32_t flags = AUDIO_FORMAT_FLAG_IS_PACKED;
    switch (p.codec_id) {
        case AV_CODEC_ID_PCM_F32LE:
        case AV_CODEC_ID_PCM_F64LE: flags |= AUDIO_FORMAT_FLAG_IS_FLOAT; break;
        case AV_CODEC_ID_PCM_F32BE:
        case AV_CODEC_ID_PCM_F64BE: flags |= AUDIO_FORMAT_FLAG_IS_FLOAT | AUDIO_FORMAT_FLAG_IS_BIG_ENDIAN; break;
        case AV_CODEC_ID_PCM_S8:
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_S24LE:
        case AV_CODEC_ID_PCM_S32LE:
        case AV_CODEC_ID_PCM_S64LE: flags |= AUDIO_FORMAT_FLAG_IS_SIGNED_INTEGER; break;
        case AV_CODEC_ID_PCM_S16BE:
        case AV_CODEC_ID_PCM_S24BE:
        case AV_CODEC_ID_PCM_S32BE:
        case AV_CODEC_ID_PCM_S64BE:
            flags |= AUDIO_FORMAT_FLAG_IS_SIGNED_INTEGER | AUDIO_FORMAT_FLAG_IS_BIG_ENDIAN;
            break;
        case AV_CODEC_ID_PCM_U8: break;
        default:
            // Compressed, law-coded or planar data: not plain interleaved PCM.
            d.formatID = AUDIO_FORMAT_COMPRESSED;
            // A codec without a fixed frame size reports 0 here, and 0 is passed on.
            d.framesPerPacket = static_cast<uint32_t>(p.frame_size > 0 ? p.frame_size : 0);
            return d;
    }
    const int bits = av_get_exact_bits_per_sample(p.codec_id);
    d.formatID = AUDIO_FORMAT_LINEAR_PCM;
    d.formatFlags = flags;
    d.bitsPerChannel = static_cast<uint32_t>(bits);
    d.framesPerPacket = 1;
    // Interleaved, so a frame holds one sample of each channel: 24-bit stereo gives 24 / 8 * 2 = 6
    // bytes. A channel count of 0 makes this 0 too.
    d.bytesPerFrame = static_cast<uint32_t>(bits / 8) * d.channelsPerFrame;
    d.bytesPerPacket = d.bytesPerFrame;
    return d;
}

}  // namespace

Result<std::unique_ptr<AudioFile>> AudioFile::open(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return Error::notFound("no audio file at " + path.string());
    Result<ffmpeg::InputPtr> opened = ffmpeg::openInput(path);
    if (!opened) return opened.error();
    ffmpeg::InputPtr& input = *opened;
    const int streamIndex = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (streamIndex < 0) return ffmpeg::failure(streamIndex, "no audio stream in " + path.string());
    PEMLARK_TRY(ffmpeg::checkStream(*input, streamIndex));
    const AVStream& stream = *input->streams[streamIndex];

    std::unique_ptr<AudioFile> result(new AudioFile());
    result->mPath = path;
    result->mFormat = describe(*stream.codecpar);

    // The audio data starts at the first packet; PCM demuxers hand out the data chunk in order.
    ffmpeg::PacketPtr packet(av_packet_alloc());
    if (!packet) return ffmpeg::failure(AVERROR(ENOMEM), "cannot read " + path.string());
    int64_t firstPosition = -1;
    // Packets of other streams, such as cover art or video, may come first and are skipped. The
    // position is copied out before the unref because av_packet_unref resets the packet's fields.
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        const bool ours = packet->stream_index == streamIndex;
        const int64_t position = packet->pos;
        av_packet_unref(packet.get());
        if (ours) {
            firstPosition = position;
            break;
        }
    }

    // The destructor of result closes this descriptor, so the error returns below need no close of
    // their own. O_CLOEXEC keeps it out of programs the process starts.
    result->mFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (result->mFd < 0)
        return Error::io("cannot open " + path.string() + ": " + std::system_category().message(errno));
    struct stat info {};
    if (fstat(result->mFd, &info) != 0)
        return Error::io("cannot read the size of " + path.string() + ": " + std::system_category().message(errno));
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);

    // FFmpeg gives -1 for a packet whose position it does not know, which lands here as well. With
    // a count of 0, a read at byte 0 succeeds and gives 0 bytes.
    if (firstPosition < 0 || static_cast<uint64_t>(firstPosition) > fileSize) {
        // No packet: an empty data chunk (or unreadable compressed data).
        result->mDataOffset = fileSize;
        result->mDataByteCount = 0;
    } else {
        result->mDataOffset = static_cast<uint64_t>(firstPosition);
        uint64_t bytes = fileSize - result->mDataOffset;
        // 0 for compressed data, which then runs to the end of the file with no trimming.
        const uint32_t frameBytes = result->mFormat.bytesPerFrame;
        if (frameBytes > 0) {
            // The stream's stated length bounds the data (trailing chunks are not audio).
            if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0 && stream.time_base.num == 1 &&
                stream.time_base.den == stream.codecpar->sample_rate) {
                // With a time base of 1 / sample rate the duration is a count of frames, so 1000
                // frames of 16-bit stereo state 4000 bytes; if 4100 bytes follow the offset, the
                // last 100 are left out. The 128-bit product cannot wrap, however large a duration
                // the header claims.
                const unsigned __int128 stated = static_cast<unsigned __int128>(stream.duration) * frameBytes;
                if (stated < bytes) bytes = static_cast<uint64_t>(stated);
            }
            // Drops a cut-off last frame: 4003 bytes at 4 bytes a frame become 4000.
            bytes -= bytes % frameBytes;
        }
        result->mDataByteCount = bytes;
    }
    return result;
}

AudioFile::~AudioFile() {
    if (mFd >= 0) ::close(mFd);
}

// pread takes its position as an argument and leaves the descriptor's own offset alone, so calls
// do not depend on each other. If an error comes after some bytes were read, the caller gets the
// error and not the partial count.
Result<uint32_t> AudioFile::readBytes(int64_t startingByte, uint32_t byteCount, void* buffer) {
    // A start equal to the byte count is allowed and gives 0 bytes, so a caller can read on until
    // it gets 0.
    if (startingByte < 0 || static_cast<uint64_t>(startingByte) > mDataByteCount)
        return Error::invalid("byte " + std::to_string(startingByte) + " is outside the " +
                              std::to_string(mDataByteCount) + " bytes of audio data of " + mPath.string());
    const uint64_t available = mDataByteCount - static_cast<uint64_t>(startingByte);
    uint64_t wanted = byteCount < available ? byteCount : available;
    auto* out = static_cast<unsigned char*>(buffer);
    uint64_t done = 0;
    while (done < wanted) {
        const ssize_t n = ::pread(mFd, out + done, wanted - done,
                                  static_cast<off_t>(mDataOffset + static_cast<uint64_t>(startingByte) + done));
        if (n < 0) {
            // A signal interrupted the call before it read anything; the same range is asked for
            // again.
            if (errno == EINTR) continue;
            return Error::io("cannot read " + mPath.string() + ": " + std::system_category().message(errno));
        }
        if (n == 0) break;  // the file shrank since it was opened
        done += static_cast<uint64_t>(n);
    }
    // Fits in 32 bits because wanted is at most byteCount.
    return static_cast<uint32_t>(done);
}

}  // namespace pemlark::media
