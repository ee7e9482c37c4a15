#pragma once
// What the window sessions of a stroke on a project share: the program's doors out (Ctrl+Q,
// SIGTERM, the close button, the window destroyed by another client), screenshots read as pixels,
// the page's paper and the ink on it found in them, a stroke drawn on it and the drawing compared
// when the project opens again.
#include "tests/app/AppSessionSupport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"

#include <array>
#include <chrono>
#include <climits>
#include <initializer_list>
#include <map>
#include <thread>

namespace pemlark::apptest {

using Frame = std::array<long, 4>;

enum class Door { keys, signal, closeButton, windowDestroyed };

inline const char* doorName(Door door) {
    switch (door) {
    case Door::keys: return "ctrl-q";
    case Door::signal: return "sigterm";
    case Door::closeButton: return "close-button";
    case Door::windowDestroyed: return "window-destroyed";
    }
    return "";
}

// The pixels of a screenshot as rows of RGB, with its size.
struct Shot {
    long width = 0, height = 0;
    std::vector<std::array<int, 3>> pixels;
    [[nodiscard]] const std::array<int, 3>& at(long x, long y) const { return pixels[size_t(y * width + x)]; }
    [[nodiscard]] bool inside(long x, long y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

inline std::optional<Shot> readShot(const std::filesystem::path& png) {
    std::ifstream in(png, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!picture.ok()) return std::nullopt;
    // Through plain pointers: this test code is built without optimisation, where every accessor
    // of the result, the vector and the arrays would be a call per pixel.
    const image::Image& decoded = *picture;
    Shot shot{long(decoded.width), long(decoded.height), {}};
    const size_t count = size_t(shot.width * shot.height);
    shot.pixels.resize(count);
    const auto* px = reinterpret_cast<const unsigned char*>(decoded.pixels.data());
    static_assert(sizeof(std::array<int, 3>) == 3 * sizeof(int));
    int* out = reinterpret_cast<int*>(shot.pixels.data());
    const int red = decoded.pixelOrder == image::PixelOrder::bgra ? 2 : 0, blue = 2 - red;
    for (const unsigned char* end = px + count * 4; px != end; px += 4, out += 3) {
        out[0] = px[red];
        out[1] = px[1];
        out[2] = px[blue];
    }
    return shot;
}

// The most frequent colour of a frame of a screenshot: a layer row's background, which its
// selection changes.
inline std::array<int, 3> backgroundOf(const Shot& shot, const Frame& frame) {
    std::map<std::array<int, 3>, long> counts;
    for (long y = frame[1]; y < frame[1] + frame[3]; ++y)
        for (long x = frame[0]; x < frame[0] + frame[2]; ++x)
            if (shot.inside(x, y)) ++counts[shot.at(x, y)];
    std::array<int, 3> most{-1, -1, -1};
    long best = 0;
    for (const auto& [colour, n] : counts)
        if (n > best) most = colour, best = n;
    return most;
}

// How many pixels of the box differ between two screenshots by more than a small step in some
// channel.
inline long changedPixels(const Shot& a, const Shot& b, const Frame& box) {
    long changed = 0;
    for (long y = box[1]; y < box[1] + box[3]; ++y)
        for (long x = box[0]; x < box[0] + box[2]; ++x) {
            if (!a.inside(x, y) || !b.inside(x, y)) continue;
            const auto& p = a.at(x, y);
            const auto& q = b.at(x, y);
            changed += std::abs(p[0] - q[0]) > 40 || std::abs(p[1] - q[1]) > 40 || std::abs(p[2] - q[2]) > 40;
        }
    return changed;
}

inline bool isInk(const std::array<int, 3>& rgb) { return rgb[0] < 80 && rgb[1] < 80 && rgb[2] < 80; }

// Premultiplied RGBA of the decoded picture at a pixel.
struct PictureRgba {
    int r, g, b, a;
};
inline PictureRgba pictureAt(const image::Image& picture, size_t x, size_t y) {
    const auto* p = reinterpret_cast<const unsigned char*>(picture.pixels.data()) + (y * picture.width + x) * 4;
    const bool bgra = picture.pixelOrder == image::PixelOrder::bgra;
    return {p[bgra ? 2 : 0], p[1], p[bgra ? 0 : 2], p[3]};
}

// The darkness a colour over white shows: 0 for white, 255 for black.
inline int darknessOverWhite(const PictureRgba& c) { return 255 - (c.r + c.g + c.b) / 3 - (255 - c.a); }

// The drawing as a screenshot showed it: where the paper was and which of its pixels were ink.
struct Drawing {
    Frame paper{};
    std::vector<bool> ink;
    long inked = 0;
};

inline Drawing drawingIn(const Shot& shot, const Frame& paper) {
    Drawing d{paper, {}, 0};
    for (long y = paper[1]; y < paper[1] + paper[3]; ++y)
        for (long x = paper[0]; x < paper[0] + paper[2]; ++x) {
            const bool ink = shot.inside(x, y) && isInk(shot.at(x, y));
            d.ink.push_back(ink);
            d.inked += ink;
        }
    return d;
}

// How many of the drawing's ink pixels are ink in the later drawing too (the same paper box).
inline long inkKept(const Drawing& drawn, const Drawing& later) {
    if (drawn.paper != later.paper) return -1;
    long kept = 0;
    for (size_t i = 0; i < drawn.ink.size(); ++i) kept += drawn.ink[i] && later.ink[i];
    return kept;
}

class AppStrokeSession : public AppProcessOnDisplay {
protected:
    // A new empty project of the size, listed on the start screen of the next launch.
    GUID makeProject(const std::string& name, Resolution size = {640, 480}) {
        if (!engine) engine = Engine::make();
        const std::shared_ptr<Project> project = library().createProject(
            ProjectConfig{name, size, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt, true,
            services());
        EXPECT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
        scenes.insert_or_assign(project->id(), project->scenes().front().id);
        return project->id();
    }
    // The scene of each project made, by project.
    std::unordered_map<GUID, GUID> scenes;
    // The drawing cells of the timeline's top row (the newest layer's), left to right, by id.
    [[nodiscard]] std::vector<std::pair<std::string, Frame>> topRowCellsById() const {
        std::vector<std::pair<std::string, Frame>> cells;
        const auto views = session.views();
        const auto panel = views.find("editor/timelinePanel");
        if (panel == views.end()) return cells;
        for (const auto& [id, f] : views) {
            if (!id.starts_with("timeline.cell.") || f[2] <= 0 || f[3] <= 0) continue;
            if (f[1] < panel->second[1] || f[1] > panel->second[1] + panel->second[3]) continue;
            if (!cells.empty() && f[1] > cells.front().second[1]) continue;
            if (!cells.empty() && f[1] < cells.front().second[1]) cells.clear();
            cells.emplace_back(id, f);
        }
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.second[0] < b.second[0]; });
        return cells;
    }
    // The current frame made frame by the keys: the first frame, then the next one frame - 1 times.
    bool goToFrame(int64_t frame) {
        std::string keys = "ctrl+alt+comma";
        for (int64_t f = 1; f < frame; ++f) keys += " period";
        return session.pressKeys(keys) && session.waitForSettledMap();
    }
    bool click(const std::string& id) {
        const auto frame = session.waitForView(id);
        return frame && session.waitForSettledMap() && session.clickView(id);
    }
    // Chooses a tool of the left toolbar once the screen has settled.
    bool chooseTool(const std::string& tool) { return click("editor/tool/" + tool) && session.waitForSettledMap(); }
    // A point of the paper in pixels of a 640 x 480 page.
    static graphics::Point onPage(const Frame& paper, double x, double y) { return on(paper, x / 640, y / 480); }
    // The path tool chosen and a click at each point, in pixels of a 640 x 480 page on the paper.
    bool putPathPoints(const Frame& paper, std::initializer_list<std::pair<double, double>> points) {
        if (!chooseTool("path")) return false;
        for (const auto& [x, y] : points)
            if (!session.click(onPage(paper, x, y)) || !session.waitForSettledMap()) return false;
        return true;
    }
    // A click a second after the last: a tap of its own, never the second of a double tap (the
    // program judges the gap by the X server's times, not by its own signals); then the screen
    // settled.
    bool clickApart(graphics::Point at) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return session.click(at) && session.waitForSettledMap();
    }
    // The project's first scene as the program saved it, read by a new engine.
    std::shared_ptr<AnimationClip> storedScene(const GUID& id) {
        readLibraryAgain();
        const std::shared_ptr<Project> project = library().getProject(id);
        if (!project) return nullptr;
        library().openProject(project, services());
        return clips().get(project->scenes().front(), id, nullptr);
    }
    // The paths of the path layers of that scene.
    std::vector<Path> storedPaths(const GUID& id) {
        std::vector<Path> paths;
        if (const auto stored = storedScene(id))
            for (const auto& [layerId, layer] : stored->layers)
                if (const auto path = layerAs<PathLayer>(layer)) paths.push_back(path->path);
        return paths;
    }
    // Clicks the inspector's tab of the selected layer (the first) or of its animation layer.
    bool chooseTab(bool animationLayer) {
        const auto tabs = session.waitForView("inspector.tabSelector");
        return tabs && session.waitForSettledMap() &&
               session.click({double((*tabs)[0] + (*tabs)[2] * (animationLayer ? 3 : 1) / 4),
                              double((*tabs)[1] + (*tabs)[3] / 2)}) &&
               session.waitForSettledMap();
    }
    // The properties opened on the animation layer's tab, a bones effect picked for it and the
    // tool that adds bones chosen: the settled page, none when a step failed.
    std::optional<Frame> addingBonesToTheAnimationLayer() {
        if (!click("editor/properties") || !session.waitForView("inspector.tabSelector") || !chooseTab(true))
            return std::nullopt;
        const auto paper = settledPaper();
        if (!paper || !pickEffect("layer.bones") || !click("editor/tool/add_bone") || !session.waitForSettledMap())
            return std::nullopt;
        return paper;
    }
    // The inspector's list scrolled until a row whose identifier starts with the prefix shows
    // whole; that row's identifier, none when it never does.
    std::optional<std::string> scrollInspectorTo(const std::string& prefix) {
        for (int turn = 0; turn < 12; ++turn) {
            for (const auto& [id, frame] : session.views())
                if (id.starts_with(prefix) && frame[3] >= 40) return id;
            const auto list = session.waitForView("inspector.collection");
            if (!list || !session.scroll(WindowSession::centreOf(*list), 2) || !session.waitForSettledMap())
                return std::nullopt;
        }
        return std::nullopt;
    }
    // Picks the effect from the inspector's effects list, scrolled down to it while it lies
    // below the list's end (or is not laid out yet); true once the list has closed.
    bool pickEffect(const std::string& kind) {
        if (!click("inspector.effects.add")) return false;
        const std::string item = "library/item/" + kind;
        if (!session.waitForView("library/item/") || !session.waitForSettledMap()) return false;
        for (int turn = 0; turn < 8; ++turn) {
            const auto views = session.views();
            const auto grid = views.find("library/grid");
            if (grid == views.end()) return false;
            const auto found = views.find(item);
            if (found != views.end() && found->second[1] + found->second[3] <= grid->second[1] + grid->second[3])
                return session.clickCentre(found->second) && session.waitForViewToGo("library/item/");
            if (!session.scroll(WindowSession::centreOf(grid->second), 3) || !session.waitForSettledMap()) return false;
        }
        return false;
    }
    // Exports the frame as a PNG through the save chooser into the file, and leaves the export
    // screen again.
    void exportPicture(AppProcess& app, const std::filesystem::path& file) {
        std::filesystem::create_directories(file.parent_path());
        std::filesystem::remove(file);
        ASSERT_TRUE(exportAPicture(session)) << "the export screen's picture tab";
        const auto chooser = ChooserDialog::await(display.name(), app.pid());
        ASSERT_TRUE(chooser) << "the picture is offered: " << app.standardError();
        ASSERT_TRUE(chooser->typeIn(file));
        ASSERT_TRUE(session.waitForViewToGo("progress.")) << "the run ended once the copy was saved";
        ASSERT_TRUE(std::filesystem::exists(file));
        ASSERT_TRUE(session.waitForViewToGo("ui/alert/card")) << "the saved notice closes itself";
        ASSERT_TRUE(click("export/cancel"));
        ASSERT_TRUE(session.waitForViewToGo("export/export"));
    }
    std::filesystem::path shot(const std::string& name) const {
        screenshot(name);
        return screenDir() / (name + ".png");
    }
    // The box of the page's white between the editor's toolbars and above its timeline, outside
    // the side panel's containers (their rows' thumbnails are white too; what is drawn on the page
    // leaves its edges white); none without a white pixel there.
    std::optional<Frame> paperIn(const Shot& shot) const {
        const auto frames = session.views();
        const auto left = frames.find("editor/leftToolbar"), right = frames.find("editor/rightToolbar");
        const auto top = frames.find("editor/topToolbar"), bottom = frames.find("editor/timelinePanel");
        if (left == frames.end() || right == frames.end() || top == frames.end() || bottom == frames.end())
            return std::nullopt;
        std::vector<WindowSession::Frame> panels;
        for (const char* id : {"editor.layersPanel.layers", "editor.layersPanel.properties"})
            if (const auto panel = frames.find(id); panel != frames.end()) panels.push_back(panel->second);
        const auto onAPanel = [&](long x, long y) {
            return std::any_of(panels.begin(), panels.end(), [&](const auto& f) {
                return x >= f[0] && x < f[0] + f[2] && y >= f[1] && y < f[1] + f[3];
            });
        };
        long x0 = LONG_MAX, y0 = LONG_MAX, x1 = -1, y1 = -1;
        for (long y = top->second[1] + top->second[3]; y < bottom->second[1]; ++y)
            for (long x = left->second[0] + left->second[2]; x < right->second[0]; ++x) {
                if (!shot.inside(x, y) || onAPanel(x, y)) continue;
                const auto& p = shot.at(x, y);
                if (p[0] < 250 || p[1] < 250 || p[2] < 250) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        if (x1 < 0) return std::nullopt;
        return Frame{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    // The page once the editor's fit has settled: the same box in two screenshots in a row.
    std::optional<Frame> settledPaper() const {
        std::optional<Frame> paper;
        for (int i = 0; i < 20; ++i) {
            const auto picture = readShot(shot("paper"));
            const auto seen = picture ? paperIn(*picture) : std::nullopt;
            if (seen && seen == paper && (*seen)[2] > 100 && (*seen)[3] > 100) return seen;
            paper = seen;
        }
        return std::nullopt;
    }
    // The window frame of the dark pixels between two window points of the page, in a
    // screenshot of the name; none without any.
    std::optional<WindowSession::Frame> inkBetween(graphics::Point from, graphics::Point to, const std::string& name) const {
        const auto picture = readShot(shot(name));
        if (!picture) return std::nullopt;
        long x0 = LONG_MAX, y0 = LONG_MAX, x1 = -1, y1 = -1;
        for (long y = long(from.y); y < long(to.y); ++y)
            for (long x = long(from.x); x < long(to.x); ++x) {
                if (!picture->inside(x, y) || !isInk(picture->at(x, y))) continue;
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
        if (x1 < 0) return std::nullopt;
        return WindowSession::Frame{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    // The dark pixels between the two points once two screenshots in a row show them alike and
    // at least minWidth wide (the glyphs all drawn); none when they did not.
    std::optional<WindowSession::Frame> settledInkBetween(graphics::Point from, graphics::Point to, const std::string& name,
                                                          long minWidth) const {
        std::optional<WindowSession::Frame> last;
        const bool settled = session.waitUntil([&] {
            const auto seen = inkBetween(from, to, name);
            const bool same = seen && seen == last && (*seen)[2] >= minWidth;
            last = seen;
            return same;
        });
        return settled ? last : std::nullopt;
    }
    // A point of the paper by fractions of its width and height.
    static graphics::Point on(const Frame& paper, double fx, double fy) {
        return {double(paper[0]) + fx * double(paper[2]), double(paper[1]) + fy * double(paper[3])};
    }
    // The paper's ink in screenshots of the name until it is enough (the stroke's render, or the
    // page's fit, may still be on its way), the last one taken otherwise.
    std::optional<Drawing> inkOnPaper(const std::string& name, const Frame& paper,
                                      const std::function<bool(const Drawing&)>& enough) const {
        std::optional<Drawing> drawing;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int n = 0;
        do {
            const auto picture = readShot(shot(name + (n++ ? "-" + std::to_string(n) : "")));
            if (!picture) return std::nullopt;
            drawing = drawingIn(*picture, paper);
        } while (!enough(*drawing) && std::chrono::steady_clock::now() < deadline);
        return drawing;
    }
    // A zigzag of the brush on the paper's upper left, clear of its middle (or right of there by
    // the fraction of the paper's width), and the drawing it shows.
    std::optional<Drawing> drawStroke(const std::string& name, double right = 0) {
        const auto paper = settledPaper();
        if (!paper) return std::nullopt;
        const graphics::Point a = on(*paper, 0.08 + right, 0.12), b = on(*paper, 0.18 + right, 0.32),
                              c = on(*paper, 0.3 + right, 0.12);
        if (!session.run(WindowSession::pressAt(a) + WindowSession::stepMoves(a, b, 12, 0.02) +
                         WindowSession::stepMoves(b, c, 12, 0.02) + " mouseup 1"))
            return std::nullopt;
        if (!session.waitForView("editor/delete")) return std::nullopt;  // the stroke's layer is selected
        return inkOnPaper(name, *paper, [](const Drawing& d) { return d.inked >= 500; });
    }
    // Opens the project from the start screen of the running program and checks that the drawing
    // shows on its paper, compared pixel by pixel with the drawing as drawn (and, alone, that
    // nothing else is drawn there). With brushFirst the brush is chosen first, as the tool chosen
    // last comes back with the project and may show over the page.
    void expectDrawingBack(const GUID& project, const Drawing& drawn, const std::string& name, bool alone = true,
                           bool brushFirst = false) {
        ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text())) << "the project opens";
        if (brushFirst) {
            ASSERT_TRUE(session.waitForSettledMap() && session.pressKeys("b"));
        }
        const auto paper = settledPaper();
        ASSERT_TRUE(paper);
        // Its white edge may blend a pixel either way, as a vector layer over it changes how the
        // page is composed: within that the page is where it was, and is compared there.
        const auto near = [&](const Frame& seen) {
            const long x0 = seen[0] - drawn.paper[0], y0 = seen[1] - drawn.paper[1];
            const long x1 = seen[0] + seen[2] - drawn.paper[0] - drawn.paper[2];
            const long y1 = seen[1] + seen[3] - drawn.paper[1] - drawn.paper[3];
            return std::max({std::abs(x0), std::abs(y0), std::abs(x1), std::abs(y1)}) <= 1;
        };
        if (!near(*paper)) screenshot(name + "-page-moved");
        ASSERT_TRUE(near(*paper)) << "the page shows where it showed when drawn: " << (*paper)[0] << ", " << (*paper)[1]
                                  << ", " << (*paper)[2] << " x " << (*paper)[3] << " for " << drawn.paper[0] << ", "
                                  << drawn.paper[1] << ", " << drawn.paper[2] << " x " << drawn.paper[3];
        const auto back =
            inkOnPaper(name, drawn.paper, [&](const Drawing& d) { return inkKept(drawn, d) >= drawn.inked * 9 / 10; });
        ASSERT_TRUE(back);
        EXPECT_GE(inkKept(drawn, *back), drawn.inked * 9 / 10)
            << "of " << drawn.inked << " ink pixels of the drawing; the page shows " << back->inked;
        if (alone) {
            EXPECT_LE(back->inked, drawn.inked * 11 / 10 + 50) << "nothing else is drawn";
        }
    }
    // Leaves the program by the door; its exit status (-1 for a program still running after the
    // limit, then killed).
    int leave(AppProcess& app, Door door, std::chrono::seconds limit = PROCESS_LIMIT) {
        switch (door) {
        case Door::keys: EXPECT_TRUE(session.quitByKeys()); break;
        case Door::signal: app.signal(SIGTERM); break;
        case Door::closeButton: EXPECT_TRUE(session.closeByButton()); break;
        case Door::windowDestroyed:
            EXPECT_EQ(test::runShell("DISPLAY=" + display.name() +
                                     " sh -c 'w=$(xdotool search --onlyvisible --class flickmoth | head -n1) && [ -n \"$w\" ] &&"
                                     " xdotool windowclose \"$w\"'"),
                      0);
            break;
        }
        return app.wait(limit);
    }
    // The program started with the test's environment and the extra variables (a null value
    // unsets one).
    std::unique_ptr<AppProcess> start(const std::map<std::string, const char*>& extra = {}) {
        std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
        std::map<std::string, const char*> env = environment();
        for (const auto& [name, value] : extra) env[name] = value;
        auto app = std::make_unique<AppProcess>(std::vector<std::string>{}, env);
        if (!app->waitForOutput("resource budget: ")) {
            app->signal(SIGTERM);
            ADD_FAILURE() << "the program did not start (exit status " << app->wait() << "): " << app->standardError();
            return nullptr;
        }
        return app;
    }
    // A new project of the name, opened in a new launch, and a stroke drawn on it (its
    // screenshots named shot); what failed is left empty.
    struct Stroked {
        GUID project;
        std::unique_ptr<AppProcess> app;
        std::optional<Drawing> drawing;
    };
    Stroked launchWithAStroke(const std::string& name, const std::string& shot) {
        Stroked stroked{makeProject(name), nullptr, std::nullopt};
        engine.reset();
        stroked.app = start();
        if (stroked.app && openFromStartScreen(session, "library/item/" + stroked.project.text()))
            stroked.drawing = drawStroke(shot);
        return stroked;
    }
};

}  // namespace pemlark::apptest
