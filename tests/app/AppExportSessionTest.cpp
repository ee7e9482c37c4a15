// Exports from the flickmoth executable through the desktop's save chooser: a project picked by
// Ctrl+click, the demo as a MOV with transparency, a project exported from its editor as a package
// and handed back with its card's picture, an MP4 of a project a movie handed over lengthened under
// the open export screen, an image sequence rendered while the Edit menu's Undo and Redo are
// chosen, a layered document handed over larger than its project, exported with its effects
// ignored, and one opened from the command line exported with its hidden layer's pixels.
#include "tests/app/AppSessionSupport.hpp"
#include "tests/app/AppStrokeSessionSupport.hpp"

#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/testkit/NodeScript.hpp"

#include <cstring>
#include <functional>

namespace pemlark::apptest {
namespace {

// A layered document saved by an export and what our reader finds in it.
struct SavedDocument {
    std::vector<uint8_t> bytes;  // what the read records point into
    std::optional<psd::PSDInfo> info;
};
std::unique_ptr<SavedDocument> readSavedDocument(const std::filesystem::path& path) {
    auto saved = std::make_unique<SavedDocument>();
    std::ifstream in(path, std::ios::binary);
    saved->bytes.assign(std::istreambuf_iterator<char>(in), {});
    Progress progress;
    psd::ResultOrError<psd::PSDInfo> read = psd::readPSDInfo(saved->bytes.data(), int64_t(saved->bytes.size()),
                                                             path.filename().string(), PSDImportOptions{}, progress);
    if (read) saved->info = std::move(read.value());
    return saved;
}

// Why the layered-document sessions cannot run (the save chooser, or the pinned writer under
// node); empty when they can.
std::string missingForLayeredDocuments() {
    if (test::runShell("command -v zenity >/dev/null") != 0) return "zenity is needed (scripts/install-deps)";
    return test::missingNodePackage(test::testToolFolder("psd"), "ag-psd");
}

// A path of the name in a folder outside the library (made when missing) where no file lies: a
// file left there would make the chooser ask to replace it.
std::filesystem::path freshOutsidePath(const std::string& name) {
    const std::filesystem::path outside = test::engineTestRoot() / "outside";
    std::filesystem::create_directories(outside);
    std::filesystem::remove(outside / name);
    return outside / name;
}

// The document of the pinned writer's model (JSON) written to the path by its script.
void writeLayeredDocument(const std::filesystem::path& path, const std::string& model) {
    const auto spec = json::parse(R"({"jobs": [{"out": ")" + path.string() + R"(", "psb": false, "compress": false, "psd": )" +
                                  model + "}]}");
    ASSERT_TRUE(spec.ok()) << model;
    const test::NodeRun written = test::runNodeScript(test::testToolFolder("psd") / "write.js", *spec);
    ASSERT_TRUE(written.output && std::filesystem::exists(path)) << written.log.substr(0, 2000);
}

// Presses the open export screen's Export, types the path into the save chooser that offers the
// file (offered() called once it shows) and waits for the run to end; true when the file was
// saved there.
bool saveTheExportAs(const WindowSession& session, const std::string& display, AppProcess& app,
                     const std::filesystem::path& chosen, const std::function<void()>& offered = {}) {
    const auto exportButton = session.waitForView("export/export");
    if (!exportButton || !session.clickCentre(*exportButton)) return false;
    const auto chooser = ChooserDialog::await(display, app.pid());
    if (!chooser) return false;
    if (offered) offered();
    return chooser->typeIn(chosen) && session.waitForViewToGo("progress.") && std::filesystem::exists(chosen);
}

// The open export screen's document saved through the chooser at the path, the program ended, and
// the saved document read back; none read when it was not saved.
std::unique_ptr<SavedDocument> saveEndAndRead(const WindowSession& session, const std::string& display, AppProcess& app,
                                              const std::filesystem::path& chosen) {
    const bool saved = saveTheExportAs(session, display, app, chosen);
    EXPECT_TRUE(saved) << "the document is offered through the save chooser and saved there";
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
    return saved ? readSavedDocument(chosen) : std::make_unique<SavedDocument>();
}

// Ctrl+clicks the tile into selection mode: true once the export button shows. Nothing may be
// over the library when the click goes (a sheet sliding away). A click the program did not take
// (at rest after it, the library shows no selection and nothing over it) is made again, twice at
// most, and the log says so; another screen shown is no lost click.
bool ctrlClickIntoSelection(const WindowSession& session, const std::string& tile) {
    for (int click = 0; click < 3; ++click) {
        if (!session.waitForViewToGo("ui/presentation") || !session.waitForSettledMap()) return false;
        const auto frame = session.waitForView(tile);
        if (!frame || !session.clickCentre(*frame, "ctrl")) return false;
        if (session.waitForView("library/toolbar/export", std::chrono::seconds(5))) return true;
        if (!session.waitForProgramAtRest()) return false;
        const WindowSession::Frames shown = session.views();
        if (shown.contains("library/toolbar/export")) return true;
        if (!shown.contains(tile) || shown.contains("ui/presentation")) return false;
        std::cerr << "the Ctrl+click on " << tile << " was not taken: clicking again\n";
    }
    return false;
}

// A project chosen by Ctrl+click is exported through the desktop's save chooser (zenity's, typed
// into by xdotool): the file lands where the user typed, and unzip and python3 read it whole; a
// name or a folder typed over the preselected name lands where it was meant.
TEST_F(AppProcessOnDisplay, AProjectPickedByCtrlClickIsExportedThroughTheSaveChooser) {
    if (test::runShell("command -v zenity >/dev/null") != 0) PEMLARK_MISSING() << "zenity is needed (scripts/install-deps)";
    engine.reset();
    const std::string demo = "library/item/" + ProjectPaths::demoProjectId.text();
    const std::filesystem::path outside = test::engineTestRoot() / "chosen";
    std::filesystem::create_directories(outside);
    const std::filesystem::path chosen = outside / "Sent.fmproj";
    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    // No session bus: the desktop's chooser is zenity's.
    std::map<std::string, const char*> env = environment();
    env["DBUS_SESSION_BUS_ADDRESS"] = nullptr;
    AppProcess app({}, env);
    ASSERT_TRUE(app.waitForOutput("resource budget: "));
    ASSERT_TRUE(session.waitForView(demo));
    ASSERT_TRUE(ctrlClickIntoSelection(session, demo)) << "Ctrl+click entered selection mode";
    ASSERT_TRUE(session.waitForSettledMap());
    const auto exportButton = session.waitForView("library/toolbar/export");
    ASSERT_TRUE(exportButton);
    screenshot("library-export-1-ctrl-click-selected");
    ASSERT_TRUE(session.clickCentre(*exportButton));
    // The chooser shows; its name field takes a whole path.
    const auto chooser = ChooserDialog::await(display.name(), app.pid());
    ASSERT_TRUE(chooser) << "the save chooser opened";
    screenshot("library-export-2-save-chooser");
    ASSERT_TRUE(chooser->typeIn(chosen));
    const auto deadline = std::chrono::steady_clock::now() + PROCESS_LIMIT;
    while (!std::filesystem::exists(chosen) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(std::filesystem::exists(chosen)) << "the package was saved where the user typed";
    screenshot("library-export-3-saved");
    EXPECT_EQ(test::runShell("unzip -tq " + test::shellQuoted(chosen.string())), 0);
    std::string listed;
    EXPECT_EQ(test::runShell("/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                             "assert z.testzip() is None; print(\"\\n\".join(z.namelist()))' " +
                                 test::shellQuoted(chosen.string()),
                             &listed),
              0);
    EXPECT_NE(listed.find(ProjectPaths::demoProjectId.text() + "/"), std::string::npos) << listed;

    // Typed over the part of "Demo.fmproj" the chooser preselects (it starts where the last export
    // went): a name typed with its extension keeps it once, and a folder typed there gets the
    // suggested name inside it.
    const std::filesystem::path into = outside / "into";
    std::filesystem::create_directories(into);
    struct Typed {
        std::string keys;
        std::filesystem::path written;
    };
    // A name no file there begins with: the name field's completion list would take the keys.
    for (const Typed& t : {Typed{"Posted.fmproj", outside / "Posted.fmproj"},
                           Typed{(into / "").string(), into / "Demo.fmproj"}}) {
        SCOPED_TRACE(t.keys);
        // The last export left selection mode once its copy was saved.
        ASSERT_TRUE(session.waitForViewToGo("library/toolbar/export"));
        ASSERT_TRUE(ctrlClickIntoSelection(session, demo));
        ASSERT_TRUE(session.waitForSettledMap());
        const auto button = session.waitForView("library/toolbar/export");
        ASSERT_TRUE(button);
        ASSERT_TRUE(session.clickCentre(*button));
        const auto typedInto = ChooserDialog::await(display.name(), app.pid());
        ASSERT_TRUE(typedInto);
        screenshot("library-export-4-chooser-" + t.written.filename().string());
        // Sent once: typed again, the keys would no longer replace the preselected part.
        ASSERT_TRUE(typedInto->answer({"type --delay 20 " + test::shellQuoted(t.keys), "key Return"}, 1));
        const auto until = std::chrono::steady_clock::now() + PROCESS_LIMIT;
        while (!std::filesystem::exists(t.written) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(std::filesystem::exists(t.written)) << "saved under the name meant";
        EXPECT_EQ(test::runShell("unzip -tq " + test::shellQuoted(t.written.string()) + " >/dev/null"), 0);
    }
    screenshot("library-export-5-typed-over-the-name");
    EXPECT_FALSE(std::filesystem::exists(outside / "Posted.fmproj.fmproj"));
    EXPECT_FALSE(std::filesystem::exists(into / ".fmproj"));
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// The demo exported from the File menu's Export: a MOV with transparency at 12 frames a second,
// saved through the save chooser, reads back in ffprobe as ProRes 4444 with alpha (or HEVC with
// alpha where that is what the machine writes) at 12 fps; a long export cancelled leaves no file
// and no alert; a cancelled save asks, and discarding empties the export folder; an H.264 movie
// of an odd width is saved one pixel wider.
TEST_F(AppProcessOnDisplay, TheDemoIsExportedAsAMovWithTransparencyThroughTheSaveChooserAndAnOddSizedMP4Too) {
    if (test::runShell("command -v zenity >/dev/null && command -v ffprobe >/dev/null") != 0)
        PEMLARK_MISSING() << "zenity and ffprobe are needed (scripts/install-deps)";
    engine.reset();
    const GUID demo = ProjectPaths::demoProjectId;
    const std::filesystem::path outside = test::engineTestRoot() / "chosen";
    std::filesystem::create_directories(outside);
    const std::filesystem::path chosen = outside / "Walk.mov";
    const std::unique_ptr<AppProcess> launched = launchInto(demo, NO_PORTAL);
    ASSERT_TRUE(launched) << "the program opened the project";
    AppProcess& app = *launched;
    ASSERT_TRUE(openExportScreen(session)) << "the export screen opened";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("export-session-1-opened");

    // Video tab: MOV, transparency on, 12 fps typed into the rate's field.
    const auto mov = session.waitForView("picker.MOV");
    ASSERT_TRUE(mov) << "the file-type list shows at this width";
    ASSERT_TRUE(session.clickCentre(*mov));
    ASSERT_TRUE(session.waitForSettledMap());
    const auto alpha = session.waitForView("inspector.include_alpha");
    ASSERT_TRUE(alpha);
    ASSERT_TRUE(session.run("xdotool mousemove --window \"$w\" " + std::to_string((*alpha)[0] + (*alpha)[2] - 40) +
                                                " " + std::to_string((*alpha)[1] + (*alpha)[3] / 2) + " click 1"));
    const auto fps = session.waitForView("inspector.fps");
    ASSERT_TRUE(fps);
    ASSERT_TRUE(typeAt(session, {double((*fps)[0] + (*fps)[2] - 24), double((*fps)[1] + 16)}, "12"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("export-session-2-mov-alpha-12fps");

    const auto exportButton = session.waitForView("export/export");
    ASSERT_TRUE(exportButton);
    ASSERT_TRUE(session.clickCentre(*exportButton));
    ASSERT_TRUE(session.waitForView("progress.title")) << "the progress screen shows";
    const auto chooser = ChooserDialog::await(display.name(), app.pid());
    ASSERT_TRUE(chooser) << "the file is offered through the save chooser";
    screenshot("export-session-3-save-chooser");
    ASSERT_TRUE(chooser->typeIn(chosen));
    ASSERT_TRUE(session.waitForViewToGo("progress.")) << "the run ended once the copy was saved";
    ASSERT_TRUE(std::filesystem::exists(chosen));
    EXPECT_FALSE(std::filesystem::exists(app.exportsFolder())) << "the export folder went with the run";
    std::string probed;
    ASSERT_EQ(test::runShell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,profile,pix_fmt,r_frame_rate "
                             "-of default=noprint_wrappers=1 " + test::shellQuoted(chosen.string()),
                             &probed),
              0)
        << probed;
    EXPECT_NE(probed.find("r_frame_rate=12/1"), std::string::npos) << probed;
    const bool prores = probed.find("codec_name=prores") != std::string::npos;
    const bool hevc = probed.find("codec_name=hevc") != std::string::npos;
    EXPECT_TRUE(prores || hevc) << probed;
    if (prores) {
        EXPECT_NE(probed.find("4444"), std::string::npos) << probed;
        EXPECT_NE(probed.find("pix_fmt=yuva"), std::string::npos) << "ProRes 4444 with alpha: " << probed;
    }
    // Without a desktop notification service the run says where the file went in an alert that
    // closes itself.
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the saved export says so";
    screenshot("export-session-4-saved");
    // The alert closes itself; it covers the settings until then.
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));

    // A long export (4096 wide) cancelled: no file, no alert, no chooser.
    const auto size = session.waitForView("inspector.resolution");
    ASSERT_TRUE(size);
    ASSERT_TRUE(typeAt(session, {double((*size)[0] + (*size)[2] / 4), double((*size)[1] + (*size)[3] / 2)}, "4096"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.clickCentre(*exportButton));
    const auto cancel = session.waitForView("progress.cancel");
    ASSERT_TRUE(cancel);
    screenshot("export-session-5-progress");
    ASSERT_TRUE(session.clickCentre(*cancel));
    ASSERT_TRUE(session.waitForViewToGo("progress."));
    ASSERT_TRUE(session.waitForSettledMap());
    const auto frames = session.views();
    EXPECT_FALSE(frames.contains("ui/alert")) << "a cancelled export shows no alert";
    EXPECT_FALSE(chooserOf(app.pid())) << "nothing offered";
    EXPECT_FALSE(std::filesystem::exists(app.exportsFolder())) << "no file is left";
    screenshot("export-session-6-cancelled");

    // A small one whose save is cancelled: asked; discard empties the folder.
    ASSERT_TRUE(typeAt(session, {double((*size)[0] + (*size)[2] / 4), double((*size)[1] + (*size)[3] / 2)}, "320"));
    ASSERT_TRUE(session.waitForSettledMap());
    // A click landing while the screen is still coming back is pressed again; a press while a run
    // is under way does nothing.
    std::optional<ChooserDialog> offered;
    for (int attempt = 0; attempt < 3 && !offered; ++attempt) {
        ASSERT_TRUE(session.clickCentre(*exportButton));
        offered = ChooserDialog::await(display.name(), app.pid());
    }
    ASSERT_TRUE(offered);
    ASSERT_TRUE(offered->cancel());
    const auto discard = session.waitForView("ui/alert/button/1");
    ASSERT_TRUE(discard) << "the unsaved export asks";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("export-session-7-unsaved");
    EXPECT_TRUE(std::filesystem::exists(app.exportsFolder() / "Demo.mov")) << "kept while asking";
    const auto settledDiscard = session.waitForView("ui/alert/button/1");
    ASSERT_TRUE(settledDiscard);
    ASSERT_TRUE(session.clickCentre(*settledDiscard));
    ASSERT_TRUE(session.waitForViewToGo("progress."));
    EXPECT_FALSE(std::filesystem::exists(app.exportsFolder())) << "discarded";
    screenshot("export-session-8-discarded");

    // An H.264 movie 321 wide: the screen shows the movie's even size before Export.
    const auto mp4 = session.waitForView("picker.MP4");
    ASSERT_TRUE(mp4);
    ASSERT_TRUE(session.clickCentre(*mp4));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(typeAt(session, {double((*size)[0] + (*size)[2] / 4), double((*size)[1] + (*size)[3] / 2)}, "321"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("export-session-9-odd-width");
    const std::filesystem::path odd = outside / "Odd.mp4";
    // One press: a second one could land on the chooser once it shows.
    ASSERT_TRUE(session.clickCentre(*exportButton));
    ASSERT_TRUE(session.waitForView("progress.title")) << "the odd-sized movie exports";
    const auto oddChooser = ChooserDialog::await(display.name(), app.pid(), std::chrono::seconds(120));
    ASSERT_TRUE(oddChooser) << "the odd-sized movie is offered" << app.standardError();
    ASSERT_TRUE(oddChooser->typeIn(odd));
    ASSERT_TRUE(session.waitForViewToGo("progress."));
    ASSERT_TRUE(std::filesystem::exists(odd));
    std::string measured;
    ASSERT_EQ(test::runShell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                             "-of default=noprint_wrappers=1 " + test::shellQuoted(odd.string()),
                             &measured),
              0)
        << measured;
    EXPECT_NE(measured.find("codec_name=h264"), std::string::npos) << measured;
    EXPECT_NE(measured.find("width=322"), std::string::npos) << measured;
    const size_t height = measured.find("height=");
    ASSERT_NE(height, std::string::npos) << measured;
    EXPECT_EQ(std::stol(measured.substr(height + 7)) % 2, 0) << measured;
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the saved export says so";
    screenshot("export-session-10-odd-width-saved");
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// The demo exported from the PSD tab as a frame timeline: the mode chosen in its dropdown turns
// the range into first and last frames, Export offers the document through the save chooser, and
// our reader finds the frames and the demo's layers in the saved file.
TEST_F(AppProcessOnDisplay, TheDemoIsExportedFromThePSDTabAsAFrameTimelineThroughTheSaveChooser) {
    if (test::runShell("command -v zenity >/dev/null") != 0) PEMLARK_MISSING() << "zenity is needed (scripts/install-deps)";
    engine.reset();
    const GUID demo = ProjectPaths::demoProjectId;
    const std::filesystem::path outside = test::engineTestRoot() / "chosen";
    std::filesystem::create_directories(outside);
    const std::filesystem::path chosen = outside / "Walk.psd";
    std::filesystem::remove(chosen);  // a file left there would make the chooser ask to replace it
    const std::unique_ptr<AppProcess> launched = launchInto(demo, NO_PORTAL);
    ASSERT_TRUE(launched) << "the program opened the project";
    AppProcess& app = *launched;
    ASSERT_TRUE(openExportScreen(session)) << "the export screen opened";
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.clickView("tabbedViewController.tab." + localized("export.tab.psd")));
    ASSERT_TRUE(session.waitForView("export/panel/export.tab.psd"));
    ASSERT_TRUE(session.waitForView("inspector.image_export_frame")) << "a single frame by default";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("psd-session-1-psd-tab");

    ASSERT_TRUE(session.clickView("inspector.psd_export_mode"));
    const std::string frameTimeline = "dropdown.item." + localized("export.psd_export.mode.frame_timeline");
    ASSERT_TRUE(session.waitForView(frameTimeline)) << "the mode's list shows";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("psd-session-2-modes");
    ASSERT_TRUE(session.clickView(frameTimeline));
    ASSERT_TRUE(session.waitForView("inspector.frame_range")) << "the range became first and last frames";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("psd-session-3-frame-timeline-chosen");
    // The list stays for another choice until its back button.
    ASSERT_TRUE(session.clickView("navigation.back"));
    ASSERT_TRUE(session.waitForViewToGo("dropdown.list"));
    EXPECT_TRUE(session.waitForViewToGo("inspector.image_export_frame"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("psd-session-4-frame-range");

    ASSERT_TRUE(saveTheExportAs(session, display.name(), app, chosen, [&] { screenshot("psd-session-5-save-chooser"); }))
        << "the document is offered through the save chooser and saved there";
    EXPECT_FALSE(std::filesystem::exists(app.exportsFolder())) << "the export folder went with the run";
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the saved export says so";
    screenshot("psd-session-6-saved");
    // The notice closes by itself and takes no press: one click on Cancel under it leaves.
    ASSERT_TRUE(session.clickView("export/cancel"));
    EXPECT_TRUE(session.waitForViewToGo("export/cancel")) << "one click left the export screen";
    EXPECT_TRUE(session.waitForView("editor/canvas"));

    const auto saved = readSavedDocument(chosen);
    ASSERT_TRUE(saved->info) << "our reader reads the saved document";
    const psd::PSDInfo& info = *saved->info;
    // The demo's one frame: its group holds the demo's background (its animation layer has no
    // drawing), shown since it is on the last frame, white over the whole document.
    ASSERT_TRUE(info.frameByFrameAnimationData);
    const auto* frames = info.frameByFrameAnimationData->item("FrIn");
    ASSERT_TRUE(frames && frames->as<std::vector<psd::DescriptorItem>>());
    EXPECT_EQ(frames->as<std::vector<psd::DescriptorItem>>()->size(), 1u);
    std::vector<std::string> names;
    for (const psd::LayerRecord& record : info.layers) names.push_back(record.name);
    ASSERT_EQ(names, (std::vector<std::string>{"</Group Layer>", "Background", localized("frame") + " 1"}));
    EXPECT_TRUE(info.layers[0].type.is<psd::PSDLayerType::FolderEnd>());
    EXPECT_TRUE(info.layers[2].type.is<psd::PSDLayerType::Folder>());
    const psd::LayerRecord& background = info.layers[1];
    EXPECT_TRUE(background.visible);
    const std::array<int64_t, 4> bounds{background.left, background.top, background.right, background.bottom};
    EXPECT_EQ(bounds, (std::array<int64_t, 4>{0, 0, info.width, info.height}));
    ASSERT_EQ(background.channels.size(), 4u);
    for (const psd::LayerRecord::Channel& channel : background.channels) {
        ASSERT_TRUE(channel.data && channel.data->bytes) << int(channel.id);
        const std::vector<uint8_t>& plane = *channel.data->bytes;
        EXPECT_EQ(int64_t(plane.size()), info.width * info.height) << int(channel.id);
        EXPECT_EQ(std::count(plane.begin(), plane.end(), uint8_t(255)), std::ptrdiff_t(plane.size())) << int(channel.id);
    }
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.standardError();
}

// A layered document four times a project's size handed to the program in its editor, with
// Settings' too large documents clipped, comes in whole, shrunk to the page; exported from the PSD
// tab with its effects ignored, its shadowed square has no shadow, in the tab's preview as in the
// file. Read back: the square of the document's far corner lies at the page's corner, and the
// shadowed square's record is square.
TEST_F(AppProcessOnDisplay, ALargeClippedDocumentComesInWholeAndItsIgnoredShadowStaysOutOfItsExport) {
    if (const std::string missing = missingForLayeredDocuments(); !missing.empty()) PEMLARK_MISSING() << missing;
    PSDImportOptions clipping;
    clipping.resolutionLimitStrategy = PSDImportOptions::ResolutionLimitStrategy::clip;
    engine->preferences()->setPsdImportSettings(clipping);
    const std::shared_ptr<Project> project = newProject("Poster", {160, 120});
    ASSERT_TRUE(ProjectSaves::saveProjectAndLibraries(*project, services()));
    const GUID id = project->id();
    engine.reset();

    const std::filesystem::path psd = freshOutsidePath("poster.psd"), chosen = freshOutsidePath("Poster.psd");
    ASSERT_NO_FATAL_FAILURE(writeLayeredDocument(psd, R"({"width": 640, "height": 480, "children": [
        {"name": "Corner", "left": 560, "top": 400, "pixels": {"width": 80, "height": 80, "fill": [230, 30, 30, 255]}},
        {"name": "Shadowed", "left": 200, "top": 160, "pixels": {"width": 80, "height": 80, "fill": [40, 40, 220, 255]},
         "effects": {"dropShadow": [{"enabled": true, "present": true, "showInDialog": true,
           "color": {"r": 0, "g": 0, "b": 0}, "opacity": 1, "angle": 90, "distance": {"units": "Pixels", "value": 80},
           "size": {"units": "Pixels", "value": 0}, "blendMode": "normal", "useGlobalLight": false}]}}]})"));

    const std::unique_ptr<AppProcess> launched = launchInto(id, NO_PORTAL);
    ASSERT_TRUE(launched) << "the program opened the project";
    AppProcess& app = *launched;
    {
        AppProcess second({psd.string()}, environment());
        EXPECT_EQ(second.wait(), 0) << "the running program takes the document";
    }
    ASSERT_TRUE(app.waitForOutput("Imported " + psd.string())) << app.standardOutput();
    // The word of success comes and goes by itself.
    (void)session.waitForView("ui/alert/card", std::chrono::seconds(5));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    ASSERT_TRUE(session.waitForSettledMap());
    // The document's effects are shown, the shadowed square drawn with its shadow under it.
    const auto canvas = session.waitForView("editor/canvas");
    ASSERT_TRUE(canvas);
    // The square's blue and the shadow's black pixels within the frame, in a screenshot of that name.
    const auto squareAndShadow = [&](const std::string& name, const WindowSession::Frame& frame) {
        const std::filesystem::path file = screenDir() / (name + ".png");
        screenshot(name);
        std::ifstream shot(file, std::ios::binary);
        const std::string png((std::istreambuf_iterator<char>(shot)), std::istreambuf_iterator<char>());
        const auto picture = image::decodePNG(std::as_bytes(std::span(png.data(), png.size())));
        if (!picture.ok()) return std::pair<long, long>{0, 0};
        const long width = long(picture->width), height = long(picture->height);
        const auto* pixels = reinterpret_cast<const unsigned char*>(picture->pixels.data());  // BGRA
        long blue = 0, black = 0;
        for (long y = std::max<long>(frame[1], 0); y < std::min<long>(frame[1] + frame[3], height); ++y)
            for (long x = std::max<long>(frame[0], 0); x < std::min<long>(frame[0] + frame[2], width); ++x) {
                const unsigned char* px = pixels + size_t(y * width + x) * 4;
                blue += px[0] > 180 && px[1] < 90 && px[2] < 90;
                black += px[0] < 10 && px[1] < 10 && px[2] < 10;
            }
        return std::pair{blue, black};
    };
    std::pair<long, long> seen;
    EXPECT_TRUE(session.waitUntil([&] {
        seen = squareAndShadow("psd-large-1-imported", *canvas);
        return seen.first > 200 && seen.second > 200;
    })) << seen.first << " blue and " << seen.second << " black pixels";

    ASSERT_TRUE(openExportScreen(session)) << "the export screen opened";
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.clickView("tabbedViewController.tab." + localized("export.tab.psd")));
    const auto effects = session.waitForView("inspector.psd_export_effects_behaviour");
    ASSERT_TRUE(effects) << "the PSD tab's effects row";
    ASSERT_TRUE(session.waitForSettledMap());
    // The preview shows what the document will hold: the shadow while effects are rasterised, the
    // square alone once they are ignored.
    const auto preview = session.waitForView("export/preview/canvas");
    ASSERT_TRUE(preview);
    EXPECT_TRUE(session.waitUntil([&] {
        seen = squareAndShadow("psd-large-2-effects-rasterised", *preview);
        return seen.first > 100 && seen.second > 100;
    })) << "rasterised: " << seen.first << " blue and " << seen.second << " black pixels in the preview";
    // Its segments lie under its title: Rasterize, then Ignore.
    const graphics::Point ignore{double((*effects)[0] + (*effects)[2] * 3 / 4),
                                 double((*effects)[1] + (*effects)[3] * 7 / 10)};
    ASSERT_TRUE(session.click(ignore));
    ASSERT_TRUE(session.waitForSettledMap());
    EXPECT_TRUE(session.waitUntil([&] {
        seen = squareAndShadow("psd-large-3-effects-ignored", *preview);
        return seen.first > 100 && seen.second < 10;
    })) << "ignored: " << seen.first << " blue and " << seen.second << " black pixels in the preview";
    const auto saved = saveEndAndRead(session, display.name(), app, chosen);
    ASSERT_TRUE(saved->info) << "our reader reads the saved document";
    std::map<std::string, std::array<int64_t, 4>> bounds;
    for (const psd::LayerRecord& record : saved->info->layers)
        bounds[record.name] = {record.left, record.top, record.right, record.bottom};
    ASSERT_TRUE(bounds.contains("Corner") && bounds.contains("Shadowed")) << ::testing::PrintToString(bounds);
    EXPECT_EQ(bounds["Corner"], (std::array<int64_t, 4>{140, 100, 160, 120})) << "the far corner at the page's corner";
    const std::array<int64_t, 4> square = bounds["Shadowed"];
    EXPECT_NEAR(square[0], 50, 1);
    EXPECT_NEAR(square[1], 40, 1);
    EXPECT_NEAR(square[2] - square[0], 20, 1);
    EXPECT_NEAR(square[3] - square[1], 20, 1) << "no shadow below the square";
}

// A document with a hidden layer handed to the program on the command line (`flickmoth lay.psd`)
// comes in as a project; opened from its card and exported from the File menu's Export on the PSD
// tab through the save chooser, its hidden layer B is read back hidden and holding its 20 x 20
// blue pixels at (300, 200), where it was written as one transparent pixel.
TEST_F(AppProcessOnDisplay, AHiddenLayerOfADocumentOpenedOnTheCommandLineIsExportedToPSDWithItsPixels) {
    if (const std::string missing = missingForLayeredDocuments(); !missing.empty()) PEMLARK_MISSING() << missing;
    engine.reset();
    const std::filesystem::path psd = freshOutsidePath("lay.psd"), chosen = freshOutsidePath("Lay again.psd");
    ASSERT_NO_FATAL_FAILURE(writeLayeredDocument(psd, R"({"width": 960, "height": 540, "children": [
        {"name": "Paper", "pixels": {"width": 960, "height": 540, "fill": [255, 255, 255, 255]}},
        {"name": "B", "hidden": true, "left": 300, "top": 200, "pixels": {"width": 20, "height": 20, "fill": [0, 0, 255, 255]}}]})"));

    std::filesystem::remove(uiMap);  // an earlier run's map would answer before this window shows
    std::map<std::string, const char*> env = environment();
    env["DBUS_SESSION_BUS_ADDRESS"] = nullptr;  // the desktop's chooser is zenity's
    AppProcess app({psd.string()}, env);
    ASSERT_TRUE(app.waitForOutput("Imported " + psd.string())) << app.standardOutput();
    // The document's card beside the demo's.
    const std::string demoCard = "library/item/" + ProjectPaths::demoProjectId.text();
    std::string card;
    ASSERT_TRUE(session.waitUntil([&] {
        for (const auto& [id, frame] : session.views())
            if (id.rfind("library/item/", 0) == 0 && id != demoCard && frame[2] > 0) card = id;
        return !card.empty();
    })) << "the document came in as a project";
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(openFromStartScreen(session, card)) << "the project opens";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("hidden-psd-1-opened");

    ASSERT_TRUE(openExportScreen(session)) << "the export screen opened";
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_TRUE(session.clickView("tabbedViewController.tab." + localized("export.tab.psd")));
    ASSERT_TRUE(session.waitForView("export/panel/export.tab.psd"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("hidden-psd-2-psd-tab");
    const auto saved = saveEndAndRead(session, display.name(), app, chosen);
    ASSERT_TRUE(saved->info) << "our reader reads the saved document";
    const psd::PSDInfo& info = *saved->info;
    EXPECT_EQ(info.width, 960);
    EXPECT_EQ(info.height, 540);
    const auto b = std::find_if(info.layers.begin(), info.layers.end(), [](const psd::LayerRecord& r) { return r.name == "B"; });
    ASSERT_NE(b, info.layers.end());
    EXPECT_FALSE(b->visible) << "B is still hidden";
    EXPECT_EQ((std::array<int64_t, 4>{b->left, b->top, b->right, b->bottom}), (std::array<int64_t, 4>{300, 200, 320, 220}));
    using Id = psd::LayerRecord::ChannelId;
    const std::map<Id, uint8_t> blue{{Id::red, 0}, {Id::green, 0}, {Id::blue, 255}, {Id::transparencyMask, 255}};
    ASSERT_EQ(b->channels.size(), 4u);
    for (const psd::LayerRecord::Channel& channel : b->channels) {
        SCOPED_TRACE(int(channel.id));
        ASSERT_TRUE(channel.data && channel.data->bytes);
        EXPECT_EQ(*channel.data->bytes, std::vector<uint8_t>(400, blue.at(channel.id))) << "B's blue pixels";
    }
}

// The ink of a card's picture: its dark pixels inside the box of the light ones in the top half
// of the card, which its picture fills (its name and size lie below, the screen's dark round it).
long cardInk(const Shot& shot, const Frame& card) {
    long x0 = card[0] + card[2], y0 = card[1] + card[3], x1 = card[0] - 1, y1 = card[1] - 1;
    for (long y = card[1]; y < card[1] + card[3] / 2; ++y)
        for (long x = card[0]; x < card[0] + card[2]; ++x) {
            if (!shot.inside(x, y)) continue;
            const std::array<int, 3>& rgb = shot.at(x, y);
            if (rgb[0] < 150 || rgb[1] < 150 || rgb[2] < 150) continue;
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    long ink = 0;
    for (long y = y0; y <= y1; ++y)
        for (long x = x0; x <= x1; ++x) ink += isInk(shot.at(x, y));
    return ink;
}

// A project opened and left empty (its leave stores the picture of an empty page), opened again
// and drawn on, exported from the editor's export screen as a package through the save chooser,
// and handed back to the projects screen: the card it comes in on shows the drawing as the
// project's own does, where an empty project's card shows nothing, and still does after the
// imported project was opened and left.
TEST_F(AppStrokeSession, AProjectExportedWhileOpenComesBackWithItsPictureOnItsCard) {
    if (test::runShell("command -v zenity >/dev/null") != 0) PEMLARK_MISSING() << "zenity is needed (scripts/install-deps)";
    const std::filesystem::path package = test::engineTestRoot() / "chosen" / "Carded.fmproj";
    std::filesystem::create_directories(package.parent_path());
    std::filesystem::remove(package);
    const GUID empty = makeProject("Empty");
    const GUID source = makeProject("Carded");
    engine.reset();
    const std::unique_ptr<AppProcess> app = start(NO_PORTAL);
    ASSERT_TRUE(app);
    const auto leave = [&] {
        ASSERT_TRUE(click("editor/projects"));
        ASSERT_TRUE(session.waitForView("library/item/" + source.text())) << "the projects screen";
        ASSERT_TRUE(session.waitForSettledMap());
    };
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + source.text()));
    ASSERT_NO_FATAL_FAILURE(leave());
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + source.text()));
    const std::optional<Drawing> stroke = drawStroke("card-1-drawn");
    ASSERT_TRUE(stroke && stroke->inked > 500) << "the stroke";

    ASSERT_TRUE(openExportScreen(session)) << "the export screen opened";
    ASSERT_TRUE(click("tabbedViewController.tab." + localized("export.tab.project")));
    ASSERT_TRUE(session.waitForView("export/panel/export.tab.project"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("card-2-project-tab");
    ASSERT_TRUE(click("export/export"));
    const auto chooser = ChooserDialog::await(display.name(), app->pid());
    ASSERT_TRUE(chooser) << "the save chooser opened";
    ASSERT_TRUE(chooser->typeIn(package));
    ASSERT_TRUE(session.waitUntil([&] { return std::filesystem::exists(package); }, PROCESS_LIMIT)) << "the package saved";
    ASSERT_TRUE(session.waitForSettledMap());
    if (session.views().contains("export/cancel")) {
        ASSERT_TRUE(click("export/cancel"));
    }
    ASSERT_NO_FATAL_FAILURE(leave());

    AppProcess handing({package.string()}, environment());
    EXPECT_EQ(handing.wait(), 0) << handing.standardError();
    std::string imported;
    ASSERT_TRUE(session.waitUntil([&] {
        for (const auto& [id, frame] : session.views())
            if (id.starts_with("library/item/") && id != "library/item/" + source.text() &&
                id != "library/item/" + empty.text() && id != "library/item/" + ProjectPaths::demoProjectId.text())
                imported = id;
        return !imported.empty();
    })) << "the package comes in on a card of its own";
    // The cards' pictures are drawn in the background: the imported one is read until it shows ink.
    const auto inkOf = [&](const std::string& card, const std::string& name) -> long {
        const auto shot = readShot(this->shot(name));
        const auto views = session.views();
        const auto frame = views.find(card);
        return shot && frame != views.end() ? cardInk(*shot, frame->second) : -1;
    };
    long importedInk = 0;
    EXPECT_TRUE(session.waitUntil([&] { return (importedInk = inkOf(imported, "card-3-imported")) > 100; }))
        << "the imported card shows the drawing: " << importedInk << " ink pixels";
    const long sourceInk = inkOf("library/item/" + source.text(), "card-3-imported");
    EXPECT_GT(sourceInk, 100) << "as the project's own card does";
    const long emptyInk = inkOf("library/item/" + empty.text(), "card-3-imported");
    EXPECT_TRUE(emptyInk >= 0 && emptyInk < 30) << "an empty project's card shows none, its round corners aside: " << emptyInk;

    ASSERT_TRUE(openFromStartScreen(session, imported));
    ASSERT_TRUE(session.waitForView("editor/projects"));
    ASSERT_TRUE(session.waitForSettledMap());
    ASSERT_NO_FATAL_FAILURE(leave());
    EXPECT_TRUE(session.waitUntil([&] { return (importedInk = inkOf(imported, "card-4-opened-and-left")) > 100; }))
        << "still after it was opened and left: " << importedInk << " ink pixels";
    app->signal(SIGTERM);
    EXPECT_EQ(app->wait(), 0) << app->standardError();
}

// A one-frame stroke, the MP4 export screen open over it, and a movie handed to the running
// program by a second launch: the import puts the movie into the project under the screen, whose
// range and preview follow it; Export writes every frame of the project, as ffprobe counts them.
TEST_F(AppStrokeSession, AMovieHandedOverUnderTheOpenMP4ExportScreenIsExportedWhole) {
    if (test::runShell("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null && command -v zenity >/dev/null") != 0)
        PEMLARK_MISSING() << "ffmpeg, ffprobe and zenity are needed (scripts/install-deps)";
    // Two seconds at the project's 24 frames a second.
    const std::filesystem::path movie = test::engineTestRoot() / "handed.mp4";
    ASSERT_EQ(test::runShell("ffmpeg -v error -y -f lavfi -i testsrc2=s=320x240:r=24:d=2 -f lavfi -i sine=f=440:d=2 "
                             "-c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " + test::shellQuoted(movie.string())),
              0);
    const std::filesystem::path chosen = test::engineTestRoot() / "chosen" / "Handed.mp4";
    std::filesystem::create_directories(chosen.parent_path());
    std::filesystem::remove(chosen);
    const GUID project = makeProject("Handed movie", {320, 240});
    engine.reset();
    const std::unique_ptr<AppProcess> app = start(NO_PORTAL);
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    const std::optional<Drawing> stroke = drawStroke("export-handover-1-drawn");
    ASSERT_TRUE(stroke && stroke->inked > 500) << "the stroke";
    ASSERT_TRUE(openExportScreen(session)) << "the export screen opened";
    ASSERT_TRUE(click("picker.MP4"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("export-handover-2-one-frame");

    {
        AppProcess second({movie.string()}, environment());
        EXPECT_EQ(second.wait(), 0) << "the running program takes the movie";
    }
    ASSERT_TRUE(app->waitForOutput("Imported " + movie.string())) << app->standardOutput();
    ASSERT_TRUE(session.waitForViewToGo("progress."));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card")) << "the import's word has gone";
    ASSERT_TRUE(session.waitForView("export/export")) << "the export screen is back";
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("export-handover-3-followed");

    ASSERT_TRUE(click("export/export"));
    const auto chooser = ChooserDialog::await(display.name(), app->pid());
    ASSERT_TRUE(chooser) << "the movie is offered through the save chooser";
    ASSERT_TRUE(chooser->typeIn(chosen));
    ASSERT_TRUE(session.waitForViewToGo("progress.")) << "the run ended once the copy was saved";
    ASSERT_TRUE(std::filesystem::exists(chosen));
    ASSERT_TRUE(session.waitForView("ui/alert/card")) << "the saved export says so";
    screenshot("export-handover-4-saved");
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card"));
    std::string counted;
    ASSERT_EQ(test::runShell("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                             "-of csv=p=0 " + test::shellQuoted(chosen.string()),
                             &counted),
              0)
        << counted;
    EXPECT_EQ(std::stol(counted), 48) << "the movie's frames, past the stroke's one";
    EXPECT_EQ(leave(*app, Door::keys), 0) << app->standardError();

    // The project as saved holds as many frames as the file.
    readLibraryAgain();
    const std::shared_ptr<AnimationClip> scene = clips().get(AnimationClipHandle{scenes.at(project)}, project, nullptr);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->getLastFrames(engine->resourceManager().get()).lastGloballyVisibleFrame, std::stol(counted));
}

// A drawing and a 15-second movie handed in, exported as a PNG image sequence; then exported
// again while Edit > Undo and Edit > Redo are chosen from the menu bar four times, as the frames
// render and after. The menu offers them to no one under the export screen: the second archive
// holds the same pictures as the first, frame by frame.
TEST_F(AppStrokeSession, TheEditMenusUndoAndRedoDuringAnImageSequenceExportLeaveItsFramesAsTheyWere) {
    if (test::runShell("command -v ffmpeg >/dev/null && command -v zenity >/dev/null && command -v unzip >/dev/null") != 0)
        PEMLARK_MISSING() << "ffmpeg, zenity and unzip are needed (scripts/install-deps)";
    const std::filesystem::path movie = test::engineTestRoot() / "long.mp4";
    ASSERT_EQ(test::runShell("ffmpeg -v error -y -f lavfi -i testsrc2=s=320x240:r=24:d=15 -c:v libx264 -pix_fmt yuv420p " +
                             test::shellQuoted(movie.string())),
              0);
    const std::filesystem::path outside = test::engineTestRoot() / "chosen";
    std::filesystem::create_directories(outside);
    const std::filesystem::path quiet = outside / "Quiet.zip", chosenDuring = outside / "During.zip";
    std::filesystem::remove(quiet);
    std::filesystem::remove(chosenDuring);
    const GUID project = makeProject("Menu under export", {320, 240});
    engine.reset();
    const std::unique_ptr<AppProcess> app = start(NO_PORTAL);
    ASSERT_TRUE(app);
    ASSERT_TRUE(openFromStartScreen(session, "library/item/" + project.text()));
    const std::optional<Drawing> stroke = drawStroke("menu-under-export-1-drawn");
    ASSERT_TRUE(stroke && stroke->inked > 500) << "the stroke";
    {
        AppProcess second({movie.string()}, environment());
        EXPECT_EQ(second.wait(), 0) << "the running program takes the movie";
    }
    ASSERT_TRUE(app->waitForOutput("Imported " + movie.string())) << app->standardOutput();
    ASSERT_TRUE(session.waitForViewToGo("progress."));
    ASSERT_TRUE(session.waitForViewToGo("ui/alert/card")) << "the import's word has gone";
    ASSERT_TRUE(openExportScreen(session)) << "the export screen opened";
    ASSERT_TRUE(click("tabbedViewController.tab." + localized("export.tab.image_sequence")));
    ASSERT_TRUE(click("picker.PNG"));
    ASSERT_TRUE(session.waitForSettledMap());
    screenshot("menu-under-export-2-image-sequence");

    // Saved once the run offers its archive; the notice that says so gone again.
    const auto save = [&](const std::filesystem::path& as) {
        const auto chooser = ChooserDialog::await(display.name(), app->pid());
        return chooser && chooser->typeIn(as) && session.waitForViewToGo("progress.") && std::filesystem::exists(as) &&
               session.waitForView("ui/alert/card").has_value() && session.waitForViewToGo("ui/alert/card");
    };
    ASSERT_TRUE(click("export/export"));
    ASSERT_TRUE(save(quiet)) << "the undisturbed export was saved";

    // The save chooser opens over the menu bar once the run offers its archive: it is moved off
    // the program's window before each click on the menu (a click it took is made again).
    const auto chooserAside = [&] {
        (void)test::runShell("DISPLAY=" + display.name() +
                             " sh -c 'for w in $(xdotool search --onlyvisible --class zenity); do xdotool windowmove \"$w\" 1400 860; done'");
    };
    // A click on the bar's empty end closes an open menu and does nothing to a closed one.
    const auto menuClosed = [&] {
        const auto bar = session.waitForView("ui/menubar");
        for (int attempt = 0; bar && attempt < 3; ++attempt) {
            chooserAside();
            if (!session.click({double((*bar)[0] + (*bar)[2] - 20), double((*bar)[1] + (*bar)[3] / 2)})) return false;
            if (session.waitForViewToGo("ui/menu/", std::chrono::seconds(20))) return true;
        }
        return false;
    };
    // The row chosen from the Edit menu; a row that is off leaves the menu open.
    const auto chooseFromEditMenu = [&](const std::string& action, const std::string& shot = {}) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            chooserAside();
            if (!session.clickView("ui/menubar/menu.edit")) return false;
            const auto row = session.waitForView("ui/menu/" + action, std::chrono::seconds(20));
            if (!row) continue;
            if (!shot.empty()) screenshot(shot);
            chooserAside();
            return session.clickCentre(*row) && menuClosed();
        }
        return false;
    };
    ASSERT_TRUE(click("export/export"));
    ASSERT_TRUE(session.waitForView("progress.title")) << "the frames render";
    screenshot("menu-under-export-3-rendering");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(chooseFromEditMenu("undoFromMenu", round == 0 ? "menu-under-export-4-edit-menu" : ""));
        ASSERT_TRUE(chooseFromEditMenu("redoFromMenu"));
    }
    ASSERT_TRUE(save(chosenDuring)) << "the export under the menu's choices was saved";
    screenshot("menu-under-export-5-saved");

    const auto before = unzippedPictures(quiet, test::engineTestRoot() / "quiet");
    const auto during = unzippedPictures(chosenDuring, test::engineTestRoot() / "during");
    ASSERT_GE(before.size(), size_t(15 * 24)) << "a picture for each frame of the movie";
    ASSERT_EQ(during.size(), before.size());
    int64_t differing = 0;
    for (const auto& [name, file] : before) {
        SCOPED_TRACE(name);
        const auto found = during.find(name);
        ASSERT_NE(found, during.end());
        const auto a = readPicture(file), b = readPicture(found->second);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(std::make_pair(a->width, a->height), std::make_pair(b->width, b->height));
        differing += a->pixels != b->pixels;
    }
    EXPECT_EQ(differing, 0) << "of " << before.size() << " pictures";
    // The movie is in the pictures: the middle one is not one flat colour.
    const auto middle = readPicture(std::next(before.begin(), std::ptrdiff_t(before.size() / 2))->second);
    ASSERT_TRUE(middle);
    bool flat = true;
    for (size_t i = 4; i + 4 <= middle->pixels.size() && flat; i += 4)
        flat = std::memcmp(middle->pixels.data() + i, middle->pixels.data(), 4) == 0;
    EXPECT_FALSE(flat);
    EXPECT_EQ(leave(*app, Door::keys), 0) << app->standardError();
}

}  // namespace
}  // namespace pemlark::apptest
