/*
 * Builds one table of property handles for eleven effect classes and gives callers a reference to
 * it. For each class a lambda, called on the spot, makes a registrar from the class name and its
 * LayerType, then asks it for one handle per member, pairing a member pointer with a string name.
 * The handles land in the structs of EffectLayers+Properties.hpp. The table is shared state,
 * filled during the first call and constant afterwards.
 */
#include "engine/model/layers/effects/EffectLayers+Properties.hpp"

namespace pemlark {

const EffectLayerProperties& effectLayerProperties() {
    // A function-local static is initialised once, even when several threads make the first call
    // together: the others wait until it is complete. The lambdas below run inside that
    // initialisation, so nothing they reach may call effectLayerProperties() again. Braced
    // initialisers run in written order, so gaussianBlur registers first and parallax last, and
    // designated names have to follow the member order of EffectLayerProperties.
    static const EffectLayerProperties properties{
        .gaussianBlur = [] {
            // The registrar lives only until its lambda returns; the handles in the returned
            // struct are what stays. Class, name string and LayerType are three separate arguments
            // here and must all mean the same kind.
            const LayerPropertyRegistrar<GaussianBlurEffect> r("GaussianBlurEffect", LayerType::gaussianBlurEffect);
            return GaussianBlurEffectProperties{
                .radius = r.field<&GaussianBlurEffect::radius>("radius"),
                .clipToBounds = r.field<&GaussianBlurEffect::clipToBounds>("clipToBounds"),
            };
        }(),
        .dropShadow = [] {
            // These names are independent of the stored keys: offset is "offset" here but "os" in
            // DropShadowEffect::encode, so renaming one side does not rename the other.
            const LayerPropertyRegistrar<DropShadowEffect> r("DropShadowEffect", LayerType::dropShadowEffect);
            return DropShadowEffectProperties{
                .radius = r.field<&DropShadowEffect::radius>("radius"),
                .color = r.field<&DropShadowEffect::color>("color"),
                .opacity = r.field<&DropShadowEffect::opacity>("opacity"),
                .offset = r.field<&DropShadowEffect::offset>("offset"),
                .inGlobalSpace = r.field<&DropShadowEffect::inGlobalSpace>("inGlobalSpace"),
            };
        }(),
        .pixelate = [] {
            // cellSize is a whole number for this class, and its handle is declared with int64_t,
            // unlike the float cellSize of HalftoneEffect.
            const LayerPropertyRegistrar<PixelateEffect> r("PixelateEffect", LayerType::pixelateEffect);
            return PixelateEffectProperties{
                .cellSize = r.field<&PixelateEffect::cellSize>("cellSize"),
                .pivot = r.field<&PixelateEffect::pivot>("pivot"),
            };
        }(),
        .chromaKey = [] {
            const LayerPropertyRegistrar<ChromaKeyEffect> r("ChromaKeyEffect", LayerType::chromaKeyEffect);
            return ChromaKeyEffectProperties{
                .keyColor = r.field<&ChromaKeyEffect::keyColor>("keyColor"),
                .threshold = r.field<&ChromaKeyEffect::threshold>("threshold"),
                .feathering = r.field<&ChromaKeyEffect::feathering>("feathering"),
            };
        }(),
        .adjustments = [] {
            const LayerPropertyRegistrar<AdjustmentsEffect> r("AdjustmentsEffect", LayerType::adjustmentsEffect);
            return AdjustmentsEffectProperties{
                .hue = r.field<&AdjustmentsEffect::hue>("hue"),
                .saturation = r.field<&AdjustmentsEffect::saturation>("saturation"),
                .brightness = r.field<&AdjustmentsEffect::brightness>("brightness"),
                .contrast = r.field<&AdjustmentsEffect::contrast>("contrast"),
            };
        }(),
        .sharpness = [] {
            const LayerPropertyRegistrar<SharpnessEffect> r("SharpnessEffect", LayerType::sharpnessEffect);
            return SharpnessEffectProperties{
                .sharpness = r.field<&SharpnessEffect::sharpness>("sharpness"),
            };
        }(),
        .halftone = [] {
            // "cellSize" is also registered for PixelateEffect. The two don't share a registrar,
            // so each name goes in under its own class and LayerType.
            const LayerPropertyRegistrar<HalftoneEffect> r("HalftoneEffect", LayerType::halftoneEffect);
            return HalftoneEffectProperties{
                .cellSize = r.field<&HalftoneEffect::cellSize>("cellSize"),
                .rotation = r.field<&HalftoneEffect::rotation>("rotation"),
                .bleed = r.field<&HalftoneEffect::bleed>("bleed"),
            };
        }(),
        .stroke = [] {
            const LayerPropertyRegistrar<StrokeEffect> r("StrokeEffect", LayerType::strokeEffect);
            return StrokeEffectProperties{
                .width = r.field<&StrokeEffect::width>("width"),
                .alignment = r.field<&StrokeEffect::alignment>("alignment"),
                .color = r.field<&StrokeEffect::color>("color"),
                .antialias = r.field<&StrokeEffect::antialias>("antialias"),
            };
        }(),
        .propertyNoise = [] {
            // A targetChannel handle carries a whole KeyframeChannel as its value, so picking
            // another channel is an edit like changing minValue or maxValue.
            const LayerPropertyRegistrar<PropertyNoiseEffect> r("PropertyNoiseEffect", LayerType::propertyNoiseEffect);
            return PropertyNoiseEffectProperties{
                .targetChannel = r.field<&PropertyNoiseEffect::targetChannel>("targetChannel"),
                .operation = r.field<&PropertyNoiseEffect::operation>("operation"),
                .minValue = r.field<&PropertyNoiseEffect::minValue>("minValue"),
                .maxValue = r.field<&PropertyNoiseEffect::maxValue>("maxValue"),
                .seed = r.field<&PropertyNoiseEffect::seed>("seed"),
            };
        }(),
        .spin = [] {
            const LayerPropertyRegistrar<SpinEffect> r("SpinEffect", LayerType::spinEffect);
            return SpinEffectProperties{
                .speed = r.field<&SpinEffect::speed>("speed"),
                .clockwise = r.field<&SpinEffect::clockwise>("clockwise"),
            };
        }(),
        .parallax = [] {
            const LayerPropertyRegistrar<ParallaxEffect> r("ParallaxEffect", LayerType::parallaxEffect);
            return ParallaxEffectProperties{
                .depth = r.field<&ParallaxEffect::depth>("depth"),
            };
        }(),
    };
    // The reference stays valid until static objects are destroyed at program exit, so callers can
    // keep it, but destructors of other statics should not count on it.
    return properties;
}

}  // namespace pemlark
