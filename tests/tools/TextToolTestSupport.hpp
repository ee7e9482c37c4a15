#pragma once
// What the text tool's tests share: a real editor whose content holds the text layer "words"
// ("Hello world" in DejaVu Sans at 8 points, at (10, 10)), the text tool on it, its gizmo being
// edited, and taps and drags through the headless window.
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/tools/text/TextTool.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::test {

class TextToolFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        state().selectedAnimationLayer = GUID("paint");
        words = contentLayer<TextLayer>("words");
        words->text = "Hello world";
        words->fontName = "DejaVu Sans";
        words->fontSize = 8;
        words->transform.position = {10, 10};
        // The pivot stays put, so that positions show only what the edits themselves move.
        words->transform.autoUpdatePivot = false;
        ui::Pasteboard::general().setString(std::nullopt);
        // Touches land on the canvas, not on the screen's empty host view above it.
        screen->host->view()->removeFromSuperview();
    }
    void TearDown() override {
        words.reset();
        PixelTextureFixture::TearDown();
    }
    TextTool& textTool(std::optional<GUID> selected = GUID("words")) {
        if (selected) selectDrawingLayer(editor(), *selected);
        ed().setSelectedTool(ToolType::text);
        ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer);
        ed().refresh();
        return ed().toolOf<TextTool>(ToolType::text);
    }
    TextGizmo& editing(TextTool& tool, int64_t caret) {
        TextGizmo& g = *tool.textGizmo();
        g.beginEditing(false);
        g.context().setSelection(TextEditingContext::Selection::caret(caret));
        return g;
    }
    // The view point of a layer point.
    static Float2 viewOf(const TextGizmo& g, Float2 layerPoint) { return g.screenToLayer().inverted() * layerPoint; }
    // The caret's view point between its top and bottom.
    static Float2 caretPoint(const TextGizmo& g, int64_t index) {
        const auto at = g.caretLocation(index);
        return viewOf(g, (at->top.primary + at->bottom.primary) * 0.5f);
    }
    void settle() {
        ed().refresh();
        wait(0.05);
    }
    void touch(uint64_t id, ui::TouchPhase phase, Float2 p) {
        ui::test::sendTouch(*window, id, phase, {p.x, p.y}, ui::mediaTime());
    }
    void tapAt(Float2 p, uint64_t id = 7) {
        touch(id, ui::TouchPhase::began, p);
        wait(1.0 / 60);
        touch(id, ui::TouchPhase::ended, p);
        wait(0.5);
        ed().refresh();
    }
    void dragFrom(Float2 a, Float2 b, int steps = 6) {
        touch(3, ui::TouchPhase::began, a);
        for (int i = 1; i <= steps; ++i) {
            wait(1.0 / 60);
            touch(3, ui::TouchPhase::moved, a + (b - a) * (float(i) / float(steps)));
        }
        wait(1.0 / 60);
        touch(3, ui::TouchPhase::ended, b);
        wait(0.1);
        ed().refresh();
    }
    static std::vector<std::string> titles(const std::shared_ptr<ActionsPopover>& menu) {
        std::vector<std::string> out;
        if (!menu) return out;
        for (const auto& group : menu->actions)
            for (const auto& a : group.actions) out.push_back(a.title);
        return out;
    }

    std::shared_ptr<TextLayer> words;
};

}  // namespace pemlark::test
