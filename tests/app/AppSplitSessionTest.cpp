// Drawings split on the timeline of the flickmoth executable as a user splits them: a sound
// imported from files and split with the audio Split, exported as an MP4 before and after; a
// layer of four drawings made a symbol from its row and split from its drawing's actions, seen
// again after a relaunch; a movie handed over, split the same way or duplicated on its first
// frame, and exported as an image sequence. The second part goes on where the first was, in the
// saved project and in the files.
#include "tests/app/AppSessionSupport.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/testkit/SquareShape.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace pemlark::apptest {
namespace {

constexpr int SPLIT_SOUND_RATE = 48000;
constexpr int SPLIT_SAMPLES_PER_FRAME = SPLIT_SOUND_RATE / 24;
// The sound's loudness changes every six frames: loud 1-6, quiet 7-12, loud 13-18 and so on.
constexpr int SPLIT_FRAMES_PER_BLOCK = 6;
constexpr double SPLIT_TWO_PI = 6.283185307179586;

// Three seconds of a 440 Hz tone, mono, 16 bits at 48 kHz, loud in the even six-frame blocks.
void writeSplitWave(const std::filesystem::path& file) {
    const int frames = 3 * SPLIT_SOUND_RATE;
    std::vector<int16_t> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const bool loud = (i / (SPLIT_SAMPLES_PER_FRAME * SPLIT_FRAMES_PER_BLOCK)) % 2 == 0;
        samples[size_t(i)] = int16_t(std::lround((loud ? 16000.0 : 1600.0) * std::sin(SPLIT_TWO_PI * 440.0 * i / SPLIT_SOUND_RATE)));
    }
    const auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    const auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    const uint32_t bytes = uint32_t(samples.size() * 2);
    std::ofstream out(file, std::ios::binary);
    out << "RIFF" << le32(36 + bytes) << "WAVEfmt " << le32(16) << le16(1) << le16(1) << le32(SPLIT_SOUND_RATE)
        << le32(SPLIT_SOUND_RATE * 2) << le16(2) << le16(16) << "data" << le32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(bytes));
}

// The sound of a movie's first audio stream as mono 16-bit samples at 48 kHz; empty when it
// does not decode.
std::vector<int16_t> decodedSound(const std::filesystem::path& movie) {
    const std::filesystem::path raw = movie.string() + ".raw";
    if (test::runShell("ffmpeg -v error -y -i " + test::shellQuoted(movie.string()) +
                       " -map 0:a:0 -ac 1 -ar 48000 -f s16le " + test::shellQuoted(raw.string())) != 0)
        return {};
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The root mean square of the middle half of each six-frame block of the sound.
std::vector<double> blockLevels(const std::vector<int16_t>& sound) {
    const size_t block = size_t(SPLIT_SAMPLES_PER_FRAME * SPLIT_FRAMES_PER_BLOCK);
    std::vector<double> levels;
    for (size_t start = 0; start + block <= sound.size(); start += block) {
        double sum = 0;
        for (size_t i = start + block / 4; i < start + 3 * block / 4; ++i) sum += double(sound[i]) * double(sound[i]);
        levels.push_back(std::sqrt(sum / double(block / 2)));
    }
    return levels;
}

// The number a picture of the movie below shows: eight columns, the bits of the frame's index
// from the left, white for a one.
int64_t movieFrameShown(const image::Image& picture) {
    int64_t n = 0;
    const auto* px = reinterpret_cast<const unsigned char*>(picture.pixels.data());
    const int64_t y = picture.height / 2;
    for (int64_t bit = 0; bit < 8; ++bit) {
        const int64_t x = (2 * bit + 1) * picture.width / 16;
        const unsigned char* p = px + size_t(y * picture.width + x) * 4;
        if ((int(p[0]) + int(p[1]) + int(p[2])) / 3 > 128) n |= int64_t(1) << bit;
    }
    return n;
}

class AppSplitSession : public AppStrokeSession {
protected:
    // A zenity in front of the real one that picks the file named in "open" and saves to the one
    // named in "save-to", both in the folder.
    void putChooserStandIn() {
        const auto zenity = files.write("bin/zenity", "#!/bin/sh\ncase \" $* \" in\n  *\" --save \"*) cat " +
                                                          test::shellQuoted((files.path() / "save-to").string()) +
                                                          " ;;\n  *) cat " +
                                                          test::shellQuoted((files.path() / "open").string()) + " ;;\nesac\n");
        ::chmod(zenity.c_str(), 0755);
        const char* path = std::getenv("PATH");
        searched = (files.path() / "bin").string() + ":" + (path ? path : "");
    }
    void chooserAnswers(const std::string& name, const std::filesystem::path& file) {
        std::ofstream(files.path() / name, std::ios::trunc) << file.string() << "\n";
    }
    std::unique_ptr<AppProcess> startWithTheStandIn() {
        return start({{"PATH", searched.c_str()}, {"DBUS_SESSION_BUS_ADDRESS", nullptr}});
    }
    // The program started with the stand-in on the project made before, its timeline's rows
    // open; none when it does not get there.
    std::unique_ptr<AppProcess> openWithTheStandIn(const GUID& project) {
        engine.reset();
        auto app = startWithTheStandIn();
        if (!app || !openFromStartScreen(session, "library/item/" + project.text()) || !openTimelineRows(session))
            return nullptr;
        return app;
    }
    // The top row shows the drawing split in two, and the map has settled.
    bool showsTwoParts() {
        return session.waitUntil([&] { return topRowCells().size() == 2; }) && session.waitForSettledMap();
    }

    // The drawing cells of the timeline's top row (the newest layer's), left to right.
    [[nodiscard]] std::vector<Frame> topRowCells() const {
        std::vector<Frame> cells;
        for (const auto& [id, frame] : topRowCellsById()) cells.push_back(frame);
        return cells;
    }
    // Opens the actions of the top row's drawing under the current frame: a click in the column
    // the current frame's indicator marks (a first one selects the drawing when its layer is not
    // the selected one).
    bool openActionsAtCurrentFrame() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto indicator = session.waitForView("timeline.selectedFrameIndicator");
            if (!indicator || !session.waitForSettledMap()) return false;
            const double x = double((*indicator)[0]) + double((*indicator)[2]) / 2;
            for (const Frame& cell : topRowCells())
                if (x >= double(cell[0]) && x < double(cell[0] + cell[2])) {
                    if (!session.click({x, double(cell[1] + cell[3] / 2)})) return false;
                    break;
                }
            if (session.waitForView("timeline/frameActions", std::chrono::seconds(5))) return session.waitForSettledMap();
        }
        return false;
    }
    // Exports the open project as an MP4 into the file through the stand-in's save chooser, and
    // leaves the export screen.
    bool exportMovie(const std::filesystem::path& file) {
        chooserAnswers("save-to", file);
        return openExportScreen(session) && click("picker.MP4") && session.waitForSettledMap() && click("export/export") &&
               savedThroughTheStandIn(file) && click("export/cancel") && session.waitForViewToGo("export/cancel");
    }
    // The export's file saved where the stand-in answered, and the notice that says so gone again.
    bool savedThroughTheStandIn(const std::filesystem::path& file) {
        return session.waitUntil([&] { return std::filesystem::exists(file); }) && session.waitForViewToGo("progress.") &&
               session.waitForView("ui/alert/card").has_value() && session.waitForViewToGo("ui/alert/card");
    }
    // A movie of the seconds at 30 fps, 64 × 48, each frame showing its index in eight columns
    // of bits (movieFrameShown reads it).
    bool writeNumberedMovie(const std::filesystem::path& movie, int seconds) {
        return test::runShell("ffmpeg -v error -y -f lavfi -i \"nullsrc=s=64x48:r=30:d=" + std::to_string(seconds) +
                              ",format=gray,geq=lum='if(bitand(N\\,pow(2\\,trunc(X/8)))\\,255\\,0)'\" -c:v libx264 "
                              "-pix_fmt yuv420p -crf 4 " + test::shellQuoted(movie.string())) == 0;
    }
    // The movie handed to the running program by a second launch, imported and its word gone.
    bool handOver(AppProcess& app, const std::filesystem::path& movie) {
        AppProcess second({movie.string()}, environment());
        return second.wait() == 0 && app.waitForOutput("Imported " + movie.string()) &&
               session.waitForViewToGo("progress.") && session.waitForViewToGo("ui/alert/card");
    }
    // Exports the open project as a PNG sequence into the archive through the stand-in's save
    // chooser, and leaves the export screen.
    bool exportPictures(const std::filesystem::path& archive) {
        chooserAnswers("save-to", archive);
        return openExportScreen(session) &&
               click("tabbedViewController.tab." + localized("export.tab.image_sequence")) && click("picker.PNG") &&
               click("export/export") && savedThroughTheStandIn(archive) && click("export/cancel");
    }
    // The movie frame each exported picture of the frames shows, by frame.
    static std::map<size_t, int64_t> movieFramesIn(const std::map<std::string, std::filesystem::path>& pictures,
                                                   std::initializer_list<size_t> frames) {
        std::map<size_t, int64_t> shown;
        for (const size_t f : frames) {
            if (f < 1 || f > pictures.size()) continue;
            if (const auto picture = readPicture(std::next(pictures.begin(), std::ptrdiff_t(f - 1))->second))
                shown[f] = movieFrameShown(*picture);
        }
        return shown;
    }

    // The scene of the project as a new engine reads it after the program quit.
    std::shared_ptr<AnimationClip> savedScene(const GUID& project) {
        readLibraryAgain();
        const auto stored = library().getProject(project);
        if (!stored) return nullptr;
        library().openProject(stored, services());
        return clips().get(AnimationClipHandle{scenes.at(project)}, project, nullptr);
    }
    // The content layers of the layer's drawings, in the drawings' order, with their frames.
    template <class L>
    static std::vector<std::tuple<int64_t, int64_t, std::shared_ptr<L>>> partsOf(const AnimationClip& clip,
                                                                                 const StandardAnimationLayer& layer) {
        std::vector<std::tuple<int64_t, int64_t, std::shared_ptr<L>>> parts;
        for (const GUID& id : layer.drawings)
            if (const auto d = clip.getDrawing(id); d && d->layers.size() == 1)
                parts.emplace_back(d->start, d->end, layerAs<L>(clip.layers[d->layers[0]]));
        return parts;
    }
    // The parts of the scene's timeline layer whose first drawing holds a symbol.
    static std::vector<std::tuple<int64_t, int64_t, std::shared_ptr<SymbolLayer>>> symbolParts(
        const AnimationClip& scene) {
        for (const GUID& id : scene.data.animationLayerOrder)
            if (const auto host = layerAs<StandardAnimationLayer>(scene.layers[id])) {
                auto parts = partsOf<SymbolLayer>(scene, *host);
                if (!parts.empty() && std::get<2>(parts[0])) return parts;
            }
        return {};
    }

    // The stroke a screenshot of the page shows: 1 to 4 from the left by where its ink lies, 0
    // without ink.
    static int strokeIn(const Shot& shot, const Frame& paper) {
        const Drawing drawn = drawingIn(shot, paper);
        if (drawn.inked == 0) return 0;
        double sum = 0;
        for (size_t i = 0; i < drawn.ink.size(); ++i)
            if (drawn.ink[i]) sum += double(long(i) % paper[2]);
        return int(sum / double(drawn.inked) / double(paper[2]) * 4) + 1;
    }
    // The strokes the page shows at frames 1 to 4, reached by the keys: each frame's screenshots
    // until the one expected shows (the frame's render may still be on its way), the last
    // one's otherwise.
    std::vector<int> strokesShown(const std::string& name, const std::vector<int>& expected) {
        std::vector<int> shown;
        const auto paper = settledPaper();
        if (!paper) return shown;
        for (int64_t f = 1; f <= 4; ++f) {
            if (!goToFrame(f)) return shown;
            int stroke = -1;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            do {
                const auto picture = readShot(shot(name + "-frame-" + std::to_string(f)));
                if (!picture) return shown;
                stroke = strokeIn(*picture, *paper);
            } while (stroke != expected[size_t(f - 1)] && std::chrono::steady_clock::now() < deadline);
            shown.push_back(stroke);
        }
        return shown;
    }

    pemlark::testing::TempDirectory files;
    std::string searched;
};

// A sound loud in frames 1-6 and quiet in 7-12 split at frame 7: its second part starts six frames
// into the sound, stored so; the MP4s exported before and after the split hold the same sound,
// quiet where the file is quiet.
TEST_F(AppSplitSession, ASoundSplitOnTheTimelineGoesOnWhereItsFirstPartStopped) {
    if (test::runShell("command -v ffmpeg >/dev/null") != 0) PEMLARK_MISSING() << "ffmpeg is needed (scripts/install-deps)";
    const std::filesystem::path wave = files.path() / "blocks.wav";
    writeSplitWave(wave);
    const std::filesystem::path whole = files.path() / "whole.mp4", split = files.path() / "split.mp4";
    putChooserStandIn();
    chooserAnswers("open", wave);
    const GUID project = makeProject("Split sound", {64, 48});
    const auto app = openWithTheStandIn(project);
    ASSERT_TRUE(app);
    const size_t rows = layerRowsShown(session);

    // + > Audio > Import from Files.
    ASSERT_TRUE(openTimelineAddMenu(session));
    ASSERT_TRUE(session.clickView("actions.layer.semantic_name.audio"));
    ASSERT_TRUE(session.waitForView("ui/alert/button/1")) << "record, from files, from the library";
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.clickView("ui/alert/button/1"));
    ASSERT_TRUE(session.waitUntil([&] { return layerRowsShown(session) > rows; })) << "the sound's layer shows";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("split-sound-1-imported");
    ASSERT_TRUE(exportMovie(whole)) << "the MP4 of the whole sound";

    // The imported sound's drawing is selected: the audio Split splits it at the current frame.
    ASSERT_TRUE(goToFrame(7));
    ASSERT_TRUE(click("timeline.splitAudio"));
    ASSERT_TRUE(showsTwoParts()) << "two parts";
    screenshot("split-sound-2-split");
    ASSERT_TRUE(exportMovie(split)) << "the MP4 of the split sound";
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, *app));

    const auto scene = savedScene(project);
    ASSERT_TRUE(scene);
    std::shared_ptr<StandardAnimationLayer> track;
    for (const auto& [id, layer] : scene->layers)
        if (const auto standard = layerAs<StandardAnimationLayer>(layer); standard && standard->isAudioLayer) track = standard;
    ASSERT_TRUE(track) << "the sound's layer";
    const auto parts = partsOf<AudioClipLayer>(*scene, *track);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(std::get<0>(parts[0]), 1);
    EXPECT_EQ(std::get<1>(parts[0]), 6);
    EXPECT_EQ(std::get<0>(parts[1]), 7);
    ASSERT_TRUE(std::get<2>(parts[0]) && std::get<2>(parts[1]));
    EXPECT_EQ(std::get<2>(parts[0])->startOffset, 0);
    EXPECT_EQ(std::get<2>(parts[1])->startOffset, 6) << "the second part starts six frames into the sound";
    const json::Value record = std::get<2>(parts[1])->toJson();
    const json::Value* offset = record.find("sO");
    EXPECT_TRUE(offset && offset->toInt().valueOr(0) == 6) << "stored as \"sO\": " << record.dump();

    const std::vector<int16_t> before = decodedSound(whole), after = decodedSound(split);
    ASSERT_GE(after.size(), size_t(SPLIT_SOUND_RATE * 2)) << "the export holds the sound";
    ASSERT_EQ(after.size(), before.size());
    int largest = 0;
    for (size_t i = 0; i < after.size(); ++i) largest = std::max(largest, std::abs(int(after[i]) - int(before[i])));
    EXPECT_LE(largest, 16) << "the split sound is the whole sound";
    const std::vector<double> levels = blockLevels(after);
    ASSERT_GE(levels.size(), 4u);
    for (size_t b = 0; b < levels.size(); ++b) {
        SCOPED_TRACE("frames " + std::to_string(b * 6 + 1) + "-" + std::to_string(b * 6 + 6));
        if (b % 2 == 0) EXPECT_GT(levels[b], 8000.0) << "loud as the file";
        else EXPECT_LT(levels[b], 2000.0) << "quiet as the file";
    }
}

// Four drawings, a stroke each further right, made a symbol from the layer's row and split at
// frame 3 from the drawing's actions: frames 1 to 4 show strokes 1 to 4 before and after, and
// after a relaunch; the saved halves show one clip, the second from its clip frame 3.
TEST_F(AppSplitSession, ASymbolSplitFromItsDrawingShowsTheFramesItShowedAlsoAfterARelaunch) {
    const GUID project = makeProject("Split symbol", {64, 48});
    {
        const auto stored = library().getProject(project);
        ASSERT_TRUE(stored);
        const auto scene = clips().get(AnimationClipHandle{scenes.at(project)}, project, nullptr);
        ASSERT_TRUE(scene);
        const auto layer = addTimelineLayer(*scene, GUID("strokes"), "strokes");
        for (int k = 1; k <= 4; ++k) {
            auto drawing = std::make_shared<AnimationDrawing>(GUID("strokes." + std::to_string(k)), layer->id(), k, k);
            auto stroke = std::make_shared<VectorLayer>(GUID("stroke " + std::to_string(k)));
            stroke->shapes = {test::squareShape(Rect({4.0f + 15.0f * float(k - 1), 19}, {10, 10}), Fill::color({0, 0, 0, 1}))};
            drawing->add(*stroke);
            addDrawingTo(*scene, *layer, drawing, {stroke});
        }
        stored->mutableEditState().selectedClip = scene->id();
        stored->mutableEditState().selectedAnimationLayer = layer->id();
        ASSERT_TRUE(clips().saveAllChanges(project));
        ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*stored, services()));
    }
    engine.reset();
    auto app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    ASSERT_TRUE(openTimelineRows(session));
    const std::vector<int> strokes{1, 2, 3, 4};
    EXPECT_EQ(strokesShown("split-symbol-1-drawings", strokes), strokes);

    // The selected layer's row clicked again opens its actions: Create Symbol.
    ASSERT_TRUE(openSelectedTimelineLayerActions(session, GUID("strokes"))) << "the row's actions";
    ASSERT_TRUE(click("actions.layer.action.create_symbol"));
    ASSERT_TRUE(session.waitUntil([&] { return topRowCells().size() == 1; })) << "one drawing over 1-4";
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_EQ(strokesShown("split-symbol-2-symbol", strokes), strokes);

    ASSERT_TRUE(goToFrame(3));
    ASSERT_TRUE(openActionsAtCurrentFrame()) << "the drawing's actions at frame 3";
    screenshot("split-symbol-3-actions");
    ASSERT_TRUE(click("actions.editor.split_drawing"));
    ASSERT_TRUE(showsTwoParts()) << "two parts";
    EXPECT_EQ(strokesShown("split-symbol-4-split", strokes), strokes);
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, *app));

    app = start();
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    ASSERT_TRUE(openTimelineRows(session));
    EXPECT_EQ(strokesShown("split-symbol-5-relaunched", strokes), strokes);
    EXPECT_EQ(leave(*app, Door::keys), 0) << app->standardError();

    const auto scene = savedScene(project);
    ASSERT_TRUE(scene);
    const auto halves = symbolParts(*scene);
    ASSERT_EQ(halves.size(), 2u) << "the symbol's two parts";
    const auto& [firstStart, firstEnd, first] = halves[0];
    const auto& [secondStart, secondEnd, second] = halves[1];
    ASSERT_TRUE(first && second);
    EXPECT_EQ(std::make_pair(firstStart, firstEnd), std::make_pair(int64_t(1), int64_t(2)));
    EXPECT_EQ(std::make_pair(secondStart, secondEnd), std::make_pair(int64_t(3), int64_t(4)));
    EXPECT_EQ(first->clip, second->clip) << "one clip";
    EXPECT_FALSE(first->toJson().contains("t")) << "the first part from clip frame 1";
    const json::Value record = second->toJson();
    ASSERT_TRUE(record.contains("t")) << record.dump();
    EXPECT_EQ(record.find("t")->toInt().valueOr(0), 3) << "the second part from clip frame 3";
}

// A 30 fps movie handed over into a 24 fps scene, split at frame 10 from its drawing's actions and
// exported as an image sequence: frame 10 shows the movie's frame 11 and frame 72 its frame 88,
// as the whole drawing showed them.
TEST_F(AppSplitSession, AMovieSplitOnItsDrawingExportsTheMovieFramesTheWholeDrawingShowed) {
    if (test::runShell("command -v ffmpeg >/dev/null && command -v unzip >/dev/null") != 0)
        PEMLARK_MISSING() << "ffmpeg and unzip are needed (scripts/install-deps)";
    const std::filesystem::path movie = files.path() / "numbered.mp4";
    ASSERT_TRUE(writeNumberedMovie(movie, 4));
    const std::filesystem::path archive = files.path() / "frames.zip";
    putChooserStandIn();
    const GUID project = makeProject("Split movie", {64, 48});
    const auto app = openWithTheStandIn(project);
    ASSERT_TRUE(app);
    ASSERT_TRUE(handOver(*app, movie)) << app->standardOutput();

    ASSERT_TRUE(goToFrame(10));
    ASSERT_TRUE(openActionsAtCurrentFrame()) << "the movie's drawing's actions at frame 10";
    ASSERT_TRUE(click("actions.editor.split_drawing"));
    ASSERT_TRUE(showsTwoParts()) << "two parts";
    screenshot("split-movie-1-split");
    ASSERT_TRUE(exportPictures(archive)) << "the archive is saved";
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, *app));

    const auto pictures = unzippedPictures(archive, files.path() / "frames");
    ASSERT_GE(pictures.size(), 72u) << "a picture a frame";
    EXPECT_EQ(movieFramesIn(pictures, {1, 9, 10, 72}),
              (std::map<size_t, int64_t>{{1, 0}, {9, 10}, {10, 11}, {72, 88}}))
        << "the movie's frames";

    const auto scene = savedScene(project);
    ASSERT_TRUE(scene);
    const auto halves = symbolParts(*scene);
    ASSERT_EQ(halves.size(), 2u) << "the movie's two parts";
    EXPECT_EQ(std::get<1>(halves[0]), 9);
    EXPECT_EQ(std::get<0>(halves[1]), 10);
    ASSERT_TRUE(std::get<2>(halves[1]));
    EXPECT_EQ(std::get<2>(halves[1])->time, 12) << "the movie's clip frame shown at frame 10";
}

// A two-second 30 fps movie handed over into a 24 fps scene (a symbol over frames 1-48), the
// play cursor on frame 1 and the timeline's Duplicate pressed: the drawing splits into frame 1
// and frames 2-48, and frames 5, 9 and 13 of the exported pictures show the movie's frames 5, 10
// and 15 as before; the saved second part starts on clip frame 2 with the lead-in of one frame
// that keeps its quarter frame.
TEST_F(AppSplitSession, AMovieDuplicatedOnItsFirstFrameExportsTheMovieFramesItShowedBefore) {
    if (test::runShell("command -v ffmpeg >/dev/null && command -v unzip >/dev/null") != 0)
        PEMLARK_MISSING() << "ffmpeg and unzip are needed (scripts/install-deps)";
    const std::filesystem::path movie = files.path() / "numbered.mp4";
    ASSERT_TRUE(writeNumberedMovie(movie, 2));
    const std::filesystem::path before = files.path() / "before.zip", after = files.path() / "after.zip";
    putChooserStandIn();
    const GUID project = makeProject("Duplicated movie", {64, 48});
    const auto app = openWithTheStandIn(project);
    ASSERT_TRUE(app);
    ASSERT_TRUE(handOver(*app, movie)) << app->standardOutput();
    ASSERT_TRUE(session.waitUntil([&] { return topRowCells().size() == 1; })) << "the movie's drawing";
    ASSERT_TRUE(exportPictures(before)) << "the pictures of the whole drawing";

    ASSERT_TRUE(goToFrame(1));
    ASSERT_TRUE(click("timeline.duplicateDrawing"));
    ASSERT_TRUE(showsTwoParts()) << "two parts";
    screenshot("duplicated-movie-1-split");
    ASSERT_TRUE(exportPictures(after)) << "the pictures of the two parts";
    ASSERT_NO_FATAL_FAILURE(saveAndQuitByKeys(session, *app));

    const std::map<size_t, int64_t> expected{{1, 0}, {2, 1}, {5, 5}, {9, 10}, {13, 15}, {48, 58}};
    const auto whole = unzippedPictures(before, files.path() / "before");
    const auto parts = unzippedPictures(after, files.path() / "after");
    ASSERT_GE(whole.size(), 48u) << "a picture a frame";
    ASSERT_EQ(parts.size(), whole.size());
    EXPECT_EQ(movieFramesIn(whole, {1, 2, 5, 9, 13, 48}), expected) << "before the split";
    EXPECT_EQ(movieFramesIn(parts, {1, 2, 5, 9, 13, 48}), expected) << "after the split";

    const auto scene = savedScene(project);
    ASSERT_TRUE(scene);
    const auto halves = symbolParts(*scene);
    ASSERT_EQ(halves.size(), 2u) << "the movie's two parts";
    EXPECT_EQ(std::make_pair(std::get<0>(halves[0]), std::get<1>(halves[0])), std::make_pair(int64_t(1), int64_t(1)));
    EXPECT_EQ(std::make_pair(std::get<0>(halves[1]), std::get<1>(halves[1])), std::make_pair(int64_t(2), int64_t(48)));
    ASSERT_TRUE(std::get<2>(halves[1]));
    const json::Value record = std::get<2>(halves[1])->toJson();
    EXPECT_EQ(record.find("t") ? record.find("t")->toInt().valueOr(0) : 0, 2) << record.dump();
    EXPECT_EQ(record.find("tLI") ? record.find("tLI")->toInt().valueOr(0) : 0, 1) << record.dump();
}

}  // namespace
}  // namespace pemlark::apptest
