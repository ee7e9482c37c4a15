// Tools of the flickmoth executable driven with the mouse: the colour panel and the palettes handed
// to it, the fill, the pipette, the lasso, Ctrl and the wheel, the crop and gradient tools; colours
// read back from screenshots of the screen.
#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/app/AppSessionSupport.hpp"
#include "tests/testkit/BlobResource.hpp"
#include "tests/testkit/Files.hpp"
#include "tests/testkit/PaletteFiles.hpp"

#include <algorithm>

namespace pemlark::apptest {
namespace {

// The colour panel, the fill, the pipette and the selection tool driven with the mouse in a new
// project: colours read back from screenshots of the screen.
using Rgb = std::array<int, 3>;

// The red, green and blue of a screenshot's pixel; none outside it or for an unreadable file.
std::optional<Rgb> screenPixel(const std::filesystem::path& file, graphics::Point at) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto picture = image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
    const long x = long(at.x), y = long(at.y);
    if (!picture.ok() || x < 0 || y < 0 || x >= long(picture->width) || y >= long(picture->height)) return std::nullopt;
    const std::byte* px = picture->pixels.data() + size_t(y * long(picture->width) + x) * 4;
    const int a = std::to_integer<int>(px[0]), b = std::to_integer<int>(px[1]), c = std::to_integer<int>(px[2]);
    return picture->pixelOrder == image::PixelOrder::bgra ? Rgb{c, b, a} : Rgb{a, b, c};
}

bool nearColour(const std::optional<Rgb>& a, const Rgb& b, int tolerance) {
    if (!a) return false;
    for (size_t i = 0; i < 3; ++i)
        if (std::abs((*a)[i] - b[i]) > tolerance) return false;
    return true;
}

std::string colourText(const std::optional<Rgb>& c) {
    if (!c) return "no pixel";
    return "(" + std::to_string((*c)[0]) + ", " + std::to_string((*c)[1]) + ", " + std::to_string((*c)[2]) + ")";
}

Result<image::Image> decodedScreenshot(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return image::decodePNG(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// How many pixels of the frame in the screenshot lie within the tolerance of the colour.
int64_t pixelsNear(const std::filesystem::path& file, const std::array<long, 4>& frame, const Rgb& colour, int tolerance) {
    const auto picture = decodedScreenshot(file);
    if (!picture.ok()) return -1;
    const bool bgra = picture->pixelOrder == image::PixelOrder::bgra;
    int64_t n = 0;
    for (long y = std::max(0L, frame[1]); y < std::min(long(picture->height), frame[1] + frame[3]); ++y)
        for (long x = std::max(0L, frame[0]); x < std::min(long(picture->width), frame[0] + frame[2]); ++x) {
            const std::byte* px = picture->pixels.data() + size_t(y * long(picture->width) + x) * 4;
            const int a = std::to_integer<int>(px[0]), b = std::to_integer<int>(px[1]), c = std::to_integer<int>(px[2]);
            n += nearColour(bgra ? Rgb{c, b, a} : Rgb{a, b, c}, colour, tolerance);
        }
    return n;
}

// How many pixels of the frame differ by more than 40 in a channel between two screenshots; -1
// when one does not decode.
int64_t changedPixels(const std::filesystem::path& a, const std::filesystem::path& b, const std::array<long, 4>& frame) {
    const auto first = decodedScreenshot(a), second = decodedScreenshot(b);
    if (!first.ok() || !second.ok() || first->width != second->width || first->height != second->height) return -1;
    int64_t changed = 0;
    for (long y = std::max(0L, frame[1]); y < std::min(long(first->height), frame[1] + frame[3]); ++y)
        for (long x = std::max(0L, frame[0]); x < std::min(long(first->width), frame[0] + frame[2]); ++x) {
            const size_t at = size_t(y * long(first->width) + x) * 4;
            for (size_t c = 0; c < 3; ++c)
                if (std::abs(std::to_integer<int>(first->pixels[at + c]) - std::to_integer<int>(second->pixels[at + c])) > 40) {
                    ++changed;
                    break;
                }
        }
    return changed;
}

graphics::Point frameCentre(const std::array<long, 4>& f) { return {double(f[0] + f[2] / 2), double(f[1] + f[3] / 2)}; }

// Walks from a point inside a fill of the colour to the black line around it, in each of the four
// directions, within the frame: the pixels between the fill and the line's core must mix only the
// two (no channel above the fill's), or the paper shows in a ring. Says the first pixel that does
// not, or how many directions reached the line as "reached N".
std::string ringBetweenFillAndLine(const std::filesystem::path& file, graphics::Point from, const Rgb& fill,
                                   const std::array<long, 4>& frame) {
    const auto picture = decodedScreenshot(file);
    if (!picture.ok()) return "no screenshot";
    const bool bgra = picture->pixelOrder == image::PixelOrder::bgra;
    const auto at = [&](long x, long y) -> std::optional<Rgb> {
        if (x < std::max(0L, frame[0]) || y < std::max(0L, frame[1]) || x >= std::min(long(picture->width), frame[0] + frame[2]) ||
            y >= std::min(long(picture->height), frame[1] + frame[3]))
            return std::nullopt;
        const std::byte* px = picture->pixels.data() + size_t(y * long(picture->width) + x) * 4;
        const int a = std::to_integer<int>(px[0]), b = std::to_integer<int>(px[1]), c = std::to_integer<int>(px[2]);
        return bgra ? Rgb{c, b, a} : Rgb{a, b, c};
    };
    int reached = 0;
    for (const auto& [dx, dy] : {std::pair{1L, 0L}, {-1L, 0L}, {0L, 1L}, {0L, -1L}}) {
        long x = long(from.x), y = long(from.y);
        std::optional<Rgb> px = at(x, y);
        while (nearColour(px, fill, 12)) px = at(x += dx, y += dy);
        for (int step = 0; px && step < 8; ++step, px = at(x += dx, y += dy)) {
            if ((*px)[0] < 40 && (*px)[1] < 40 && (*px)[2] < 40) {
                ++reached;
                break;
            }
            for (size_t c = 0; c < 3; ++c)
                if ((*px)[c] > fill[c] + 12)
                    return "the paper shows at " + std::to_string(x) + ", " + std::to_string(y) + ": " + colourText(px);
        }
    }
    return "reached " + std::to_string(reached);
}

// How many pixels of the colour run along the point's row through it, within the frame; -1 when
// the screenshot does not decode.
long runAcross(const std::filesystem::path& file, graphics::Point from, const Rgb& colour, const std::array<long, 4>& frame) {
    const auto picture = decodedScreenshot(file);
    if (!picture.ok()) return -1;
    const bool bgra = picture->pixelOrder == image::PixelOrder::bgra;
    const long y = long(from.y), left = std::max(0L, frame[0]), right = std::min(long(picture->width), frame[0] + frame[2]);
    const auto near = [&](long x) {
        const std::byte* px = picture->pixels.data() + size_t(y * long(picture->width) + x) * 4;
        const int a = std::to_integer<int>(px[0]), b = std::to_integer<int>(px[1]), c = std::to_integer<int>(px[2]);
        return nearColour(bgra ? Rgb{c, b, a} : Rgb{a, b, c}, colour, 12);
    };
    if (y < 0 || y >= long(picture->height) || long(from.x) < left || long(from.x) >= right || !near(long(from.x))) return 0;
    long x0 = long(from.x), x1 = long(from.x);
    while (x0 > left && near(x0 - 1)) --x0;
    while (x1 + 1 < right && near(x1 + 1)) ++x1;
    return x1 - x0 + 1;
}

// The middle of the first run of white paper met walking left along the point's row from it,
// within the frame, and the run's length; none when the row meets no white.
std::optional<std::pair<graphics::Point, long>> paperLeftOf(const std::filesystem::path& file, graphics::Point from,
                                                            const std::array<long, 4>& frame) {
    const auto picture = decodedScreenshot(file);
    if (!picture.ok()) return std::nullopt;
    const long y = long(from.y), left = std::max(0L, frame[0]);
    if (y < 0 || y >= long(picture->height)) return std::nullopt;
    const auto white = [&](long x) {
        const std::byte* px = picture->pixels.data() + size_t(y * long(picture->width) + x) * 4;
        return std::to_integer<int>(px[0]) >= 253 && std::to_integer<int>(px[1]) >= 253 && std::to_integer<int>(px[2]) >= 253;
    };
    long x = std::min(long(from.x), long(picture->width) - 1);
    while (x >= left && !white(x)) --x;
    if (x < left) return std::nullopt;
    const long end = x;
    while (x >= left && white(x)) --x;
    return std::pair{graphics::Point{double(x + 1 + end) / 2, from.y}, end - x};
}

// The process id of the program's window; empty when none shows.
std::string windowProcess(const std::string& display) {
    const std::string pid =
        shellOutput("DISPLAY=" + display + " xdotool search --onlyvisible --class flickmoth getwindowpid 2>/dev/null | head -n1");
    return pid.substr(0, pid.find_first_not_of("0123456789"));
}

// Whether the program's main thread is seen asleep, waiting for work, in one of a second's samples
// of its state: a main loop that never runs out of work is always running.
bool mainThreadRests(const std::string& display) {
    const std::string id = windowProcess(display);
    if (id.empty()) return false;
    for (int sample = 0; sample < 20; ++sample) {
        std::ifstream in("/proc/" + id + "/task/" + id + "/stat");
        const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The state follows the command's closing parenthesis.
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'S') return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

class AppToolsSession : public AppProcessOnDisplay {
protected:
    // A new empty project, listed on the start screen of the next launch.
    GUID makeProject(Resolution size = {640, 480}) {
        const std::shared_ptr<Project> project = library().createProject(
            ProjectConfig{"Tools", size, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
            true, services());
        EXPECT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
        const GUID id = project->id();
        engine.reset();
        return id;
    }
    // The screenshot's file, as screenshot() names it.
    std::filesystem::path shot(const std::string& name) const {
        screenshot(name);
        const char* keep = std::getenv("PEMLARK_APP_SCREEN_DIR");
        return (keep && *keep ? std::filesystem::path(keep) : test::engineTestRoot()) / (name + ".png");
    }
    bool click(const std::string& id) {
        const auto frame = session.waitForView(id);
        return frame && session.clickCentre(*frame);
    }
    bool clickAt(graphics::Point p) { return session.run(WindowSession::pressAt(p) + " mouseup 1"); }
    // A brush stroke along the paper's middle row from a fifth of its width to four fifths, the
    // brush chosen by its key (a click on its item, chosen already, opens the brush library); true
    // once the stroke's layer is selected.
    bool strokeAcross(const std::array<double, 4>& p) {
        const double y = p[1] + p[3] / 2;
        const graphics::Point from{p[0] + p[2] * 0.2, y}, to{p[0] + p[2] * 0.8, y};
        return session.pressKeys("b") && session.waitForSettledMap() &&
               session.run(WindowSession::pressAt(from) + WindowSession::stepMoves(from, to, 24, 0.02) + " mouseup 1") &&
               session.waitForView("editor/delete") && session.waitForSettledMap();
    }
    // The program started on the project, the paper's box on screen once the layers panel is
    // open when asked (the paper moves aside for it), and a stroke across the paper; none when
    // one of them fails.
    std::unique_ptr<AppProcess> launchWithAStroke(const GUID& id, std::array<double, 4>& paper, bool layersPanel = false) {
        auto app = launchInto(id);
        if (!app) return nullptr;
        if (layersPanel && !(click("editor/layers") && session.waitForView("editor.layers") && session.waitForSettledMap()))
            return nullptr;
        const auto seen = settledDocumentOnScreen();
        if (!seen || !strokeAcross(*seen)) return nullptr;
        paper = *seen;
        return app;
    }
    // The lassoed part dragged from the point by the transform tool.
    bool dragWithTheTransformTool(graphics::Point from, graphics::Point to) {
        return click("editor/tool/pointer") && session.waitForSettledMap() && session.drag(from, to) &&
               session.waitForSettledMap();
    }
    // A diamond of the lasso round the point, r to each side, closed by a click on its start
    // marker.
    bool lassoRound(graphics::Point c, double r) {
        if (!click("editor/tool/selection")) return false;
        const graphics::Point corners[] = {{c.x - r, c.y}, {c.x, c.y - r}, {c.x + r, c.y}, {c.x, c.y + r}, {c.x - r + 4, c.y + 4}};
        std::string moves = WindowSession::pressAt(corners[0]);
        for (size_t i = 1; i < std::size(corners); ++i) moves += WindowSession::stepMoves(corners[i - 1], corners[i], 8, 0.02);
        return session.run(moves + " mouseup 1") && clickAt(corners[0]) && session.waitForSettledMap();
    }
    // The layers panel's rows, by the layers' ids.
    [[nodiscard]] std::vector<std::string> layerRows() const { return layerRowsInside(session, "editor.layers"); }
    // The command chosen from the Edit menu of the bar: the row clicked, the menu gone.
    bool chooseFromEditMenu(const std::string& action) { return apptest::chooseFromEditMenu(session, action); }
    // Types the text into the focused field and presses Return.
    bool typeAndReturn(const std::string& text) {
        return session.run("xdotool type --window \"$w\" " + text + " && xdotool key --window \"$w\" Return", false);
    }
    bool openColourPanel() { return click("editor/colorButton") && session.waitForView("colorPicker/tab/values"); }
    // Once the panel has settled: a click while its last change still animates may land on it.
    bool closeColourPanel() {
        return session.waitForSettledMap() && click("editor/colorButton") && session.waitForViewToGo("colorPicker/");
    }
    // Screenshots until the pixel shows the colour within the tolerance, or the process limit
    // passes; the pixel last read.
    std::optional<Rgb> waitForPixel(graphics::Point at, const Rgb& want, int tolerance, const std::string& name) {
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        std::optional<Rgb> got;
        do got = screenPixel(shot(name), at);
        while (!nearColour(got, want, tolerance) && std::chrono::steady_clock::now() < deadline);
        return got;
    }
    // The colour the editor's colour button shows, once it shows the colour wanted.
    std::optional<Rgb> waitForSwatch(const Rgb& want, const std::string& name) {
        const auto button = session.waitForView("editor/colorButton");
        if (!button) return std::nullopt;
        return waitForPixel(frameCentre(*button), want, 2, name);
    }
};

TEST_F(AppToolsSession, TheValuesTabTakesAHexCodeAndARedClickAndTheProgramGoesOnThenASwatchChoosesItsColour) {
    const auto app = launchInto(makeProject());
    ASSERT_TRUE(app);
    ASSERT_TRUE(openColourPanel());
    ASSERT_TRUE(click("colorPicker/tab/values"));
    // The code is typed once the tab has settled and again while the button has not taken it: on
    // a loaded machine the keys can come before the field has the focus.
    std::optional<Rgb> typed;
    for (int attempt = 0; attempt < 3 && !nearColour(typed, {57, 236, 12}, 2); ++attempt) {
        ASSERT_TRUE(session.waitForSettledMap());
        ASSERT_TRUE(click("colorPicker/values/hex"));
        ASSERT_TRUE(session.waitForSettledMap());
        ASSERT_TRUE(typeAndReturn("39EC0C"));
        typed = waitForSwatch({57, 236, 12}, "colour-panel-1-hex");
    }
    EXPECT_TRUE(nearColour(typed, {57, 236, 12}, 2)) << "the colour button shows " << colourText(typed);
    EXPECT_TRUE(mainThreadRests(display.name())) << "the main loop spins after the typed code";

    // Three quarters along the red slider's track: red near 191, green kept.
    const auto red = session.waitForView("colorPicker/values/red");
    ASSERT_TRUE(red);
    ASSERT_TRUE(clickAt({double((*red)[0] + (*red)[2] * 3 / 4), double((*red)[1] + (*red)[3] - 12)}));
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_TRUE(mainThreadRests(display.name())) << "the main loop spins after the red slider's click";
    ASSERT_TRUE(click("colorPicker/tab/classic"));
    EXPECT_TRUE(session.waitForView("colorPicker/classic/square")) << "the next tab shows";
    const auto button = session.waitForView("editor/colorButton");
    ASSERT_TRUE(button);
    // Screenshots until the button shows the slider's red (or the process limit passes).
    std::optional<Rgb> reddened;
    session.waitUntil([&] {
        reddened = screenPixel(shot("colour-panel-2-red"), frameCentre(*button));
        return reddened && std::abs((*reddened)[0] - 191) <= 12 && std::abs((*reddened)[1] - 236) <= 2;
    });
    ASSERT_TRUE(reddened);
    EXPECT_NEAR((*reddened)[0], 191, 12) << colourText(reddened);
    EXPECT_NEAR((*reddened)[1], 236, 2) << colourText(reddened);

    // The current palette's first swatch chooses its colour, read once the tab's change is over.
    const auto swatch = session.waitForView("colorPicker/palette/swatch/0");
    ASSERT_TRUE(swatch);
    ASSERT_TRUE(session.waitForSettledMap());
    const std::optional<Rgb> shown = screenPixel(shot("colour-panel-3-palette"), frameCentre(*swatch));
    ASSERT_TRUE(shown);
    ASSERT_TRUE(clickAt(frameCentre(*swatch)));
    const std::optional<Rgb> chosen = waitForSwatch(*shown, "colour-panel-4-swatch");
    EXPECT_TRUE(nearColour(chosen, *shown, 2)) << "swatch " << colourText(shown) << ", chosen " << colourText(chosen);

    ASSERT_TRUE(closeColourPanel());
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// A palette file of one colour claiming a capacity of 10^18, handed to the program over an open
// project: refused with its reason, and the colour button then opens the panel at once, its strip
// showing the current palette's slots.
TEST_F(AppToolsSession, APaletteClaimingACapacityOf10To18IsRefusedAndTheColourButtonStillOpensThePanel) {
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
    std::filesystem::create_directories(outside);
    const std::filesystem::path palette = outside / "pal.json";
    test::writeText(palette, test::paletteOfCapacity(1'000'000'000'000'000'000));
    const auto app = launchInto(makeProject());
    ASSERT_TRUE(app);
    {
        AppProcess handing({palette.string()}, environment());
        EXPECT_EQ(handing.wait(), 0) << handing.standardError();
    }
    ASSERT_TRUE(app->waitForOutput("Not imported " + palette.string())) << app->standardOutput();
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the refusal says why";
    ASSERT_TRUE(session.waitForSettledMap());
    (void)shot("hostile-palette-1-refused");
    ASSERT_TRUE(click("ui/alert/button/0"));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));

    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(openColourPanel());
    ASSERT_TRUE(session.waitForView("colorPicker/palette/swatch/0"));
    ASSERT_TRUE(session.waitForSettledMap());
    (void)shot("hostile-palette-2-panel");
    size_t swatches = 0;
    for (const auto& [id, frame] : session.views()) swatches += id.rfind("colorPicker/palette/swatch/", 0) == 0;
    EXPECT_GT(swatches, 0u);
    EXPECT_LE(swatches, size_t(30)) << "the current palette's 30 slots at most";
    EXPECT_TRUE(mainThreadRests(display.name())) << "the main loop rests with the panel open";
    ASSERT_TRUE(closeColourPanel());
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    EXPECT_NE(app->standardError().find(palette.string() + ": the palette claims a capacity of 1000000000000000000 slots"),
              std::string::npos)
        << "the log names the file and the capacity: " << app->standardError();
}

// Palettes handed to the program while its colour panel is open show at once, without the panel
// opened again: the first becomes the current palette of the panel's strip; with the palettes page
// shown, the second is listed at its top, before the first, as the palette library adds an
// imported palette, and the library file says so after the quit.
TEST_F(AppToolsSession, PalettesHandedOverShowInTheOpenColourPanelAtOnce) {
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
    std::filesystem::create_directories(outside);
    struct Handed {
        const char* id;
        const char* name;
        Rgb first;
    };
    const Handed greens{"test.palette.greens", "Greens", {0, 255, 0}}, blues{"test.palette.blues", "Blues", {0, 0, 255}};
    const auto write = [&](const Handed& h) {
        const std::filesystem::path file = outside / (std::string(h.name) + ".json");
        const auto channel = [&](size_t i) { return std::to_string(h.first[i] / 255); };
        test::writeText(file, std::string(R"({"v": 1, "id": ")") + h.id + R"(", "name": ")" + h.name +
                                  R"(", "capacity": 30, "colors": [{"rgba": {"r": )" + channel(0) + R"(, "g": )" +
                                  channel(1) + R"(, "b": )" + channel(2) + R"(, "a": 1}, "gradient": null}]})");
        return file;
    };
    const auto handOver = [&](AppProcess& app, const std::filesystem::path& file) {
        AppProcess handing({file.string()}, environment());
        EXPECT_EQ(handing.wait(), 0) << handing.standardError();
        return app.waitForOutput("Imported " + file.string());
    };
    // The first swatches of the palettes the list shows whole, from its top down.
    const auto listedSwatches = [&](const WindowSession::Frame& list) {
        std::vector<WindowSession::Frame> found;
        for (const auto& [name, f] : ui::test::readUiMapInOrder(uiMap))
            if (name == "colorPicker/palette/swatch/0" && f[2] > 0 && f[0] >= list[0] && f[1] >= list[1] &&
                f[0] + f[2] <= list[0] + list[2] && f[1] + f[3] <= list[1] + list[3])
                found.push_back(f);
        std::ranges::sort(found, {}, [](const WindowSession::Frame& f) { return f[1]; });
        return found;
    };
    const std::filesystem::path greensFile = write(greens), bluesFile = write(blues);
    const auto app = launchInto(makeProject());
    ASSERT_TRUE(app);
    ASSERT_TRUE(openColourPanel());
    const auto strip = session.waitForView("colorPicker/palette/swatch/0");
    ASSERT_TRUE(strip);
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_FALSE(nearColour(screenPixel(shot("handed-palette-1-panel"), frameCentre(*strip)), greens.first, 2));

    ASSERT_TRUE(handOver(*app, greensFile)) << app->standardOutput();
    const std::optional<Rgb> current = waitForPixel(frameCentre(*strip), greens.first, 2, "handed-palette-2-current");
    EXPECT_TRUE(nearColour(current, greens.first, 2)) << "the strip shows " << colourText(current);
    EXPECT_TRUE(session.views().contains("colorPicker/tab/values")) << "the same panel, still open";

    ASSERT_TRUE(click("colorPicker/tab/palettes"));
    ASSERT_TRUE(session.waitForView("colorPicker/paletteLibrary/cell/1"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(handOver(*app, bluesFile)) << app->standardOutput();
    // The first swatches of the top two palettes, as the list shows them once it has settled.
    std::optional<Rgb> listedFirst, listedNext;
    session.waitUntil([&] {
        if (!session.waitForSettledMap()) return false;
        const auto views = session.views();
        const auto list = views.find("colorPicker/paletteLibrary/list");
        if (list == views.end()) return false;
        const std::vector<WindowSession::Frame> swatches = listedSwatches(list->second);
        if (swatches.size() < 2) return false;
        const std::filesystem::path file = shot("handed-palette-3-listed");
        listedFirst = screenPixel(file, frameCentre(swatches[0]));
        listedNext = screenPixel(file, frameCentre(swatches[1]));
        return nearColour(listedFirst, blues.first, 2) && nearColour(listedNext, greens.first, 2);
    });
    EXPECT_TRUE(nearColour(listedFirst, blues.first, 2)) << "the top of the list shows " << colourText(listedFirst);
    EXPECT_TRUE(nearColour(listedNext, greens.first, 2)) << "the one handed over before, next: " << colourText(listedNext);

    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForViewToGo("colorPicker/"));
    ASSERT_TRUE(session.quitByKeys());
    EXPECT_EQ(app->wait(), 0) << app->standardError();
    const auto stored = json::parse(testkit::fileBytes(ColorPaletteManager::libraryFile()));
    ASSERT_TRUE(stored.ok());
    const json::Value* listed = stored->find("palettes");
    const json::Value* chosen = stored->find("currentPalette");
    ASSERT_TRUE(listed && listed->size() > 2 && chosen);
    EXPECT_EQ(listed->elements()[0].toString().valueOr(""), blues.id);
    EXPECT_EQ(listed->elements()[1].toString().valueOr(""), greens.id);
    EXPECT_EQ(chosen->toString().valueOr(""), blues.id);
}

TEST_F(AppToolsSession, AFillOfAClosedOutlineIsTheChosenColourAndAPipetteClickPicksUnderItself) {
    // A size the fitted view shows at about 1 / 1.2² of its pixels, so that zoom steps reach 100 %.
    const Resolution projectSize{620, 465};
    const auto app = launchInto(makeProject(projectSize));
    ASSERT_TRUE(app);
    const auto paper = settledDocumentOnScreen();
    ASSERT_TRUE(paper);
    const auto canvas = session.waitForView("editor/canvas");
    ASSERT_TRUE(canvas);
    // A square outline of four crossing strokes around the canvas view's centre, where the
    // pipette's loupe starts, raised to lie on the paper.
    const graphics::Point loupe = frameCentre(*canvas);
    const double h = 55;
    const auto& p = *paper;
    const graphics::Point c{loupe.x, std::min(loupe.y, p[1] + p[3] - h - 20)};
    ASSERT_TRUE(c.x - h - 20 > p[0] && c.x + h + 20 < p[0] + p[2] && c.y - h - 20 > p[1] && c.y + h + 20 <= p[1] + p[3])
        << "the outline lies on the paper";
    ASSERT_LT(std::abs(loupe.y - c.y), h - 20) << "the loupe starts inside the outline";
    // The brush's button pressed while the brush is chosen opens the brush library: another tool first.
    ASSERT_TRUE(click("editor/tool/eraser"));
    ASSERT_TRUE(click("editor/tool/brush"));
    for (const auto& [from, to] : {std::pair{graphics::Point{c.x - h - 12, c.y - h}, graphics::Point{c.x + h + 12, c.y - h}},
                                   std::pair{graphics::Point{c.x + h, c.y - h - 12}, graphics::Point{c.x + h, c.y + h + 12}},
                                   std::pair{graphics::Point{c.x + h + 12, c.y + h}, graphics::Point{c.x - h - 12, c.y + h}},
                                   std::pair{graphics::Point{c.x - h, c.y + h + 12}, graphics::Point{c.x - h, c.y - h - 12}}})
        ASSERT_TRUE(session.drag(from, to));
    screenshot("fill-1-outline");

    ASSERT_TRUE(openColourPanel());
    ASSERT_TRUE(click("colorPicker/tab/values"));
    ASSERT_TRUE(click("colorPicker/values/hex"));
    ASSERT_TRUE(typeAndReturn("39EC0C"));
    const Rgb chosen{57, 236, 12};
    ASSERT_TRUE(nearColour(waitForSwatch(chosen, "fill-2-chosen"), chosen, 2));
    ASSERT_TRUE(closeColourPanel());

    ASSERT_TRUE(click("editor/tool/fill"));
    ASSERT_TRUE(clickAt(c));
    const std::optional<Rgb> filled = waitForPixel({c.x + 10, c.y + 10}, chosen, 2, "fill-3-filled");
    EXPECT_TRUE(nearColour(filled, chosen, 2)) << "the fill shows " << colourText(filled);
    const std::optional<Rgb> outside = screenPixel(shot("fill-4-outside"), {p[0] + 15, p[1] + 15});
    EXPECT_TRUE(nearColour(outside, {255, 255, 255}, 2)) << "the fill stays inside: " << colourText(outside);
    // The fill meets the antialiased outline with no ring of paper between them, as fitted and
    // zoomed in to about 100 % and 200 % (Ctrl+= steps of 1.2 around the view's centre).
    const std::array<long, 4> view = *canvas;
    EXPECT_EQ(ringBetweenFillAndLine(shot("fill-5-edge-fitted"), c, chosen, view), "reached 4");
    const long fittedRun = runAcross(shot("fill-5-edge-fitted"), c, chosen, view);
    ASSERT_GT(fittedRun, 20) << "the fill runs across the outline's inside";
    const double fitted = p[2] / double(projectSize.width);
    int pressed = 0;
    for (const double zoom : {1.0, 2.0}) {
        const int steps = int(std::lround(std::log(zoom / fitted) / std::log(1.2)));
        for (; pressed < steps; ++pressed) ASSERT_TRUE(session.pressKeys("ctrl+equal"));
        const double k = std::pow(1.2, pressed);
        SCOPED_TRACE("zoomed to " + std::to_string(fitted * k));
        const graphics::Point centre{loupe.x + (c.x - loupe.x) * k, loupe.y + (c.y - loupe.y) * k};
        const std::string name = "fill-6-edge-" + std::to_string(int(std::lround(zoom * 100)));
        // Once the zoom's animation has settled: the fill's run across the centre as wide as the
        // outline's inside times the zoom (the line's antialiased rim aside).
        const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        const auto settled = [&](long run) { return std::abs(double(run) - double(fittedRun) * k) <= 2 + k; };
        long run = 0;
        std::string ring;
        do {
            run = runAcross(shot(name), centre, chosen, view);
            ring = ringBetweenFillAndLine(shot(name), centre, chosen, view);
        } while (!(settled(run) && ring == "reached 4") && ring.find("paper") == std::string::npos &&
                 std::chrono::steady_clock::now() < deadline);
        EXPECT_TRUE(settled(run)) << "the fill runs " << run << " pixels across, " << fittedRun << " fitted";
        EXPECT_NE(ring.find("reached"), std::string::npos) << ring;
        EXPECT_EQ(ring.find("paper"), std::string::npos) << ring;
    }

    // The pipette's loupe starts over the fill; a click on the white paper left of the outline, as
    // the zoomed view shows it, picks white there.
    const graphics::Point zoomedCentre{loupe.x + (c.x - loupe.x) * std::pow(1.2, pressed),
                                       loupe.y + (c.y - loupe.y) * std::pow(1.2, pressed)};
    const auto paperSpot = paperLeftOf(shot("pipette-0-zoomed"), zoomedCentre, view);
    ASSERT_TRUE(paperSpot) << "the zoomed view shows paper left of the outline";
    ASSERT_GT(paperSpot->second, 40) << "the paper left of the outline is wide enough to hit";
    ASSERT_TRUE(click("editor/tool/pipette"));
    ASSERT_TRUE(clickAt(paperSpot->first));
    const std::optional<Rgb> picked = waitForSwatch({255, 255, 255}, "pipette-1-picked");
    EXPECT_TRUE(nearColour(picked, {255, 255, 255}, 2)) << "the pipette picked " << colourText(picked);

    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// A grey square with a black outline, a path layer of the scene's first drawing, chosen with the
// transform tool: the colour panel shows the outline's black and takes #992D1E for it, so the
// outline is that red in the saved project and the square's fill stays grey.
TEST_F(AppToolsSession, WithTheTransformToolTheColourPanelRecoloursTheChosenShapesOutline) {
    auto square = std::make_shared<PathLayer>(GUID());
    square->name = "Square";
    square->path.subpaths.push_back({{{{220, 140}, {}, {}}, {{420, 140}, {}, {}}, {{420, 340}, {}, {}}, {{220, 340}, {}, {}}}, true});
    const RGBAColor grey(RGBColor(0.6f, 0.6f, 0.6f), 1);
    square->fill = Fill::color(grey);
    square->strokeColor = Fill::color(RGBAColor::black);
    square->strokeWidth = 12;
    const std::shared_ptr<Project> project = projectHolding("Outline", {640, 480}, square);
    ASSERT_TRUE(project);
    const GUID id = project->id(), squareId = square->id();
    engine.reset();

    const auto app = launchInto(id);
    ASSERT_TRUE(app);
    ASSERT_TRUE(click("editor/tool/pointer"));
    ASSERT_TRUE(session.waitForView("tools.transform.snapping")) << "the transform tool is chosen";
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(openColourPanel());
    ASSERT_TRUE(click("colorPicker/tab/values"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("transform-colour-0-panel");
    ASSERT_TRUE(click("colorPicker/values/hex"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(typeAndReturn("992D1E"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(closeColourPanel());
    screenshot("transform-colour-1-chosen");
    closeToTheProjectsAndTerminate(session, *app);

    std::shared_ptr<PathLayer> stored;
    for (const auto& layer : storedLayers(id))
        if (layer->id() == squareId) stored = std::dynamic_pointer_cast<PathLayer>(layer);
    ASSERT_TRUE(stored) << "the square is saved";
    const auto* outline = std::get_if<RGBAColor>(&stored->strokeColor.value);
    ASSERT_TRUE(outline) << "a plain outline colour";
    EXPECT_EQ(outline->rI(), 0x99) << "the outline is the red typed";
    EXPECT_EQ(outline->gI(), 0x2D);
    EXPECT_EQ(outline->bI(), 0x1E);
    EXPECT_EQ(stored->fill, Fill::color(grey)) << "the fill is the secondary colour, unchanged";
}

// With the hover preview on, the brush's tip shows under the mouse as it moves over the fitted
// page with no button down: the outline is drawn around the pointer, not somewhere else. A
// stroke first gives the frame the layer the tip is drawn with.
TEST_F(AppToolsSession, TheBrushTipShowsUnderAHoveringPointer) {
    engine->preferences()->setShowBrushHoverPreview(true);
    ASSERT_TRUE(engine->saveSharedLibrary());
    const auto app = launchInto(makeProject());
    ASSERT_TRUE(app);
    const auto paper = settledDocumentOnScreen();
    ASSERT_TRUE(paper);
    const auto& p = *paper;
    ASSERT_TRUE(click("editor/tool/eraser"));
    ASSERT_TRUE(click("editor/tool/brush"));
    // Around the pointer, and as far again to its left, where the tip must not show.
    const graphics::Point at{p[0] + p[2] * 0.7, p[1] + p[3] / 2};
    const long r = 60;
    const std::array<long, 4> around{long(at.x) - r, long(at.y) - r, 2 * r, 2 * r};
    const std::array<long, 4> aside{long(at.x - p[2] * 0.4) - r, long(at.y) - r, 2 * r, 2 * r};
    ASSERT_TRUE(session.drag({p[0] + p[2] * 0.1, p[1] + p[3] * 0.2}, {p[0] + p[2] * 0.2, p[1] + p[3] * 0.2}));
    ASSERT_TRUE(session.waitForSettledMap());
    const std::filesystem::path before = shot("hover-1-before");
    ASSERT_TRUE(session.run("xdotool mousemove --window \"$w\" " + std::to_string(long(at.x) - 8) + " " +
                            std::to_string(long(at.y)) + WindowSession::stepMoves({at.x - 8, at.y}, at, 4, 0.05), false));
    int64_t near = 0;
    session.waitUntil([&] { return (near = changedPixels(before, shot("hover-2-tip"), around)) > 20; });
    EXPECT_GT(near, 20) << "the tip's outline around the pointer";
    EXPECT_LE(changedPixels(before, shot("hover-2-tip"), aside), 2) << "nothing drawn away from the pointer";
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// A freehand lasso dragged with the mouse and closed by a click on its start marker keeps a later
// brush stroke inside it. The drag is made while the program is stopped, as a busy main loop
// meets it: its moves are read in one turn and keep their own times.
TEST_F(AppToolsSession, ALassoDraggedWhileTheProgramIsBusyAndClosedKeepsABrushStrokeInside) {
    const auto app = launchInto(makeProject());
    ASSERT_TRUE(app);
    const auto paper = documentOnScreen();
    ASSERT_TRUE(paper);
    const auto& p = *paper;
    const graphics::Point c{p[0] + p[2] / 2, p[1] + p[3] / 2};
    ASSERT_TRUE(click("editor/tool/selection"));
    // A diamond around the paper's centre, begun at its left corner.
    const double r = std::min(p[2], p[3]) / 4;
    const graphics::Point corners[] = {{c.x - r, c.y}, {c.x, c.y - r}, {c.x + r, c.y}, {c.x, c.y + r}, {c.x - r + 4, c.y + 4}};
    std::string moves = WindowSession::pressAt(corners[0]);
    for (size_t i = 1; i < std::size(corners); ++i) moves += WindowSession::stepMoves(corners[i - 1], corners[i], 8, 0.02);
    ASSERT_TRUE(session.waitForSettledMap());
    const std::string pid = windowProcess(display.name());
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(test::runShell("kill -STOP " + pid), 0);
    const bool dragged = session.run(moves + " mouseup 1");
    ASSERT_EQ(test::runShell("kill -CONT " + pid), 0);
    ASSERT_TRUE(dragged);
    screenshot("lasso-1-open");
    // The area stays open across strokes until a click on its start marker closes it.
    ASSERT_TRUE(clickAt(corners[0]));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("lasso-2-closed");

    ASSERT_TRUE(click("editor/tool/brush"));
    const double y = c.y - r / 4;
    ASSERT_TRUE(session.drag({c.x - 2 * r, y}, {c.x + 2 * r, y}));
    // The darkest pixel of a short column across the stroke's line.
    const auto darkest = [&](const std::filesystem::path& file, double x) {
        std::optional<Rgb> best;
        for (double dy = -4; dy <= 4; ++dy)
            if (const auto px = screenPixel(file, {x, y + dy}); px && (!best || (*px)[0] + (*px)[1] + (*px)[2] < (*best)[0] + (*best)[1] + (*best)[2]))
                best = px;
        return best;
    };
    std::optional<Rgb> inside;
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    do inside = darkest(shot("lasso-3-stroke"), c.x);
    while (!nearColour(inside, {0, 0, 0}, 60) && std::chrono::steady_clock::now() < deadline);
    EXPECT_TRUE(nearColour(inside, {0, 0, 0}, 60)) << "the stroke inside the lasso: " << colourText(inside);
    const std::optional<Rgb> outside = darkest(shot("lasso-4-outside"), c.x - 1.6 * r);
    EXPECT_TRUE(nearColour(outside, {255, 255, 255}, 2)) << "the stroke outside the lasso: " << colourText(outside);

    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

TEST_F(AppToolsSession, CtrlAndTheWheelZoomThePageCropAndGradientAreReachedByToolbarAndKeyAndNewTextIsTheChosenRed) {
    engine.reset();
    const std::unique_ptr<AppProcess> launched = launchInto(ProjectPaths::demoProjectId);
    ASSERT_TRUE(launched) << "the program opened the project";
    AppProcess& app = *launched;
    ASSERT_TRUE(session.waitForView("editor/tool/brush")) << "the editor with its tools";

    // Ctrl and the wheel over the page, the pointer resting there with the brush as a user's does.
    const auto fitted = settledDocumentOnScreen();
    ASSERT_TRUE(fitted) << "the page on screen";
    const graphics::Point middle{(*fitted)[0] + (*fitted)[2] / 2, (*fitted)[1] + (*fitted)[3] / 2};
    ASSERT_TRUE(controlWheelInWindow(session, middle, 5, 3));
    const auto smaller = settledDocumentOnScreen();
    ASSERT_TRUE(smaller);
    EXPECT_LT((*smaller)[2], (*fitted)[2] * 0.9) << "Ctrl and the wheel down zoom out";
    EXPECT_LT((*smaller)[3], (*fitted)[3] * 0.9);
    screenshot("tools-session-0-zoomed-out");
    ASSERT_TRUE(controlWheelInWindow(session, middle, 4, 2));
    const auto larger = settledDocumentOnScreen();
    ASSERT_TRUE(larger);
    EXPECT_GT((*larger)[2], (*smaller)[2] * 1.1) << "and up zoom in";

    // Crop from its toolbar item: its gizmo shows; the brush key takes it away, C brings it back.
    const auto crop = session.waitForView("editor/tool/crop");
    ASSERT_TRUE(crop) << "the crop tool has its toolbar item";
    const auto timelineBar = session.waitForView("timeline.collapse");
    ASSERT_TRUE(timelineBar) << "the timeline opens with its rows";
    const auto gradientItem = session.waitForView("editor/tool/gradient");
    ASSERT_TRUE(gradientItem);
    EXPECT_LE((*gradientItem)[1] + (*gradientItem)[3], (*timelineBar)[1]) << "every tool item shows above the open timeline";
    ASSERT_TRUE(session.clickCentre(*crop));
    ASSERT_TRUE(session.waitForView("editor/gizmo/crop")) << "the crop tool is selected";
    screenshot("tools-session-1-crop");
    ASSERT_TRUE(session.pressKeys("b"));
    ASSERT_TRUE(session.waitForViewToGo("editor/gizmo/crop"));
    ASSERT_TRUE(session.pressKeys("c"));
    ASSERT_TRUE(session.waitForView("editor/gizmo/crop")) << "C selects the crop tool";

    // Gradient: with no gradient to edit, its key and its item choose the tool, which says where
    // gradients are made and paints nothing: a drag over the page leaves it as it was.
    const auto gradient = session.waitForView("editor/tool/gradient");
    ASSERT_TRUE(gradient) << "the gradient tool has its toolbar item";
    ASSERT_TRUE(session.pressKeys("b"));
    ASSERT_TRUE(session.waitForViewToGo("editor/gizmo/crop"));
    const auto page = settledDocumentOnScreen();
    ASSERT_TRUE(page);
    const auto& p = *page;
    // The lower half of the page, clear of the banner over the canvas's top.
    const std::array<long, 4> lower{long(p[0]) + 4, long(p[1] + p[3] / 2), long(p[2]) - 8, long(p[3] / 2) - 4};
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "Shift+G" : "its toolbar item");
        ASSERT_TRUE(session.pressKeys("b"));
        if (byKey) ASSERT_TRUE(session.pressKeys("shift+g"));
        else ASSERT_TRUE(session.clickCentre(*gradient));
        ASSERT_TRUE(session.waitForSettledMap());
        EXPECT_FALSE(session.views().contains("colorPicker/")) << "no colour panel: it has no gradient to offer here";
        const std::string name = std::string("tools-session-2-gradient-") + (byKey ? "key" : "item");
        const std::filesystem::path before = shot(name);
        ASSERT_TRUE(session.drag({p[0] + p[2] / 4, p[1] + p[3] * 3 / 4}, {p[0] + p[2] * 3 / 4, p[1] + p[3] * 3 / 5}));
        ASSERT_TRUE(session.waitForSettledMap());
        const std::filesystem::path after = shot(name + "-dragged");
        EXPECT_LE(changedPixels(before, after, lower), 10) << "the drag painted nothing";
    }

    // New text takes the colour chosen: #992D1E typed into the colour panel, the text tool, a
    // click on the page and letters typed; the glyphs are that red, not black.
    const auto button = session.waitForView("editor/colorButton");
    ASSERT_TRUE(button);
    ASSERT_TRUE(session.clickCentre(*button));
    ASSERT_TRUE(session.clickView("colorPicker/tab/values"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.clickView("colorPicker/values/hex"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.run("xdotool type --window \"$w\" 992D1E && xdotool key --window \"$w\" Return", false));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.clickCentre(*button));
    ASSERT_TRUE(session.waitForViewToGo("colorPicker/"));
    const Rgb chosen{153, 45, 30};
    const auto reds = [&](const std::filesystem::path& file) { return pixelsNear(file, lower, chosen, 24); };
    const int64_t redBefore = reds(shot("tools-session-4-red-chosen"));
    ASSERT_TRUE(session.pressKeys("t"));
    ASSERT_TRUE(session.click({p[0] + p[2] / 3, p[1] + p[3] * 3 / 4}));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.type("HHHH"));
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForSettledMap());
    const int64_t redAfter = reds(shot("tools-session-5-red-text"));
    EXPECT_GT(redAfter - redBefore, 40) << "the new text's glyphs are the chosen red";
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// In an 800 × 600 window with the timeline's rows open, and in one too short for even the
// squeezed items, every tool of the left toolbar is reached: the wheel over the toolbar scrolls to an item
// it cuts off, a click chooses the tool and the item shows the highlight a chosen tool has (just
// inside its edge another colour than the bar's).
TEST_F(AppToolsSession, EveryToolOfTheLeftToolbarIsReachedByTheWheelAndChosenInASmallWindow) {
    const auto app = launchInto(makeProject());
    ASSERT_TRUE(app);
    struct Size {
        int height;
        bool scrolls;  // whether the squeezed items overflow the toolbar
    };
    for (const Size size : {Size{600, false}, Size{540, true}}) {
        SCOPED_TRACE(size.height);
        const std::string tag = "small-tools-" + std::to_string(size.height) + "-";
        ASSERT_TRUE(session.run("xdotool windowsize \"$w\" 800 " + std::to_string(size.height)));
        ASSERT_TRUE(session.waitForFrame("editor/canvas", [](const auto& f) { return f[2] == 800; }));
        ASSERT_TRUE(openTimelineRows(session));
        ASSERT_TRUE(session.waitForSettledMap());
        const auto column = session.waitForView("editor/leftToolbar");
        const auto timeline = session.waitForView("editor/timelinePanel");
        ASSERT_TRUE(column && timeline);
        EXPECT_LE((*column)[1] + (*column)[3], (*timeline)[1]) << "the toolbar ends above the open timeline";
        long itemLength = 0;
        const auto shown = [&](const WindowSession::Frame& f) {
            return f[3] == itemLength && f[1] >= (*column)[1] && f[1] + f[3] <= (*column)[1] + (*column)[3];
        };
        // The bar's colour just inside the item's edge, and the highlight's a few points further in.
        const auto edges = [&](const WindowSession::Frame& f, const std::string& name) {
            const std::filesystem::path file = shot(name);
            const double y = double(f[1] + f[3] / 2);
            return std::pair{screenPixel(file, {double(f[0] + 1), y}), screenPixel(file, {double(f[0] + 6), y})};
        };
        int scrolls = 0;
        for (const char* tool : {"pointer", "selection", "brush", "eraser", "smudge", "fill", "pipette", "text", "path",
                                 "crop", "gradient"}) {
            SCOPED_TRACE(tool);
            const std::string id = std::string("editor/tool/") + tool;
            std::optional<WindowSession::Frame> item = session.waitForView(id);
            ASSERT_TRUE(item);
            if (itemLength == 0) itemLength = (*item)[3];
            // Up to ten turns of the wheel over the toolbar, towards the item while it is cut off.
            for (int turn = 0; turn < 10 && !shown(*item); ++turn) {
                const int notches = (*item)[1] < (*column)[1] ? -2 : 2;
                ASSERT_TRUE(session.scroll(WindowSession::centreOf(*column), notches));
                ++scrolls;
                ASSERT_TRUE(session.waitForSettledMap());
                item = session.waitForView(id);
                ASSERT_TRUE(item);
            }
            ASSERT_TRUE(shown(*item)) << "the item shows whole in the toolbar: " << (*item)[1] << " + " << (*item)[3];
            const auto [barBefore, insideBefore] = edges(*item, tag + tool + "-before");
            ASSERT_TRUE(barBefore);
            // The last tool of the first size is still chosen as the second begins.
            if (std::string(tool) != "gradient" || !size.scrolls) {
                EXPECT_TRUE(nearColour(insideBefore, *barBefore, 4)) << "not chosen yet: " << colourText(insideBefore);
            }
            ASSERT_TRUE(session.clickCentre(*item));
            std::pair<std::optional<Rgb>, std::optional<Rgb>> after;
            session.waitUntil([&] {
                after = edges(*item, tag + tool + "-chosen");
                return after.first && after.second && !nearColour(after.second, *after.first, 12);
            });
            EXPECT_TRUE(after.first && !nearColour(after.second, *after.first, 12))
                << "the chosen item's highlight: " << colourText(after.second) << " on the bar's " << colourText(after.first);
        }
        EXPECT_EQ(scrolls > 0, size.scrolls) << scrolls << " turns of the wheel";
    }

    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// The left of a stroke lassoed, dragged down with the transform tool and let go by a second click
// on the tool: the project saved as the program quits holds the part that was moved where it was
// put and the rest where it was, not the whole stroke moved.
TEST_F(AppToolsSession, TheTransformToolsSecondClickLetsGoOfMovedPixelsWhereTheyWerePut) {
    const GUID id = makeProject();
    std::array<double, 4> p{};
    const auto app = launchWithAStroke(id, p);
    ASSERT_TRUE(app) << "the stroke's layer is selected";
    // A diamond around the stroke's left part.
    const graphics::Point c{p[0] + p[2] * 0.3, p[1] + p[3] / 2};
    ASSERT_TRUE(lassoRound(c, p[3] / 8));
    screenshot("moved-pixels-1-lassoed");
    const double down = p[3] / 4;
    ASSERT_TRUE(dragWithTheTransformTool(c, {c.x, c.y + down}));
    screenshot("moved-pixels-2-dragged");
    ASSERT_TRUE(click("editor/tool/pointer"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("moved-pixels-3-let-go");
    saveAndQuitByKeys(session, *app);

    readLibraryAgain();
    const auto [ink, canvas] = storedInk(id);
    ASSERT_TRUE(ink);
    const double pixelsPerPoint = double(canvas.width) / p[2];
    EXPECT_GT(double(ink->size.y), down * pixelsPerPoint * 0.8) << "the moved part lies below the rest: " << ink->description();
    EXPECT_GT(double(ink->size.x), p[2] * 0.5 * pixelsPerPoint) << "the stroke keeps its length: " << ink->description();
}

// A stroke's left part lassoed and moved down with the transform tool, then the Delete key: the
// moved part is gone and the rest of the stroke stays where it was, in the project saved as the
// program quits (the whole layer went before).
TEST_F(AppToolsSession, DeleteWhileTheTransformToolMovesLassoedPixelsRemovesOnlyThem) {
    const GUID id = makeProject();
    std::array<double, 4> p{};
    const auto app = launchWithAStroke(id, p);
    ASSERT_TRUE(app) << "the stroke's layer is selected";
    const graphics::Point c{p[0] + p[2] * 0.3, p[1] + p[3] / 2};
    const double r = p[3] / 8;
    ASSERT_TRUE(lassoRound(c, r));
    ASSERT_TRUE(dragWithTheTransformTool(c, {c.x, c.y + p[3] / 4}));
    screenshot("moved-delete-1-dragged");
    ASSERT_TRUE(session.pressKeys("Delete"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("moved-delete-2-deleted");
    saveAndQuitByKeys(session, *app);

    readLibraryAgain();
    // A square inside the lasso's diamond, in canvas pixels.
    const double pixelsPerPoint = 640 / p[2], side = 0.8 * r * pixelsPerPoint;
    const Float2 centre{float((c.x - p[0]) * pixelsPerPoint), float((c.y - p[1]) * pixelsPerPoint)};
    const IntRect lassoed(int64_t(centre.x - side / 2), int64_t(centre.y - side / 2), int64_t(side), int64_t(side));
    const auto [inks, canvas] = storedInkByLayer(id, lassoed);
    ASSERT_EQ(inks.size(), 1u) << "the rest of the stroke is kept";
    const auto& [bounds, inside] = inks.begin()->second;
    EXPECT_EQ(inside, 0) << "the lassoed part is gone from " << lassoed.description();
    EXPECT_GT(double(bounds.size.x), p[2] * 0.55 * pixelsPerPoint) << "the rest stays where it was: " << bounds.description();
    EXPECT_LT(double(bounds.origin.y + bounds.size.y), centre.y + side) << "nothing where the part was moved: "
                                                                        << bounds.description();
}

// A stroke's left part lassoed, Ctrl+C and Ctrl+V; then the stroke's row chosen again, the same
// lasso, Edit > Copy and Edit > Paste: both pasted layers hold the lassoed part alone, alike, in
// the project saved as the program quits (Ctrl+C took the whole layer before).
TEST_F(AppToolsSession, ALassoedPartCopiedAndPastedByTheKeysIsWhatTheEditMenuCopiesAndPastes) {
    const GUID id = makeProject();
    std::array<double, 4> p{};
    const auto app = launchWithAStroke(id, p, true);
    ASSERT_TRUE(app) << "the stroke's layer is selected, the layers panel open";
    std::vector<std::string> rows;
    ASSERT_TRUE(session.waitUntil([&] { return (rows = layerRows()).size() == 1; })) << "the stroke's row: " << rows.size();
    const std::string strokeRow = rows.front();
    const graphics::Point c{p[0] + p[2] * 0.3, p[1] + p[3] / 2};
    const double r = p[3] / 8;
    const std::pair<const char*, std::function<bool()>> doors[] = {
        {"keys", [&] { return session.pressKeys("ctrl+c") && session.waitForSettledMap() && session.pressKeys("ctrl+v"); }},
        {"menu", [&] { return chooseFromEditMenu("copyFromMenu") && chooseFromEditMenu("pasteFromMenu"); }},
    };
    for (size_t door = 0; door < std::size(doors); ++door) {
        SCOPED_TRACE(doors[door].first);
        // The stroke's row chosen again after the first paste (a click on the chosen row opens its
        // actions).
        if (door > 0) {
            ASSERT_TRUE(click(strokeRow));
            ASSERT_TRUE(session.waitForSettledMap());
        }
        ASSERT_TRUE(lassoRound(c, r));
        screenshot(std::string("copied-lasso-") + doors[door].first + "-1-lassoed");
        ASSERT_TRUE(doors[door].second());
        ASSERT_TRUE(session.waitUntil([&] { return layerRows().size() == door + 2; })) << "a pasted layer";
        ASSERT_TRUE(session.waitForSettledMap());
        screenshot(std::string("copied-lasso-") + doors[door].first + "-2-pasted");
    }
    saveAndQuitByKeys(session, *app);

    readLibraryAgain();
    const auto [inks, canvas] = storedInkByLayer(id);
    const GUID stroke(strokeRow.substr(std::string("layers.row.").size()));
    ASSERT_EQ(inks.size(), 3u) << "the stroke and the two pasted parts";
    ASSERT_TRUE(inks.contains(stroke));
    const double pixelsPerPoint = double(canvas.width) / p[2];
    std::vector<IntRect> pasted;
    for (const auto& [layer, ink] : inks)
        if (layer != stroke) pasted.push_back(ink.bounds);
    for (const IntRect& part : pasted)
        EXPECT_LT(double(part.size.x), 2.2 * r * pixelsPerPoint) << "the lassoed part alone: " << part.description();
    const auto near = [](int64_t a, int64_t b) { return std::abs(a - b) <= 3; };
    EXPECT_TRUE(near(pasted[0].origin.x, pasted[1].origin.x) && near(pasted[0].origin.y, pasted[1].origin.y) &&
                near(pasted[0].size.x, pasted[1].size.x) && near(pasted[0].size.y, pasted[1].size.y))
        << "alike: " << pasted[0].description() << ", " << pasted[1].description();
}

// The brush's key rebound from B to N in the settings' keyboard tab, by a click on its row and the
// new key: N chooses the brush and B no longer does, neither through the editor's keys nor
// through the Tools menu's key equivalents, as the tool toolbar's highlight shows.
TEST_F(AppToolsSession, AKeyReboundInTheSettingsNoLongerChoosesItsToolByTheOldKey) {
    engine->preferences()->setSettingsTab(Preferences::SettingsTab::keyboard);
    ASSERT_TRUE(engine->saveSharedLibrary());
    const auto app = launchInto(makeProject());
    ASSERT_TRUE(app);
    ASSERT_TRUE(session.pressKeys("ctrl+comma"));
    const auto inspector = session.waitForView("settings/inspector");
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(session.waitForSettledMap());
    // The brush's row, scrolled up into the list's view.
    const auto list = session.waitForView("inspector.collection");
    ASSERT_TRUE(list);
    const std::string row = "inspector.shortcut_" + std::to_string(int(KeyboardShortcutEditorAction::brushTool));
    const auto inside = [&](const WindowSession::Frame& f) { return f[1] >= (*list)[1] && f[1] + f[3] <= (*list)[1] + (*list)[3]; };
    std::optional<WindowSession::Frame> found = session.views().contains(row) ? session.waitForView(row) : std::nullopt;
    for (int turn = 0; turn < 30 && !(found && inside(*found)); ++turn) {
        ASSERT_TRUE(session.scroll(WindowSession::centreOf(*list), 2));
        ASSERT_TRUE(session.waitForSettledMap());
        found = session.views().contains(row) ? session.waitForView(row) : std::nullopt;
    }
    ASSERT_TRUE(found);
    ASSERT_TRUE(session.clickCentre(*found));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.pressKeys("n"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("rebound-1-settings");
    ASSERT_TRUE(session.pressKeys("Escape"));
    ASSERT_TRUE(session.waitForViewToGo("settings/inspector"));
    ASSERT_TRUE(session.waitForSettledMap());
    // Whether the tool's item shows the chosen tool's highlight (just inside its edge another
    // colour than the bar's), in a screenshot of the name.
    const auto chosen = [&](const char* tool, const std::string& name) {
        const auto item = session.waitForView(std::string("editor/tool/") + tool);
        if (!item) return false;
        const std::filesystem::path file = shot(name);
        const double y = double((*item)[1] + (*item)[3] / 2);
        const auto bar = screenPixel(file, {double((*item)[0] + 1), y}), inside = screenPixel(file, {double((*item)[0] + 6), y});
        return bar && inside && !nearColour(inside, *bar, 12);
    };
    // E to the eraser, then B, the brush's key of before: the eraser stays; then N, the brush.
    for (const char* key : {"e", "b"}) {
        ASSERT_TRUE(session.pressKeys(key));
        ASSERT_TRUE(session.waitForSettledMap());
    }
    EXPECT_TRUE(chosen("eraser", "rebound-2-eraser-stays")) << "B chose nothing";
    EXPECT_FALSE(chosen("brush", "rebound-2-brush-not"));
    ASSERT_TRUE(session.pressKeys("n"));
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_TRUE(chosen("brush", "rebound-3-brush")) << "N chose the brush";
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

}  // namespace
}  // namespace pemlark::apptest
