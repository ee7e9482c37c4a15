// Cut and paste of what the selection tool selects, on a path layer and a vector layer: a lasso
// drawn as a mouse draws it (whole screen points, in steps) round the right half of a rectangle,
// closed in each of its ways, alone, added to a rectangle, taken from one or inverted. The part
// cut is the part the selection's mask covers, pixel for pixel away from the mask's soft edge,
// and pasting it back restores the frame.
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/toolhost/EditorActivation.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/SelectionMaskQueue.hpp"
#include "engine/gpu/SelectionMask.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/tools/SelectionToolTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace pemlark::test {
namespace {

// How the lasso's outline is closed.
enum class Closing {
    marker,     // it ends short of its start and the close marker is tapped
    leftOpen,   // it ends short of its start and stays open until the cut
    onItsStart, // it ends on its start and the close marker is tapped
    onLift,     // manual closing is off: lifting closes it, short of its start
};
// How the lasso combines with the selection before it.
enum class Combine { alone, addedToARectangle, takenFromARectangle, inverted };

const char* closingName(Closing c) {
    switch (c) {
        case Closing::marker: return "closed by its marker";
        case Closing::leftOpen: return "left open";
        case Closing::onItsStart: return "ending on its start";
        case Closing::onLift: return "closed on lifting";
    }
    return "";
}
const char* combineName(Combine c) {
    switch (c) {
        case Combine::alone: return "alone";
        case Combine::addedToARectangle: return "added to a rectangle";
        case Combine::takenFromARectangle: return "taken from a rectangle";
        case Combine::inverted: return "inverted";
    }
    return "";
}

// Opaque enough to count as drawn: the frames look at a part of the world beside the page.
bool inked(uint32_t bgra) { return (bgra >> 24) > 128; }
// The same pixel but for the rounding of a path drawn again: each channel within 16.
bool alike(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 16) return false;
    return true;
}

class SelectionToolCutTest : public SelectionToolFixture {
protected:
    void SetUp() override {
        SelectionToolFixture::SetUp();
        removeNotice = ed().notifications().on(std::string(EMPTY_SELECTION_AREA_EDIT), [this] { ++emptyNotices; });
    }
    void TearDown() override {
        if (removeNotice) removeNotice();
        SelectionToolFixture::TearDown();
    }
    // The world point at the whole screen point nearest to p's: where a mouse can be.
    [[nodiscard]] Float2 onAScreenPoint(Float2 p) const {
        const AffineTransform toScreen = canvas->canvasToScreen() * canvas->worldToCanvas();
        const Float2 s = toScreen * p;
        return toScreen.inverted() * Float2{std::round(s.x), std::round(s.y)};
    }
    // A mouse's drag through the corners: 12 moves a side, each on a whole screen point.
    [[nodiscard]] std::vector<Float2> drag(const std::vector<Float2>& corners) const {
        std::vector<Float2> points{onAScreenPoint(corners.front())};
        for (size_t i = 1; i < corners.size(); ++i)
            for (int k = 1; k <= 12; ++k)
                points.push_back(onAScreenPoint(corners[i - 1] + (corners[i] - corners[i - 1]) * (float(k) / 12)));
        return points;
    }
    // The selection's mask over the clip, as Create Mask renders it: its alpha, 0 to 1.
    std::vector<float> maskAlpha() {
        const Int2 size = ed().options().pixelLayerSize;
        OverlayRenderContext context;
        context.viewMat = VIEW;
        context.projMat = AffineTransform(2.0f / float(size.x), 0, 0, -2.0f / float(size.y), -1, 1);
        context.viewProjection = context.projMat * context.viewMat;
        context.canvasSize = size;
        context.resourceManager = engine->resourceManager();
        SelectionMaskQueue queue(canvas->renderQueue());
        const TextureHandle mask = selection()->renderMask(queue, context, std::nullopt, TexturePixelFormat::bgra8, true);
        const std::vector<uint32_t> pixels = pixelsOf(mask);
        manager().release(mask);
        std::vector<float> alpha;
        for (const uint32_t p : pixels) alpha.push_back(float(p >> 24) / 255);
        return alpha;
    }
    std::vector<uint32_t> frame() { return renderClipFrame(*engine, editor(), 1, VIEW); }

    NotificationManager::Remover removeNotice;
    int emptyNotices = 0;

    // The scene lies a few hundred units from the origin, as on a page of a usual size, where the
    // cubics of a smoothed freehand stroke waver off its straight stretches as much as they do
    // there; the frames and the mask show the clip's size of it from ORIGIN on.
    static constexpr Float2 ORIGIN{400, 300};
    static inline const AffineTransform VIEW{1, 0, 0, 1, -ORIGIN.x, -ORIGIN.y};
    // The rectangle's right half lies inside the lasso: x from 64 on.
    static constexpr float LEFT = 24, TOP = 28, RIGHT = 104, BOTTOM = 68;

    std::shared_ptr<BaseLayer> content(bool vector, const std::string& id) {
        Path rectangle;
        Path::Subpath outline;
        for (const Float2 p : {Float2{LEFT, TOP}, Float2{RIGHT, TOP}, Float2{RIGHT, BOTTOM}, Float2{LEFT, BOTTOM}})
            outline.controlPoints.push_back({ORIGIN + p, {}, {}});
        outline.closed = true;
        rectangle.subpaths.push_back(outline);
        if (vector) {
            auto layer = contentLayer<VectorLayer>(id);
            VectorLayerShape shape;
            shape.path = rectangle;
            shape.fill = Fill::color(RGBAColor::black);
            layer->shapes.push_back(shape);
            layerDidChange(ed(), *layer);
            return layer;
        }
        auto layer = contentLayer<PathLayer>(id);
        layer->path = rectangle;
        layer->fill = Fill::color(RGBAColor::clear);
        layer->strokeColor = Fill::color(RGBAColor::black);
        layer->strokeWidth = 4;
        layerDidChange(ed(), *layer);
        return layer;
    }

    // The lasso round the rectangle's right half: from above the rectangle's middle to the
    // right, down, back under it and up the middle again, to 20 units short of its start or back
    // on it, closed as asked.
    void lasso(Closing closing, bool subtract) {
        SelectionTool& tool = use(mode(AreaMode::freehand, closing != Closing::onLift, subtract), ed().selectedLayer());
        const Float2 start = ORIGIN + Float2{64, 12};
        const Float2 end = closing == Closing::onItsStart ? start : ORIGIN + Float2{64, 32};
        stroke(drag({start, ORIGIN + Float2{120, 12}, ORIGIN + Float2{120, 84}, ORIGIN + Float2{64, 84}, end}));
        if (closing == Closing::marker || closing == Closing::onItsStart) {
            ASSERT_TRUE(selection() && selection()->unfinishedFreehandArea) << "open until the marker is tapped";
            const std::optional<Float2> marker = tool.closePoint();
            ASSERT_TRUE(marker);
            tool.closeTapped(*marker);
        }
        if (closing == Closing::leftOpen) {
            ASSERT_TRUE(selection() && selection()->unfinishedFreehandArea);
        } else {
            ASSERT_TRUE(selection() && !selection()->unfinishedArea());
        }
    }
};

TEST_F(SelectionToolCutTest, ALassoCutsWhatItsMaskCoversHoweverItWasClosedAndPastesBackInPlace) {
    ASSERT_EQ(ed().options().pixelLayerSize, (Int2{clip().resolution.width, clip().resolution.height}));
    const Int2 size = ed().options().pixelLayerSize;
    struct Case {
        bool vector;
        Combine combine;
        Closing closing;
        std::shared_ptr<BaseLayer> source;
    };
    std::vector<Case> cases;
    for (const bool vector : {false, true})
        for (const Combine combine : {Combine::alone, Combine::addedToARectangle, Combine::takenFromARectangle, Combine::inverted})
            for (const Closing closing : {Closing::marker, Closing::leftOpen, Closing::onItsStart, Closing::onLift})
                cases.push_back({vector, combine, closing, nullptr});
    // Every case's layer first, hidden until its case: a layer added straight to the clip after a
    // cut that was rolled back is not evaluated again, and one case's fault would hide the next's.
    for (size_t i = 0; i < cases.size(); ++i) {
        cases[i].source = content(cases[i].vector, "content." + std::to_string(i));
        cases[i].source->visible = false;
        layerDidChange(ed(), *cases[i].source);
    }
    for (const Case& c : cases) {
        const std::string label =
            std::string(c.vector ? "vector layer, " : "path layer, ") + combineName(c.combine) + ", " + closingName(c.closing);
        SCOPED_TRACE(label);
        const std::shared_ptr<BaseLayer>& source = c.source;
        source->visible = true;
        layerDidChange(ed(), *source);
        ed().setSelectedLayer(source->id());
        const std::vector<uint32_t> before = frame();

        if (c.combine == Combine::addedToARectangle || c.combine == Combine::takenFromARectangle) {
            (void)use(mode(AreaMode::rect), source->id());
            // Added: round the rectangle's top left corner; taken from: round all in view.
            if (c.combine == Combine::addedToARectangle) stroke({ORIGIN + Float2{16, 20}, ORIGIN + Float2{40, 44}});
            else stroke({ORIGIN + Float2{4, 4}, ORIGIN + Float2{124, 92}});
        }
        ASSERT_NO_FATAL_FAILURE(lasso(c.closing, c.combine == Combine::takenFromARectangle));
        if (c.combine == Combine::inverted) ed().toolOf<SelectionTool>(ToolType::selection).invertSelection();
        // Cut closes an open area first; so does this, to draw the mask the cut will read.
        if (c.closing == Closing::leftOpen) flushWithoutRendering(ed());
        const std::vector<float> mask = maskAlpha();

        emptyNotices = 0;
        copyPasteSelection(editor(), {.cut = true, .addToClipboard = true});
        EXPECT_EQ(emptyNotices, 0) << "something was cut";
        const std::vector<uint32_t> cut = frame();
        paste(editor());
        const std::vector<uint32_t> pasted = frame();

        // Pixels well inside or outside the mask: none of its soft edge within 2 pixels.
        const auto clearOfTheEdge = [&](int64_t x, int64_t y, bool& selected) {
            bool any = false, all = true;
            for (int64_t dy = -2; dy <= 2; ++dy)
                for (int64_t dx = -2; dx <= 2; ++dx) {
                    const int64_t u = std::clamp<int64_t>(x + dx, 0, size.x - 1), v = std::clamp<int64_t>(y + dy, 0, size.y - 1);
                    const float a = mask[size_t(v * size.x + u)];
                    any = any || a > 0.01f;
                    all = all && a > 0.99f;
                }
            selected = all;
            return all || !any;
        };
        int64_t taken = 0, kept = 0, wronglyTaken = 0, wronglyKept = 0, notBack = 0;
        for (int64_t y = 0; y < size.y; ++y)
            for (int64_t x = 0; x < size.x; ++x) {
                const size_t i = size_t(y * size.x + x);
                bool selected = false;
                if (!clearOfTheEdge(x, y, selected)) continue;
                notBack += !alike(pasted[i], before[i]);
                if (!inked(before[i])) continue;
                if (selected) {
                    ++taken;
                    wronglyKept += inked(cut[i]);
                } else {
                    ++kept;
                    wronglyTaken += !alike(cut[i], before[i]);
                }
            }
        EXPECT_GT(taken, 20) << "drawn pixels under the mask";
        EXPECT_GT(kept, 20) << "drawn pixels off the mask";
        EXPECT_EQ(wronglyKept, 0) << "of " << taken << " drawn pixels under the mask, left after the cut";
        EXPECT_EQ(wronglyTaken, 0) << "of " << kept << " drawn pixels off the mask, changed by the cut";
        EXPECT_EQ(notBack, 0) << "pixels not as before after the paste";

        // The next case draws alone.
        ed().toolOf<SelectionTool>(ToolType::selection).clearSelection();
        for (const GUID& id : drawing->layers)
            if (const auto layer = clip().layers[id]; layer && layer->visible) {
                layer->visible = false;
                layerDidChange(ed(), *layer);
            }
    }
}

}  // namespace
}  // namespace pemlark::test
