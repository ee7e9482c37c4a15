/*
 * Turns decoded samples into white bars on a bitmap. The handles are sorted by start frame, then
 * one forward walk maps each column to a range of interleaved sample positions and finds its
 * lowest and highest sample. When a position passes the end of the held chunk, the next chunk
 * replaces it, so positions must only rise. All bars are filled in one call at the end.
 */
#include "engine/media/WaveformRenderer.hpp"

#include "engine/media/AudioChunk.hpp"
#include "platform/graphics/BitmapContext.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

std::optional<image::Image> WaveformRenderer::render(const Options& options, std::vector<AudioChunkHandle> chunkHandles,
                                                     const GetAndCaptureChunk& getAndCaptureChunk,
                                                     const ReleaseChunk& releaseChunk) {
    if (chunkHandles.empty()) return std::nullopt;
    std::stable_sort(chunkHandles.begin(), chunkHandles.end(), [](const AudioChunkHandle& a, const AudioChunkHandle& b) {
        return a.descriptor().frameRange.lowerBound < b.descriptor().frameRange.lowerBound;
    });
    size_t index = 0;
    std::shared_ptr<AudioChunk> held = getAndCaptureChunk(chunkHandles[0]);
    const auto releaseHeld = [&] {
        if (held) releaseChunk(held);
        held.reset();
    };
    if (!held || (chunkHandles.size() == 1 && held->audioBuffer().validFrameCount() == 0)) {
        releaseHeld();
        return std::nullopt;
    }
    Result<std::unique_ptr<graphics::BitmapContext>> context = graphics::BitmapContext::make(options.width, options.height);
    if (!context) {
        releaseHeld();
        return std::nullopt;
    }

    const int64_t c =
        chunkHandles[0].descriptor().outputSettings.channelConfig == AudioChannelConfig::stereo ? 2 : 1;
    // Positions count single samples with the channels interleaved: frames 0 to 47999 in stereo
    // make 96000, or 192 per column at width 500.
    const int64_t sampleCount = (options.lastFrame - options.firstFrame + 1) * c;
    const double samplesPerColumn = static_cast<double>(sampleCount) / static_cast<double>(options.width);
    const int64_t s = static_cast<int64_t>(std::floor(samplesPerColumn));
    // With 600 samples per column and a bound of 150, every 4th sample is read.
    const int64_t m = std::min(options.maxSamplesPerPixelToSample, s);
    // Stretches narrower than the picture, or a sampling bound below 1, read every sample.
    const int64_t stride = m >= 1 ? std::max<int64_t>(s / m, 1) : 1;
    const int64_t step = std::max<int64_t>(options.gap + 1, 1);

    bool drawn = false;
    std::vector<graphics::Rect> bars;
    for (int64_t x = 0; x < options.width; x += step) {
        // Computed from x each time, so fractions are not lost: at 2.5 samples per column, columns
        // 1, 2 and 3 start at 2, 5 and 7.
        int64_t p = options.firstFrame * c + static_cast<int64_t>(samplesPerColumn * static_cast<double>(x));
        const int64_t q = p + s;
        int64_t minimum = 32767, maximum = -32767;
        while (p < q) {
            // endFrame is inclusive: a stereo chunk ending at frame 99 holds positions up to 199.
            if (p > held->endFrame() * c + c - 1) {
                if (index + 1 >= chunkHandles.size()) break;
                releaseHeld();
                held = getAndCaptureChunk(chunkHandles[++index]);
                if (!held) break;
            }
            const AudioBuffer& buffer = held->audioBuffer();
            const int64_t valid = buffer.validFrameCount();
            const int64_t i = p - held->startFrame() * c;
            if (valid >= 1) drawn = true;
            // A position before the chunk or past its published frames ends this column with what
            // it has so far.
            if (i < 0 || i >= valid * buffer.channelCount()) break;
            const int16_t sample = buffer.samples()[i];
            minimum = std::min<int64_t>(minimum, sample);
            maximum = std::max<int64_t>(maximum, sample);
            if (p + stride >= q) break;
            p += stride;
        }
        if (!held) break;
        // The start values are reversed, so a column that read no sample gets no bar.
        if (maximum >= minimum) {
            // A span of 16384 at height 50 gives a bar 22 high with its top at 14.
            const auto h = static_cast<int64_t>(static_cast<float>(maximum - minimum) *
                                                static_cast<float>(options.height) * 0.9f / 32767.0f);
            bars.push_back({{static_cast<double>(x), static_cast<double>((options.height - h) / 2)},
                            {1.0, static_cast<double>(h)}});
        }
    }
    if (!bars.empty()) {
        (*context)->setFillColor(graphics::Color::white());
        (*context)->fill(bars);
    }
    releaseHeld();
    if (!drawn) return std::nullopt;
    return (*context)->makeImage();
}

}  // namespace pemlark
