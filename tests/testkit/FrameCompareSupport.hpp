#pragma once
// Rendered frames of the editor tests checked from outside: the open clip drawn at a frame as the
// clip draws itself (no canvas overlays) and read back, and two frames compared by ImageMagick's
// `compare -metric AE -fuzz 1%`, which counts the pixels that differ by more than 1 %.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/RenderNode.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/root/Engine.hpp"
#include "platform/image/Image.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pemlark::test {

// The editor's open clip at the frame on the software GPU, at the clip's resolution: one BGRA
// word per pixel, premultiplied. The view maps world units to the frame's pixels.
inline std::vector<uint32_t> renderClipFrame(Engine& engine, AnimationEditor& editor, int64_t frame,
                                             const AffineTransform& view = AffineTransform::identity) {
    editor.canvas()->flush();
    AnimationClip& clip = *editor.currentClip();
    const RenderDataServices& services = editor.renderDataServices();
    const GUID projectId = editor.project()->id();
    const auto set = engine.renderDataSets()->get(RenderDataSetHandle{clip.id(), frame, false, std::nullopt, true});
    set->updateIfNecessary(services, projectId, {}, std::nullopt);
    const Int2 size{clip.resolution.width, clip.resolution.height};
    ResourceManager& manager = *engine.resourceManager();
    const auto texture = getAndCaptureTexture(manager, TextureDescriptor::create(size, TexturePixelFormat::bgra8));
    AnimationRenderContext animation(double(frame), 0, RenderMode::editing, {clip.id()}, editor.currentClip(),
                                     services.audioOutputSettings.samplingRate);
    animation.services = &services;
    LayerRenderContext context =
        makeClipLayerRenderContext(view, size, TexturePixelFormat::bgra8,
                                   editor.editor()->layerResolver().get(), set.get(), projectId, &animation, services);
    context.capturePixelLayerTexturesInQueue = true;
    RenderQueue queue;
    queue.push(BeginDisplaySegmentNode(std::make_shared<const RenderTarget>(texture, gpu::LoadAction::clear)));
    queue.push(ClearNode());
    clip.render(queue, context);
    queue.push(EndDisplaySegmentNode());
    engine.renderer()->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::clear), RenderMode::editing, false);
    std::vector<uint32_t> out(size_t(size.x * size.y));
    Texture::getPixelData(*texture, std::nullopt, 0, std::as_writable_bytes(std::span(out)));
    texture->setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
    manager.release(*texture);
    return out;
}

// To look at: a frame of renderClipFrame as $PEMLARK_KEEP_FRAMES/<name> (a PNG) when that is set.
inline void keepFramePicture(const std::vector<uint32_t>& frame, int64_t width, int64_t height, const std::string& name) {
    const char* keep = std::getenv("PEMLARK_KEEP_FRAMES");
    if (!keep) return;
    image::Image picture;
    picture.width = width, picture.height = height;
    picture.pixels.resize(frame.size() * 4);
    std::memcpy(picture.pixels.data(), frame.data(), picture.pixels.size());
    const auto png = image::encodePNG(picture);
    std::ofstream(std::string(keep) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.value().data()), std::streamsize(png.value().size()));
}

// An RGBA PAM of BGRA bytes, four a pixel, row by row.
inline void writeFramePam(const std::filesystem::path& path, std::span<const std::byte> bgra, Int2 size) {
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << size.x << "\nHEIGHT " << size.y << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (size_t i = 0; i + 3 < bgra.size(); i += 4) {
        const char rgba[4] = {char(bgra[i + 2]), char(bgra[i + 1]), char(bgra[i]), char(bgra[i + 3])};
        out.write(rgba, 4);
    }
}

// A skip of the running test (a failure under CI) from a helper that returns a value.
inline void skipFrameCompare(const std::string& reason) { PEMLARK_MISSING() << reason; }

// The pixels ImageMagick's compare counts as different between two frames of BGRA bytes of the
// size, at a fuzz of 1 %. Without compare installed the test is marked skipped and goes on with
// its other checks; sizes that do not match the pixels, or a compare that fails or prints no
// count, add a failure. Both give none.
inline std::optional<int64_t> imageMagickDifferingPixels(std::span<const std::byte> before,
                                                         std::span<const std::byte> after, Int2 size) {
    const size_t bytes = size_t(size.x) * size_t(size.y) * 4;
    if (size.x <= 0 || size.y <= 0 || before.size() != bytes || after.size() != bytes) {
        ADD_FAILURE() << "frames of " << before.size() << " and " << after.size() << " bytes for " << size.x << "x"
                      << size.y << " pixels";
        return std::nullopt;
    }
    if (runShell("command -v compare") != 0) {
        skipFrameCompare("ImageMagick's compare is not installed: the frames were not compared by it");
        return std::nullopt;
    }
    const pemlark::testing::TempDirectory dir;
    const std::filesystem::path a = dir.path() / "before.pam", b = dir.path() / "after.pam";
    writeFramePam(a, before, size);
    writeFramePam(b, after, size);
    std::string printed;
    // The exit status is 0 for alike frames, 1 for different ones and 2 for an error.
    const int status = runShell("compare -metric AE -fuzz 1% " + shellQuoted(a.string()) + " " +
                                    shellQuoted(b.string()) + " null:",
                                &printed);
    char* end = nullptr;
    const double count = std::strtod(printed.c_str(), &end);
    if ((status != 0 && status != 1) || end == printed.c_str()) {
        ADD_FAILURE() << "compare ended with " << status << " and printed: " << printed;
        return std::nullopt;
    }
    return int64_t(count);
}
inline std::optional<int64_t> imageMagickDifferingPixels(const std::vector<uint32_t>& before,
                                                         const std::vector<uint32_t>& after, Int2 size) {
    return imageMagickDifferingPixels(std::as_bytes(std::span(before)), std::as_bytes(std::span(after)), size);
}
inline std::optional<int64_t> imageMagickDifferingPixels(const std::vector<std::array<uint8_t, 4>>& before,
                                                         const std::vector<std::array<uint8_t, 4>>& after,
                                                         Int2 size) {
    return imageMagickDifferingPixels(std::as_bytes(std::span(before)), std::as_bytes(std::span(after)), size);
}

}  // namespace pemlark::test
