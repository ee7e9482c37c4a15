#pragma once
// The program's internal copy buffer: one optional entry per kind of copied content, and whether
// it was carried over from another project. A plain value; copies share the entries, which are
// never changed once made. Empty when every entry is absent.
//
// Layers and drawings are held as duplication results: copies with fresh ids made at copy time,
// which a paste duplicates again. A copied pixel layer owns no texture: its original's shared
// texture carries an owner of kind clipboard under the copy's id, which keeps the pixels alive
// while the source is edited or deleted; emptying the clipboard removes those owners.
#include "engine/core/EasingCurve.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/clip/DuplicationResult.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/model/values/SharedTexture.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

// Keyframes copied from property tracks.
struct CopiedKeyframes {
    struct KeyframeCopyData {
        KeyframeTrack track;  // the source layer and one leaf channel
        KeyframeChannelData keyframes;  // in the layer's local frames
        // Added to the track's local frames it gives frames on one axis shared by every copied
        // track; a paste puts the earliest of these on the paste frame.
        int64_t offsetFromFirstDrawing = 0;
    };
    std::vector<KeyframeCopyData> keyframes;
};

// Layers of a drawing (pixel, vector, path, text, group, symbol ...).
struct CopiedContentLayers {
    struct LayerData {
        DuplicationResult duplicationData;
    };
    std::vector<LayerData> layers;
    Resolution srcClipResolution;
};

// Whole drawings with their layers.
struct CopiedDrawings {
    struct DrawingData {
        bool isAudioClip = false;  // the drawing is a cell of an audio layer
        GUID originalAnimationLayerId;
        DuplicationResult copyData;
    };
    std::vector<DrawingData> drawings;
    // The source clip's rows of the copied drawings, top first: where the pastes go.
    std::vector<GUID> animationLayerOrderTopToBottom;
    Resolution srcClipResolution;
};

// Whole animation layers with their drawings.
struct CopiedAnimationLayers {
    struct LayerData {
        DuplicationResult copyData;
    };
    std::vector<LayerData> layers;
    Resolution srcClipResolution;
};

// Effect layers detached from their target.
struct CopiedEffects {
    struct LayerData {
        LayerType effectType = LayerType::gaussianBlurEffect;
        DuplicationResult duplicationData;
    };
    std::vector<LayerData> effects;

    // Whether the target's kind takes every copied effect (an empty list: yes). Effect layers
    // take none, a camera only motion effects, an audio clip only property noise, an animation
    // layer everything but those motion effects, every content kind everything.
    [[nodiscard]] bool allCopiedEffectsAccepted(const BaseLayer& target) const;
    [[nodiscard]] static bool accepts(LayerType target, LayerType effect);
};

struct CopiedEasing {
    EasingCurve easingCurve;
};

struct Clipboard {
    std::shared_ptr<const CopiedKeyframes> copiedKeyframes;
    std::shared_ptr<const CopiedContentLayers> copiedContentLayers;
    std::shared_ptr<const CopiedDrawings> copiedDrawings;
    std::shared_ptr<const CopiedAnimationLayers> copiedAnimationLayers;
    std::shared_ptr<const CopiedEffects> copiedEffects;
    std::shared_ptr<const CopiedEasing> copiedEasing;
    bool isStashed = false;

    [[nodiscard]] bool isEmpty() const {
        return !copiedKeyframes && !copiedContentLayers && !copiedDrawings && !copiedAnimationLayers &&
               !copiedEffects && !copiedEasing;
    }

    // Every duplication result held, in the order content layers, drawings, animation layers,
    // effects.
    [[nodiscard]] std::vector<const DuplicationResult*> duplicationResults() const;
    // The clipboard owners of the shared textures the copies show: one per copied pixel layer.
    [[nodiscard]] std::vector<SharedTexture::Owner> textureOwners() const;
};

// One copied track and where a paste puts it.
struct MatchingKeyframePasteTrack {
    CopiedKeyframes::KeyframeCopyData keyframeData;
    GUID targetLayerId;
    KeyframeChannel targetChannel;
};

// Which copied tracks a keyframe paste can place, and the one selected property row if there is
// exactly one.
struct CanPasteKeyframesResult {
    std::vector<MatchingKeyframePasteTrack> matchingCopiedKeyframes;
    std::optional<GUID> singleSelectedProperty;  // the layer of the only selected property row
    std::optional<KeyframeChannel> singleSelectedChannel;
};

}  // namespace pemlark
