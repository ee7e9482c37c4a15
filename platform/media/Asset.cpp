/*
 * Reads a media file's streams into track descriptions and answers questions about them from
 * memory. info() does the work on its first call: it opens the file, passes over streams that are
 * neither sound nor moving picture, and builds a track for each remaining stream that passes
 * checkStream(). timeRangeOf() and transformOf() supply the timing and orientation, with plain
 * defaults where the file says nothing usable. tracks() and duration() both go through info(), so
 * whichever is called first pays for the read.
 */
#include "platform/media/Asset.hpp"

#include "platform/media/Ffmpeg+Private.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pemlark::media {

namespace {

// A missing start counts as zero. A missing or negative stream duration falls back to the
// container's, which counts in AV_TIME_BASE units and must be rescaled: 5000000 (5 s) becomes
// 240000 for a stream with time base 1/48000.
MediaTimeRange timeRangeOf(const AVFormatContext& input, const AVStream& s) {
    const int64_t start = s.start_time != AV_NOPTS_VALUE ? s.start_time : 0;
    int64_t duration = s.duration;
    if (duration == AV_NOPTS_VALUE || duration < 0) {
        duration = input.duration != AV_NOPTS_VALUE && input.duration > 0
                       ? av_rescale_q(input.duration, AVRational{1, AV_TIME_BASE}, s.time_base)
                       : 0;
    }
    MediaTimeRange range{ffmpeg::toMediaTime(start, s.time_base), ffmpeg::toMediaTime(duration, s.time_base)};
    // Invalid times become zero here because info() adds start and duration in seconds.
    if (!range.start.isValid()) range.start = MediaTime::zero();
    if (!range.duration.isValid()) range.duration = MediaTime::zero();
    return range;
}

graphics::AffineTransform transformOf(const AVStream& s) {
    size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(&s, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is nine 32-bit integers; missing or shorter side data leaves the picture as
    // stored.
    if (!data || size < 9 * sizeof(int32_t)) return graphics::AffineTransform::identity;
    int32_t m[9];
    // The side data is a byte pointer, so it is copied instead of being read in place as int32_t,
    // which could be misaligned.
    std::memcpy(m, data, sizeof m);
    // Stored as the rows (a b u)(c d v)(tx ty w); a to ty in 16.16 fixed point.
    const auto fixed = [](int32_t v) { return static_cast<double>(v) / 65536.0; };
    // Indices 2, 5 and 8 are the u, v, w column, which an affine transform has no place for. A
    // stored 65536 becomes 1.0 and -65536 becomes -1.0.
    const graphics::AffineTransform t{fixed(m[0]), fixed(m[1]), fixed(m[3]), fixed(m[4]), fixed(m[6]), fixed(m[7])};
    const bool finite = std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.c) && std::isfinite(t.d);
    return finite ? t : graphics::AffineTransform::identity;
}

}  // namespace

std::shared_ptr<Asset> Asset::make(std::filesystem::path url) { return std::make_shared<Asset>(std::move(url)); }

// Threads arriving during the first call wait for it to finish. A failed open returns normally and
// so uses up the once_flag: the asset stays without tracks even if the file appears later.
const Asset::Info& Asset::info() const {
    std::call_once(mLoaded, [this] {
        Result<ffmpeg::InputPtr> opened = ffmpeg::openInput(mUrl);
        if (!opened) return;
        const ffmpeg::InputPtr& input = *opened;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream& s = *input->streams[i];
            const AVCodecParameters& p = *s.codecpar;
            if (p.codec_type != AVMEDIA_TYPE_VIDEO && p.codec_type != AVMEDIA_TYPE_AUDIO) continue;
            // Cover art is stored as a video stream, and would otherwise give a sound file a video
            // track.
            if (p.codec_type == AVMEDIA_TYPE_VIDEO && (s.disposition & AV_DISPOSITION_ATTACHED_PIC)) continue;
            if (!ffmpeg::checkStream(*input, static_cast<int>(i))) continue;  // no reader could open it
            AssetTrack track;
            // Skipped streams leave gaps: with cover art at index 0, the sound track's ID is 1.
            track.trackID = static_cast<int32_t>(i);
            track.timeRange = timeRangeOf(*input, s);
            if (p.codec_type == AVMEDIA_TYPE_VIDEO) {
                track.mediaType = MediaType::video;
                // The average rate is preferred, r_frame_rate is the fallback. 30000/1001 gives
                // about 29.97.
                const AVRational rate = s.avg_frame_rate.num > 0 && s.avg_frame_rate.den > 0 ? s.avg_frame_rate
                                                                                              : s.r_frame_rate;
                track.nominalFrameRate = rate.num > 0 && rate.den > 0 ? static_cast<float>(av_q2d(rate)) : 0.0f;
                track.naturalSize = {static_cast<double>(std::max(0, p.width)), static_cast<double>(std::max(0, p.height))};
                track.preferredTransform = transformOf(s);
            } else {
                track.mediaType = MediaType::audio;
                if (p.sample_rate > 0 && p.ch_layout.nb_channels > 0) {
                    AudioStreamDescription d;
                    d.sampleRate = p.sample_rate;
                    d.channelsPerFrame = static_cast<uint32_t>(p.ch_layout.nb_channels);
                    // The result is 0 for codecs without an exact sample size: AAC is described as
                    // compressed with 0 bits, 16-bit PCM as linear with 16.
                    const int bits = av_get_exact_bits_per_sample(p.codec_id);
                    d.formatID = bits > 0 ? AUDIO_FORMAT_LINEAR_PCM : AUDIO_FORMAT_COMPRESSED;
                    d.bitsPerChannel = static_cast<uint32_t>(std::max(0, bits));
                    track.streamDescription = d;
                }
            }
            // Tracks may use different time bases, so the end is computed in seconds: a start of
            // 1.5 s and a duration of 10 s end at 11.5 s.
            const MediaTime end = MediaTime::fromSeconds(track.timeRange.start.seconds() + track.timeRange.duration.seconds(),
                                                         track.timeRange.duration.timescale);
            if (end.isValid() && end.compare(mInfo.duration) > 0) mInfo.duration = end;
            mInfo.tracks.push_back(track);
        }
    });
    return mInfo;
}

std::vector<AssetTrack> Asset::tracks(MediaType type) const {
    std::vector<AssetTrack> result;
    for (const AssetTrack& t : info().tracks)
        if (t.mediaType == type) result.push_back(t);
    return result;
}

MediaTime Asset::duration() const { return info().duration; }

}  // namespace pemlark::media
