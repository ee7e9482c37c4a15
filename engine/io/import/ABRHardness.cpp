/*
 * Turns a brush hardness into a soft round tip texture that brushes of the same hardness share.
 * hardnessTip derives the id, name, scale and blur from the number, and hardnessOfTexture gets the
 * number back from an id. makeHardnessTexture looks the id up in the library first and only when
 * it is absent has renderHardnessPicture draw the round tip smaller and blur it, then stores the
 * result under that id.
 */
#include "engine/io/import/ABRHardness.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/io/import/BrushTextureImport.hpp"
#include "engine/render/BlurNodes.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "platform/image/Image.hpp"

#include <charconv>
#include <cmath>

namespace pemlark::abr {

namespace {

// The shortest decimal text that reads back as the same float, a whole number with ".0".
std::string shortestText(float value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    // An "e" marks an exponent and an "n" an infinity or NaN, which must not get a suffix: 1
    // becomes "1.0", while 0.5 and 1e-05 stay as they are.
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return text;
}

// The quad belongs to GeometryLib, so the pointer gets a deleter that does nothing; the default
// one would free geometry it does not own.
std::shared_ptr<const Geometry<CompositeVertex>> hardnessQuad() {
    return {&GeometryLib::quad(), [](const Geometry<CompositeVertex>*) {}};
}

// The red channel of an opaque grey render.
image::GreyImage redChannel(const image::Image& picture) {
    image::GreyImage grey{picture.width, picture.height, std::vector<uint8_t>(size_t(picture.width * picture.height))};
    // Red is the first byte of a pixel in RGBA order and the third in BGRA.
    const size_t red = picture.pixelOrder == image::PixelOrder::rgba ? 0 : 2;
    for (size_t i = 0; i < grey.pixels.size(); ++i)
        grey.pixels[i] = uint8_t(picture.pixels[i * 4 + red]);
    return grey;
}

}  // namespace

HardnessTip hardnessTip(float hardness) {
    const float e = std::pow(10.0f, 1.0f - hardness);
    // Brings e, which runs from 10 at hardness 0 to 1 at hardness 1, to a softness from 1 down to
    // 0. Hardness 0.5 gives e of about 3.16 and a of about 0.24.
    const float a = (e - 1.0f) / 9.0f;
    const float q = std::pow(a, 0.7f);
    // Blends from full size when hard to 0.4 when softest, leaving room for the blur inside the
    // square. Hardness 0 gives s = 0.4 and a blur of 1 × 0.4 × 512 × 0.5 = 102.4 pixels; hardness
    // 0.5 gives about 0.78 and 47.9.
    const float s = 0.4f * q + (1.0f - q);
    AbsoluteFloatFormatOptions options;
    options.decimals = 2;
    // The id holds the exact float so that hardnessOfTexture returns the same value, while the
    // name is rounded: two close hardnesses can show one name and still have separate textures.
    return HardnessTip{std::string(HARDNESS_TEXTURE_PREFIX) + shortestText(hardness),
                       "Hardness " + AbsoluteFloatFormat(options).format(hardness), s,
                       a * s * float(HARDNESS_TEXTURE_SIDE) * 0.5f};
}

std::optional<float> hardnessOfTexture(std::string_view textureId) {
    if (!textureId.starts_with(HARDNESS_TEXTURE_PREFIX))
        return std::nullopt;
    const std::string_view text = textureId.substr(HARDNESS_TEXTURE_PREFIX.size());
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole rest of the id must be a number, so "0.5" passes and "0.5x" does not. Writing the
    // range as a negated test also refuses NaN, and 1 is out because the plain round tip serves
    // it.
    if (error != std::errc() || end != text.data() + text.size() || !(value >= 0 && value < 1))
        return std::nullopt;
    return value;
}

std::optional<image::GreyImage> renderHardnessPicture(const HardnessTip& tip, const BrushTexture& round,
                                                      Renderer& renderer, ResourceManager& resources) {
    const std::shared_ptr<Texture> source =
        resources.getAndCapture(std::make_shared<TextureHandle>(round.textureHandle()), false);
    if (!source)
        return std::nullopt;
    const Int2 side{HARDNESS_TEXTURE_SIDE, HARDNESS_TEXTURE_SIDE};
    const std::shared_ptr<Texture> target =
        getAndCaptureTexture(resources, TextureDescriptor::create(side, TexturePixelFormat::bgra8));
    const auto renderTarget = std::make_shared<RenderTarget>(target, gpu::LoadAction::clear);
    const float s = tip.tipScale;
    RenderQueue queue;
    queue.push(BeginDisplaySegmentNode(renderTarget));
    queue.push(ClearColorNode(RGBAColor{0, 0, 0, 1}));
    // The unit quad onto the square of side s centred in clip space, v down.
    CompositeNode composite(hardnessQuad(), AffineTransform{2 * s, 0, 0, -2 * s, -s, s},
                            AnyTextureHandle(source->handle()));
    composite.opacity = 1;
    queue.push(std::move(composite));
    // Comes after the tip is drawn, so that its edge spreads into the black around it.
    queue.push(MPSBlurNode(tip.blurRadius));
    queue.push(EndDisplaySegmentNode());
    renderer.render(queue.graph(), *renderTarget, RenderMode::editing, false);
    // The pixels are read before the target is released, and both textures are released before the
    // checks, so a failed read-back gives them back too.
    const std::shared_ptr<image::Image> picture = Texture::getImage(*target);
    resources.release(target);
    resources.release(source);
    // redChannel reads four bytes per pixel without checks of its own and relies on this test.
    if (!picture || picture->width != side.x || picture->height != side.y ||
        picture->pixels.size() < size_t(side.x * side.y * 4))
        return std::nullopt;
    return redChannel(*picture);
}

HardnessTexture makeHardnessTexture(const HardnessTip& tip, Atomic<BrushLibrary>& library,
                                    const std::filesystem::path& texturesDir, Renderer& renderer,
                                    ResourceManager& resources) {
    const GUID id(tip.textureId);
    const GUID roundId{std::string(BrushManager::fallbackShapeTexture)};
    std::optional<BrushTexture> round;
    // Looks for the tip and the round tip in one pass. The round tip is copied out, since it is
    // used after the callback has ended; finding it does not stop the search, as the wanted id may
    // come later.
    const bool known = library.update([&](BrushLibrary& value) {
        for (const BrushTexture& texture : value.textures) {
            if (texture.id == id)
                return true;
            if (texture.id == roundId && !round)
                round = texture;
        }
        return false;
    });
    if (known || !round)
        return {id, false};
    const std::optional<image::GreyImage> picture = renderHardnessPicture(tip, *round, renderer, resources);
    if (!picture)
        return {roundId, false};
    const Result<BrushTexture> stored =
        storeBrushTexture(library, texturesDir, *picture, tip.name, BrushTextureType::shape, id);
    if (!stored)
        return {roundId, false};
    // The only result marked as made, which lets a caller undo its own textures without touching
    // those the library already had.
    return {id, true};
}

}  // namespace pemlark::abr
