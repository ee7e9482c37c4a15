#pragma once
// Movies: the frames of the range rendered one by one and written as an MP4 or QuickTime file
// (H.264, or ProRes 4444 when a MOV keeps transparency) with an AAC track of the clips' sound when
// any clip sounds. The run records and awaits frames on the main thread; read-back, encoding and
// muxing run on the export queue, frame k being encoded while frame k + 1 renders. The file
// appears under its name only once complete.
#include "engine/io/export/Exporter.hpp"
#include "engine/foundation/Int2.hpp"
#include "platform/media/VideoWriter.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace pemlark {

class VideoExporter final : public Exporter<VideoExportSettings> {
public:
    using Exporter::Exporter;

    // One attempt; a run that failed lowers the video decoder limit to low and, when it was
    // higher, runs one attempt more, unless the movie's file itself could not be written, synced
    // or renamed (the writer's writeFailed): that run ends with its failure.
    [[nodiscard]] dispatch::MainTask export_(ExportContext context, std::shared_ptr<ExportResult> result) const override;
    // Clear behind the frame when the settings keep alpha, white otherwise.
    RenderedExportContentInfo renderPreview(const ExportPreviewContext& context, RenderQueue& queue) const override;

    // Whether this build writes HEVC with alpha, and ProRes 4444: each asked once per process.
    [[nodiscard]] static bool isHEVCWithAlphaExportSupported();
    [[nodiscard]] static bool isProRes4444ExportSupported();
    // Whether the encoder opens at all (a trial in memory).
    [[nodiscard]] static bool canWriteVideo(media::VideoEncoder encoder);
    // The encoder a run writes with: H.264 unless a MOV keeps alpha, then by the codec asked for
    // and what the device writes (ProRes when HEVC with alpha is missing, HEVC when ProRes is).
    [[nodiscard]] static media::VideoEncoder encoderFor(const VideoExportSettings& settings);
    // ⌊fps × 100⌋ of the clamped single-precision rate: 59.94 gives 5993, 29.97 gives 2996.
    [[nodiscard]] static int32_t mediaTimeScale(float exportFps);
    // The size of the movie written: H.264 pictures have even sides, so an odd side grows by one
    // pixel, its last column or row repeated; the settings' resolution otherwise.
    [[nodiscard]] static Int2 writtenSize(const VideoExportSettings& settings);
    // The width x height pixels (rows of width × 4 bytes) laid into a picture of the size, which is
    // as large or larger: the last column and row repeat into the rest.
    [[nodiscard]] static std::vector<std::byte> extendedPicture(std::span<const std::byte> pixels, Int2 from, Int2 to);
};

}  // namespace pemlark
