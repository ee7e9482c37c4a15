// The path style, camera, audio and background rows' callbacks over a real project: clamps,
// keyframes at the panel's frame or stored values by the auto-add switch, the path tool's default
// style following the panel, the camera's pivot inside the resolution step, the parallax reset to
// the evaluated position, gradients ignored on a background, and nothing recorded for a layer of
// another kind or one that is gone.
#include "LayerPanelTestSupport.hpp"

#include "engine/core/EditorState.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/tools/path/PathTool.hpp"
#include "engine/ui/properties/StyleAndMediaControls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace pemlark {
namespace {

// Wraps a number as a slider row would report it. The default state is a drag still under way, and
// no test here passes another for a number.
ContinuousValue<float> slid(float v, ContinuousInputState state = ContinuousInputState::changed) {
    return ContinuousValue<float>{v, state};
}
// The same for a colour row. Only the background test passes another state, to see what the end of
// a drag adds to a write.
ContinuousValue<Fill> picked(Fill f, ContinuousInputState state = ContinuousInputState::changed) {
    return ContinuousValue<Fill>{std::move(f), state};
}

// Adds a camera, an audio and a background layer to the path and text layers of the base fixture,
// so that a row's callback can be pointed both at a layer of its own kind and at one of another.
// The rows are plain functions taking the weak host and a layer id; no panel is clicked.
class StyleAndMedia : public test::LayerPanelFixture {
protected:
    void SetUp() override {
        LayerPanelFixture::SetUp();
        camera = addLayer<CameraLayer>("camera");
        audio = addLayer<AudioClipLayer>("audio");
        background = addLayer<BackgroundLayer>("background");
        // Only the camera and the path are put in the order. A test that deletes the camera must
        // therefore take it out of this list as well as out of the layers.
        for (const GUID& id : {camera->id(), path->id()}) clip().data.animationLayerOrder.push_back(id);
        // The order was changed straight in the clip's data, so everything is marked dirty by
        // hand.
        clip().refreshFlags.allAreDirty = true;
        // The selection settles which layer the local frame is counted in, so it is set before the
        // frame is changed.
        state().selectedDrawing.reset();
        state().selectedAnimationLayer = state().selectedDrawingLayer;  // local frames count from 1
        goToFrame(6);                                                   // local frame 5
    }
    // Gives a function, not a number: a row asks it for the frame. A test can pass a lambda of its
    // own instead to read at another frame.
    [[nodiscard]] LocalFrameProvider frame() const { return currentLocalFrameOrZero(editor().editor()); }
    // Copies the style out of the tool at each call, so a check sees the tool as the last write
    // left it.
    [[nodiscard]] PathToolState::PathStyle toolStyle() const {
        return std::dynamic_pointer_cast<PathTool>(ed().getTool(ToolType::path))->state().defaultPathStyle;
    }
    // Null when the layer has no keyframe data, besides what the lookup itself gives for the
    // channel. The pointer leads into the layer's own data, so fetch it again after an undo.
    [[nodiscard]] const KeyframeChannelData* channel(const BaseLayer& layer, const char* name) const {
        return layer.keyframes ? layer.keyframes->get(KeyframeChannel::channel(name)) : nullptr;
    }

    // The very layers that are in the clip, so that a test reads a written value from the field
    // and not through the row's own reader.
    std::shared_ptr<CameraLayer> camera;
    std::shared_ptr<AudioClipLayer> audio;
    std::shared_ptr<BackgroundLayer> background;
};

// The cases run in order on the same layers, each starting from what the one before left. Width -7
// thus stores the 1 that width 0 already stored, and must still record a step.
TEST_F(StyleAndMedia, ValuesAreClampedAsEachRowSays) {
    struct Case {
        const char* what;
        std::function<void()> write;
        std::function<double()> read;
        double stored;
    };
    // Comparisons with NaN are false, so a clamp made of comparisons alone could let it through.
    // The darkening case starts from a stored 1, so its 0 shows that NaN is written as 0 and not
    // skipped.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The ranges pinned here: stroke width from 0 with no top, trims 0 to 1, volume -60 to 10,
    // offset a whole number from 0, darkening 0 to 1, camera sides 1 to 4096. An offset of 12.9 is
    // cut to 12, not rounded to 13.
    const Case cases[] = {
        {"stroke width -3", [&] { setPathStrokeWidth(weakHost(), slid(-3), path->id(), frame()); },
         [&] { return path->strokeWidth; }, 0},
        {"stroke width 900 (no upper clamp)", [&] { setPathStrokeWidth(weakHost(), slid(900), path->id(), frame()); },
         [&] { return path->strokeWidth; }, 900},
        {"start trim 1.2", [&] { setPathTrim(weakHost(), slid(1.2f), path->id(), PathTrim::start, frame()); },
         [&] { return path->startTrim; }, 1},
        {"end trim -0.5", [&] { setPathTrim(weakHost(), slid(-0.5f), path->id(), PathTrim::end, frame()); },
         [&] { return path->endTrim; }, 0},
        {"volume -80 dB", [&] { setAudioVolume(weakHost(), slid(-80), audio->id(), frame()); },
         [&] { return audio->volume; }, -60},
        {"volume 15 dB", [&] { setAudioVolume(weakHost(), slid(15), audio->id(), frame()); },
         [&] { return audio->volume; }, 10},
        {"offset 12.9", [&] { setAudioOffset(weakHost(), slid(12.9f), audio->id()); },
         [&] { return double(audio->startOffset); }, 12},
        {"offset -4.5", [&] { setAudioOffset(weakHost(), slid(-4.5f), audio->id()); },
         [&] { return double(audio->startOffset); }, 0},
        {"offset not a number", [&] { setAudioOffset(weakHost(), slid(nan), audio->id()); },
         [&] { return double(audio->startOffset); }, 0},
        {"darkening 1.5", [&] { setCameraDarkening(weakHost(), slid(1.5f), camera->id()); },
         [&] { return camera->outsideDarkening; }, 1},
        {"darkening not a number", [&] { setCameraDarkening(weakHost(), slid(nan), camera->id()); },
         [&] { return camera->outsideDarkening; }, 0},
        {"camera width 0", [&] { setCameraSide(weakHost(), 0, camera->id(), CameraSide::width); },
         [&] { return double(camera->resolution.width); }, 1},
        {"camera width -7", [&] { setCameraSide(weakHost(), -7, camera->id(), CameraSide::width); },
         [&] { return double(camera->resolution.width); }, 1},
        {"camera height 5000", [&] { setCameraSide(weakHost(), 5000, camera->id(), CameraSide::height); },
         [&] { return double(camera->resolution.height); }, 4096},
    };
    for (const Case& c : cases) {
        const size_t before = steps();
        c.write();
        // Exact equality holds because each expected value is a whole number that a float stores
        // without loss.
        EXPECT_EQ(c.read(), c.stored) << c.what;
        EXPECT_EQ(steps(), before + 1) << c.what;
    }
    EXPECT_EQ(toolStyle().strokeWidth, 900) << "the path tool takes the last width";
}

// A row writes the stored value while its channel has no keys and a keyframe once it has some.
// Volume uses the channel "v" and the end trim "et".
TEST_F(StyleAndMedia, KeyframedRowsKeyTheCurrentFrameOnlyWhenTheChannelHasKeys) {
    // No keys, no auto-add: the stored value.
    setAudioVolume(weakHost(), slid(-6), audio->id(), frame());
    EXPECT_EQ(audio->volume, -6);
    // The write must not create the channel: one key in it would turn the next write into a
    // keyframe.
    EXPECT_FALSE(channel(*audio, "v"));
    EXPECT_EQ(lastStepName(), "action.layer_volume");
    // With keys, a keyframe at the local frame, read back there.
    KeyframeChannelData keys;
    // A single key at frame 0 is enough to make the row a keyed one. It is put in the layer
    // directly, so the undo below takes back the trim alone.
    keys.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{0.2f}, 0);
    KeyframeData data;
    data.set(KeyframeChannel::channel("et"), keys);
    path->keyframes = data;
    setPathTrim(weakHost(), slid(0.8f), path->id(), PathTrim::end, frame());
    const KeyframeChannelData* et = channel(*path, "et");
    ASSERT_TRUE(et);
    // The fixture's editor frame 6 is local frame 5, so the new key joins the one at 0.
    EXPECT_EQ(et->localFrames, (std::vector<int64_t>{0, 5}));
    EXPECT_FLOAT_EQ(currentPathTrim(weakHost(), path->id(), PathTrim::end, frame()), 0.8f);
    // Frame 2 lies between the keys 0.2 at 0 and 0.8 at 5 on a linear easing: 0.2 + 0.6 * 2 / 5 =
    // 0.44.
    EXPECT_NEAR(currentPathTrim(weakHost(), path->id(), PathTrim::end, [] { return int64_t(2); }), 0.44f, 1e-5);
    EXPECT_EQ(lastStepName(), "action.layer_trim");
    undo();
    EXPECT_EQ(channel(*path, "et")->localFrames, (std::vector<int64_t>{0}));
}

// The tool's filled and stroked flags follow the alpha after rounding to a byte, not the float:
// 0.4 / 255 is above zero yet rounds to 0, while 0.6 / 255 rounds to 1.
TEST_F(StyleAndMedia, PathColoursSetThePathToolsDefaultStyle) {
    setPathColor(weakHost(), picked(Fill::color(RGBAColor(0.2f, 0.4f, 0.6f, 0.4f / 255))), path->id(),
                 PathColor::fill, frame());
    EXPECT_FALSE(toolStyle().filled) << "an alpha byte of 0";
    EXPECT_EQ(lastStepName(), "action.layer_fill_color");
    GradientFill gradient;
    setPathColor(weakHost(), picked(Fill::gradient(gradient)), path->id(), PathColor::fill, frame());
    EXPECT_TRUE(toolStyle().filled) << "any gradient";
    EXPECT_TRUE(path->fill.asGradient());
    setPathColor(weakHost(), picked(Fill::color(RGBAColor(0, 0, 0, 0))), path->id(), PathColor::stroke, frame());
    EXPECT_FALSE(toolStyle().stroked);
    setPathColor(weakHost(), picked(Fill::color(RGBAColor(0, 0, 0, 0.6f / 255))), path->id(), PathColor::stroke, frame());
    EXPECT_TRUE(toolStyle().stroked) << "alpha 0.6/255 rounds to the byte 1";
    EXPECT_EQ(currentPathColor(weakHost(), path->id(), PathColor::stroke, frame()), path->strokeColor);
    // A layer that is not a path reads as clear, so a caller gets a colour in that case too.
    EXPECT_EQ(currentPathColor(weakHost(), camera->id(), PathColor::fill, frame()), Fill::color(RGBAColor::clear));
}

// The camera starts at 1 by 1, and each side is a step of its own that carries the pivot's move
// with it.
TEST_F(StyleAndMedia, TheCameraResolutionAndItsPivotAreOneStep) {
    // The pivot follows the resolution under this switch; the checks below depend on it.
    camera->transform.autoUpdatePivot = true;
    const Transform before = camera->transform;
    const size_t stepsBefore = steps();
    setCameraSide(weakHost(), 200, camera->id(), CameraSide::width);
    setCameraSide(weakHost(), 100, camera->id(), CameraSide::height);
    EXPECT_EQ(camera->resolution.width, 200);
    EXPECT_EQ(camera->resolution.height, 100);
    // The centre of 200 by 100.
    EXPECT_EQ(camera->transform.pivot, (Float2{100, 50})) << "the pivot follows the new frame";
    EXPECT_EQ(steps(), stepsBefore + 2);
    EXPECT_EQ(lastStepName(), "action.layer_property");
    // Takes back the height and the pivot's y together: 200 by 1 has its centre at (100, 0.5).
    undo();
    EXPECT_EQ(camera->resolution.height, 1);
    EXPECT_EQ(camera->transform.pivot, (Float2{100, 0.5f}));
    undo();
    EXPECT_EQ(camera->resolution.width, 1);
    // The whole transform is compared, so the pivot must return to exactly what it was before the
    // first write, not to a computed centre.
    EXPECT_EQ(camera->transform, before);
    // An equal value is still a step.
    setCameraSide(weakHost(), 1, camera->id(), CameraSide::width);
    // Both earlier steps were undone, so the count had gone back to its start and this write adds
    // one.
    EXPECT_EQ(steps(), stepsBefore + 1);
}

TEST_F(StyleAndMedia, ResettingParallaxTakesTheEvaluatedPosition) {
    camera->transform.position = {100, 50};
    // With no pivot set, the evaluated position is expected to equal the stored one, which makes
    // the result easy to read: (100, 50).
    camera->transform.pivot = std::nullopt;
    // The transform was set on the layer directly, so the clip is marked dirty for the evaluation
    // to take it in.
    clip().refreshFlags.allAreDirty = true;
    resetParallaxOffset(weakHost(), camera->id());
    EXPECT_EQ(camera->baseParallaxOffset, (Float2{100, 50}));
    EXPECT_EQ(lastStepName(), "action.layer_property");
    undo();
    EXPECT_EQ(camera->baseParallaxOffset, (Float2{0, 0}));
}

// A background holds a plain RGB colour. A gradient is dropped without a step, and alpha 0.3 is
// lost: the row reads the colour back with alpha 1.
TEST_F(StyleAndMedia, TheBackgroundIgnoresGradientsAndDropsAlpha) {
    EXPECT_EQ(currentBackgroundColor(weakHost(), background->id(), frame()), Fill::color(RGBAColor(RGBColor::white, 1)));
    const size_t before = steps();
    setBackgroundColor(weakHost(), picked(Fill::gradient(GradientFill{})), background->id(), frame());
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(background->color, RGBColor::white);
    // Clears the pending refresh flags, so that the two flag checks below see only what the colour
    // writes raise.
    ed().refresh();
    setBackgroundColor(weakHost(), picked(Fill::color(RGBAColor(1, 0, 0, 0.3f))), background->id(), frame());
    EXPECT_EQ(background->color, (RGBColor{1, 0, 0}));
    EXPECT_EQ(currentBackgroundColor(weakHost(), background->id(), frame()), Fill::color(RGBAColor(1, 0, 0, 1)));
    // A write in the middle of a drag leaves this flag down; the one that ends the drag raises it.
    EXPECT_FALSE(ed().needsRefreshFlags().contains(RefreshFlags::modifyAnimation));
    setBackgroundColor(weakHost(), picked(Fill::color(RGBAColor(0, 1, 0, 1)), ContinuousInputState::cancelled),
                       background->id(), frame());
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::modifyAnimation)) << "a released drag";
    EXPECT_EQ(lastStepName(), "action.layer_background_color");

    setBackgroundFlag(weakHost(), true, background->id(), BackgroundFlag::infinite);
    setBackgroundFlag(weakHost(), true, background->id(), BackgroundFlag::includeInSymbols);
    EXPECT_TRUE(background->infinite && background->includeInSymbols);
    EXPECT_TRUE(currentBackgroundFlag(weakHost(), background->id(), BackgroundFlag::infinite));
    EXPECT_EQ(lastStepName(), "action.layer_property");
    // Asked about a path, the reader falls back to opaque black, not to the white of a new
    // background.
    EXPECT_EQ(currentBackgroundColor(weakHost(), path->id(), frame()), Fill::color(RGBAColor(RGBColor::black, 1)));
}

// Each writer must check that the layer exists and is of its kind before it records, since an
// empty step would make an undo that changes nothing. The readers answer with zero or an empty
// rectangle.
TEST_F(StyleAndMedia, OtherKindsAndDeletedLayersRecordNothing) {
    const GUID gone = camera->id();
    (void)clip().layers.remove(gone);
    // Taking the layer out of the map leaves its id in the order, so both are cleaned for a proper
    // deletion.
    std::erase(clip().data.animationLayerOrder, gone);
    const size_t before = steps();
    setCameraSide(weakHost(), 10, gone, CameraSide::width);
    resetParallaxOffset(weakHost(), gone);
    setAudioVolume(weakHost(), slid(1), path->id(), frame());
    setPathStrokeWidth(weakHost(), slid(1), audio->id(), frame());
    setBackgroundFlag(weakHost(), true, text->id(), BackgroundFlag::infinite);
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(currentCameraSide(weakHost(), gone, CameraSide::width), 0);
    EXPECT_EQ(currentAudioVolume(weakHost(), path->id(), frame()), 0);
    EXPECT_EQ(pathContentBounds(weakHost(), audio->id()), Rect{});
    // From here the weak host is expired. The path is a layer of the right kind, so only the
    // missing host can stop this write.
    host.reset();
    setPathTrim(weakHost(), slid(0.5f), path->id(), PathTrim::start, frame());
    EXPECT_EQ(steps(), before);
}

}  // namespace
}  // namespace pemlark
