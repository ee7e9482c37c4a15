/*
 * makeTestScreen builds the whole view tree in one call and returns a TestScreen, whose pointers
 * let a caller reach the parts it wants to change or measure. StrokeCanvas keeps its strokes as
 * lists of points: touches and direct calls both append through beginStroke and addPoint, each
 * append marks a small box for redrawing, and draw replays the lists from the start. The screen
 * uses the same two calls to fill the canvas, so its first strokes take the path that later ones
 * do. The palette and the status bar overlap the canvas and are added to the window after it.
 */
#pragma once
// A typical screen of the program, for the headless pictures and the interface benchmark: a
// toolbar of 20 icon buttons, a list of 30 rows scrolling on the left, 5 rounded panels with
// shadows on the right (the first with a slider's track and thumb), a material palette, and a
// canvas in the middle holding strokes that grow by points.
#include "platform/graphics/BitmapContext.hpp"
#include "platform/graphics/Path.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ProgressView.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/controls/VisualEffectView.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/Touch.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::ui::test {

// Paper with a grid and the strokes drawn so far; a new point redraws only its segment's box.
class StrokeCanvas : public View {
public:
    using View::View;
    // Both the line width and the margin of the redraw boxes. A stroke reaches only half of it, 3,
    // from its centre line, so the boxes have 3 to spare for soft edges.
    static constexpr double WIDTH = 6;

    // Each stroke starts with one point, so no inner list is ever empty; addPoint's back() and
    // draw's front() rely on that.
    void beginStroke(graphics::Point p) { mStrokes.push_back({p}); setNeedsDisplay({{p.x - WIDTH, p.y - WIDTH}, {2 * WIDTH, 2 * WIDTH}}); }
    // Extends the stroke begun last, or begins one if there is none yet.
    void addPoint(graphics::Point p) {
        if (mStrokes.empty()) return beginStroke(p);
        const graphics::Point q = mStrokes.back().back();
        mStrokes.back().push_back(p);
        // The box spans the old end and the new point in whichever direction the stroke goes,
        // hence min and abs: from (100, 80) to (90, 95) it starts at (84, 74) and measures 22 by
        // 27.
        const double x0 = std::min(p.x, q.x) - WIDTH, y0 = std::min(p.y, q.y) - WIDTH;
        setNeedsDisplay({{x0, y0}, {std::abs(p.x - q.x) + 2 * WIDTH, std::abs(p.y - q.y) + 2 * WIDTH}});
    }

    // A finger or pen draws: each touch's new location extends its stroke.
    void touchesBegan(const TouchSet& touches, const TouchEvent&) override {
        for (const auto& t : touches) beginStroke(t->location(this));
    }
    void touchesMoved(const TouchSet& touches, const TouchEvent&) override {
        for (const auto& t : touches) addPoint(t->location(this));
    }
    void touchesEnded(const TouchSet&, const TouchEvent&) override {}

    // Paints in order: paper, grid, strokes. The strokes are stroked in full on each call, so the
    // work grows with the points gathered.
    void draw(graphics::BitmapContext& ctx) override {
        const graphics::Rect b = bounds();
        ctx.setFillColor({0.98, 0.98, 0.96, 1});
        ctx.fill(std::span(&b, 1));
        ctx.setStrokeColor({0.85, 0.86, 0.9, 1});
        ctx.setLineWidth(1);
        graphics::Path grid;
        // The half offset centres a line of width 1 between whole coordinates: the one at x = 32
        // covers 32 to 33 instead of straddling two columns.
        for (double x = 0; x <= b.width(); x += 32) grid.moveTo({x + 0.5, 0}), grid.addLineTo({x + 0.5, b.height()});
        for (double y = 0; y <= b.height(); y += 32) grid.moveTo({0, y + 0.5}), grid.addLineTo({b.width(), y + 0.5});
        ctx.beginPath();
        ctx.addPath(grid);
        ctx.strokePath();
        ctx.setStrokeColor({0.15, 0.2, 0.45, 1});
        ctx.setLineWidth(WIDTH);
        ctx.setLineCap(graphics::LineCap::round);
        ctx.setLineJoin(graphics::LineJoin::round);
        for (const auto& stroke : mStrokes) {
            graphics::Path path;
            path.moveTo(stroke.front());
            for (size_t i = 1; i < stroke.size(); ++i) path.addLineTo(stroke[i]);
            // A stroke of one point gets a segment of zero length, which gives the round caps
            // something to draw a dot from.
            if (stroke.size() == 1) path.addLineTo(stroke.front());
            ctx.beginPath();
            ctx.addPath(path);
            ctx.strokePath();
        }
    }

private:
    std::vector<std::vector<graphics::Point>> mStrokes;
};

// Handles into the tree that makeTestScreen builds. Buttons run left to right, rowTitles and
// panels top to bottom; track and thumb are subviews of panels[0].
struct TestScreen {
    std::shared_ptr<Window> window;
    std::vector<std::shared_ptr<PushButton>> buttons;
    std::shared_ptr<ScrollView> list;
    std::vector<std::shared_ptr<Label>> rowTitles;
    std::vector<std::shared_ptr<View>> panels;
    std::shared_ptr<View> track, thumb;
    std::shared_ptr<Label> status;
    std::shared_ptr<StrokeCanvas> canvas;
};

// An unknown colour name gives opaque mid grey, so a missing theme entry doesn't stop the screen
// from being built.
inline Color themeColor(const char* name) { return Color::named(name).value_or(Color{0.5, 0.5, 0.5, 1}); }

inline std::shared_ptr<Label> screenLabel(std::string text, graphics::Rect frame, double size, const char* colour = "Foreground") {
    auto label = std::make_shared<Label>(frame);
    label->setText(std::move(text));
    // The parameter text doesn't hide the namespace here: a name before :: is looked up among
    // namespaces and types only.
    label->setFont(text::PlatformFont::systemFont(size));
    label->setTextColor(themeColor(colour));
    return label;
}

// The side columns take 600 of the width and the canvas gets the rest, so size must be wider than
// that. At 1280 by 800 the canvas is 680 wide.
inline TestScreen makeTestScreen(graphics::Size size, double scale) {
    static const char* ICONS[] = {"plus", "xmark", "trash", "folder", "gearshape", "magnifyingglass", "ellipsis",
                                  "play.fill", "arrow.uturn.backward", "arrow.uturn.forward", "square.and.arrow.up",
                                  "chevron.backward", "chevron.forward", "paintbrush"};
    constexpr double TOOLBAR = 52, SIDE = 300, ROW = 44;
    TestScreen s;
    s.window = std::make_shared<Window>(size, scale);
    s.window->setBackgroundColor(themeColor("Background 0"));

    auto toolbar = std::make_shared<View>(graphics::Rect{{0, 0}, {size.width, TOOLBAR}});
    toolbar->setBackgroundColor(themeColor("Background 1"));
    s.window->addSubview(toolbar);
    for (int i = 0; i < 20; ++i) {
        auto b = PushButton::make(ButtonType::system);
        // The last button ends at 8 + 19 * 44 + 40 = 884, so a narrower window cuts the row short.
        b->setFrame({{8.0 + i * 44, 6}, {40, 40}});
        // There are 14 icons for 20 buttons, so the last six repeat the first six.
        b->setImage(Image::systemNamed(ICONS[i % std::size(ICONS)], 22, scale));
        b->setBackgroundColor(themeColor("Background 2"));
        b->layer().setCornerRadius(8);
        toolbar->addSubview(b);
        s.buttons.push_back(b);
    }

    s.list = ScrollView::make({{0, TOOLBAR}, {SIDE, size.height - TOOLBAR}});
    // The rows are 1320 high in all; the list has something to scroll only while its frame is
    // lower than that.
    s.list->setContentSize({SIDE, 30 * ROW});
    s.list->setBackgroundColor(themeColor("Background 1"));
    s.window->addSubview(s.list);
    for (int i = 0; i < 30; ++i) {
        auto row = std::make_shared<View>(graphics::Rect{{0, i * ROW}, {SIDE, ROW}});
        if (i == 2) row->setBackgroundColor(themeColor("Accent 1").withAlphaComponent(0.25));
        auto swatch = std::make_shared<View>(graphics::Rect{{12, 8}, {28, 28}});
        // The factors keep the colour within 0 to 1: the last row, i = 29, has red 0.925 and blue
        // 0.22.
        swatch->setBackgroundColor(Color{0.2 + 0.025 * i, 0.5, 0.8 - 0.02 * i, 1});
        swatch->layer().setCornerRadius(6);
        row->addSubview(swatch);
        auto title = screenLabel("Layer " + std::to_string(i + 1), {{52, 5}, {200, 20}}, 15);
        row->addSubview(title);
        auto detail = screenLabel("Opacity " + std::to_string(100 - i) + " %", {{52, 24}, {200, 16}}, 12);
        detail->setTextColor(themeColor("Foreground").withAlphaComponent(0.6));
        row->addSubview(detail);
        auto separator = std::make_shared<View>(graphics::Rect{{52, ROW - 1}, {SIDE - 52, 1}});
        separator->setBackgroundColor(themeColor("Background 3"));
        row->addSubview(separator);
        s.list->addSubview(row);
        s.rowTitles.push_back(title);
    }

    const double panelX = size.width - SIDE + 16, panelW = SIDE - 32;
    // Six gaps of 16: one above each panel and one below the last. A height of 800 gives (800 - 52
    // - 96) / 5 = 130.4 for each.
    const double panelH = (size.height - TOOLBAR - 16 * 6) / 5;
    for (int i = 0; i < 5; ++i) {
        auto panel = std::make_shared<View>(graphics::Rect{{panelX, TOOLBAR + 16 + i * (panelH + 16)}, {panelW, panelH}});
        panel->setBackgroundColor(themeColor("Background 2"));
        Layer& l = panel->layer();
        l.setCornerRadius(12);
        l.setShadowOpacity(0.3);
        l.setShadowRadius(8);
        l.setShadowOffset({0, 3});
        panel->addSubview(screenLabel("Panel " + std::to_string(i + 1), {{14, 10}, {panelW - 28, 20}}, 15));
        auto progress = std::make_shared<ProgressView>(graphics::Rect{{14, 40}, {panelW - 28, 4}});
        progress->setProgress(0.2 * (i + 1));
        panel->addSubview(progress);
        s.window->addSubview(panel);
        s.panels.push_back(panel);
    }
    s.track = std::make_shared<View>(graphics::Rect{{14, 62}, {panelW - 28, 4}});
    s.track->setBackgroundColor(themeColor("Background 4"));
    s.track->layer().setCornerRadius(2);
    s.panels[0]->addSubview(s.track);
    // Centred on the track: both have their middle at y = 64. The corner radius of 12, half the
    // side, makes it a circle.
    s.thumb = std::make_shared<View>(graphics::Rect{{60, 52}, {24, 24}});
    s.thumb->setBackgroundColor(Color{1, 1, 1, 1});
    s.thumb->layer().setCornerRadius(12);
    s.thumb->layer().setShadowOpacity(0.35);
    s.thumb->layer().setShadowRadius(3);
    s.thumb->layer().setShadowOffset({0, 1});
    s.panels[0]->addSubview(s.thumb);

    const double canvasW = size.width - 2 * SIDE;
    s.canvas = std::make_shared<StrokeCanvas>(graphics::Rect{{SIDE, TOOLBAR}, {canvasW, size.height - TOOLBAR}});
    s.window->addSubview(s.canvas);
    for (int k = 0; k < 3; ++k) {
        // Points in the canvas's own coordinates: 61 of them from x = 40 to canvasW - 40. A swing
        // of 30 about centres 90 apart keeps the three waves from touching.
        const auto at = [&](int i) { return graphics::Point{40 + i * (canvasW - 80) / 60, 80 + 90 * k + 30 * std::sin(i * 0.2 + k)}; };
        // Must come before the addPoint calls, or they would lengthen the previous wave.
        s.canvas->beginStroke(at(0));
        for (int i = 1; i <= 60; ++i) s.canvas->addPoint(at(i));
    }
    auto palette = std::make_shared<VisualEffectView>(BlurEffect::make(BlurEffectStyle::systemMaterial),
                                                      graphics::Rect{{SIDE + 16, TOOLBAR + 16}, {180, 44}});
    palette->layer().setCornerRadius(10);
    palette->setClipsToBounds(true);
    palette->contentView()->addSubview(screenLabel("Palette", {{12, 12}, {150, 20}}, 15));
    s.window->addSubview(palette);
    // Lies over the lowest 28 of the canvas, which keeps its full height beneath.
    auto statusBar = std::make_shared<View>(graphics::Rect{{SIDE, size.height - 28}, {canvasW, 28}});
    statusBar->setBackgroundColor(themeColor("Background 1"));
    s.window->addSubview(statusBar);
    s.status = screenLabel("Ready", {{12, 5}, {canvasW - 24, 18}}, 13);
    statusBar->addSubview(s.status);
    return s;
}

}  // namespace pemlark::ui::test
