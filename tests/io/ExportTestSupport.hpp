#pragma once
// The export tests' stage: an Engine over redirected folders (the projects library's fixture), a
// project of 64 × 48 at 24 fps opened in it, frame-by-frame layers of coloured squares that move
// from drawing to drawing, sound tracks of known samples, the contexts a run is handed, a run
// driven on the main queue to its end, and reference frames rendered the way exports render them.
#include "engine/foundation/Color.hpp"
#include "engine/foundation/Observable.hpp"
#include "engine/io/export/Exporter.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace pemlark::exporttest {

// The output of a shell command (stdout and stderr) and its exit status.
struct Shell {
    int status = -1;
    std::string output;
};
Shell shell(const std::string& command);
std::string quoted(const std::filesystem::path& path);
std::vector<std::byte> readAll(const std::filesystem::path& file);
// The pictures of a movie, an image or a GIF as ffmpeg decodes them: BGRA bytes (straight alpha),
// frame after frame.
std::vector<std::byte> decodedPictures(const std::filesystem::path& file, const std::filesystem::path& scratch);
// The sound of a movie as interleaved 16-bit stereo samples at the output rate.
std::vector<int16_t> decodedSound(const std::filesystem::path& file, const std::filesystem::path& scratch);
// The names of the hidden (temporary) files in the exports folder.
std::vector<std::string> hiddenExportFiles();

// Peak signal-to-noise ratio of two BGRA pictures, over the colour bytes or, withAlpha, every
// byte; infinity when equal, 0 for pictures of different sizes.
double psnr(std::span<const std::byte> a, std::span<const std::byte> b, bool withAlpha = false);
// Straight-alpha BGRA pixels premultiplied, in place.
void premultiply(std::vector<std::byte>& pixels);

// The sample of a test sound at frame and channel: a sawtooth of 20011 frames, channels apart.
int16_t soundSample(int64_t frame, int64_t channel);

class ExportFixture : public librarytest::LibraryFixture {
protected:
    static constexpr int32_t W = 64, H = 48;

    void SetUp() override;
    void TearDown() override;

    [[nodiscard]] std::shared_ptr<AnimationClip> scene(size_t index) const;
    // A new scene clip at the end of the scene list, without background.
    std::shared_ptr<AnimationClip> addScene(const std::string& name);
    // A frame-by-frame layer on top of the clip: drawing k (from 0) over the k-th range holds a
    // square of the colour and side at origin + (2 (k mod 24), 8 (⌊k ÷ 24⌋ mod 4)).
    std::shared_ptr<StandardAnimationLayer> addInk(AnimationClip& clip, const std::string& name,
                                                   const std::vector<std::pair<int64_t, int64_t>>& ranges,
                                                   RGBAColor color = RGBAColor{1, 0, 0, 1}, float side = 16,
                                                   Float2 origin = {});
    // A drop shadow of no blur, fully opaque, 24 pixels below the square of the layer's first
    // drawing, added to the clip.
    void addShadowBelow(AnimationClip& clip, const StandardAnimationLayer& ink);
    // An audio track playing a sound of seconds at the output rate (samples soundSample) from
    // frame start to end, registered with the project.
    std::shared_ptr<AudioClipLayer> addSound(AnimationClip& clip, const std::string& id, int64_t start, int64_t end,
                                             double seconds);

    // The first scene as the current clip of the length; every scene laid end to end with the
    // lengths given (the current clip's length first).
    [[nodiscard]] ExportClipsContext clipsContext(std::vector<int64_t> lengths) const;
    [[nodiscard]] ExportContext context(ExportClipsContext clips);
    // Runs the export on the main queue until its task ends; each drain of the main queue calls
    // between() first.
    ExportResult run(const IExporter& exporter, ExportContext context, const std::function<void()>& between = {});

    // The frame of the clip rendered as the exports render it, read back: BGRA bytes.
    std::vector<std::byte> reference(const std::shared_ptr<AnimationClip>& clip, int64_t frame, RGBAColor background,
                                     bool keepPremultiplied = true,
                                     ExportAntialiasingQuality quality = ExportAntialiasingQuality::high,
                                     Resolution size = {W, H},
                                     ExportResamplingBehaviour resampling = ExportResamplingBehaviour::standard);

    // The exporter's preview of the frame (the scenes of the lengths, clipsContext), drawn into a
    // target of the stage's size that a canvas's segment holds open, read back; none when the
    // exporter appended nothing.
    std::optional<std::vector<std::byte>> preview(const IExporter& exporter, int64_t frame, std::vector<int64_t> lengths);

    // Every value the progress published so far lies in 0…1.
    void expectProgressWithinUnitRange() const;

    std::shared_ptr<Project> project;
    std::shared_ptr<Progress> progress;
    std::shared_ptr<std::vector<float>> published = std::make_shared<std::vector<float>>();
    ObservableSubscription publishing;
};

}  // namespace pemlark::exporttest
