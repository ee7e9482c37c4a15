// A scripted editing run on a real project, saved through the app's save path and opened again in
// a fresh Engine: every SQLite database written passes the sqlite3 shell's integrity check, the
// reopened clip stores exactly what the edited one held in memory, and every snapshot the history
// recorded along the way is JSON that python3's json module reads.
#include "tests/editor/PixelTextureTestSupport.hpp"

#include "engine/editor/commands/Clear.hpp"
#include "engine/editor/commands/Conversion.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/DrawingMoves.hpp"
#include "engine/editor/commands/DrawingRecords.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Merge.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/Rasterize.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeTrack.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "tests/testkit/Files.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace pemlark {
namespace {

// The program's path when PATH holds it; empty otherwise.
std::filesystem::path editingRunFindProgram(const std::string& name) {
    // Splits PATH at the colons and tries the directories in order, so the first match wins, as in
    // a shell. An unset PATH falls back to the two usual directories.
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        // Without a further colon find gives npos, which min turns into the string's end; start
        // then becomes size + 1 and the loop stops. For "/a::/b" the pieces are 0 to 2, the empty
        // 3 to 3 and 4 to 6, and start 7 ends it.
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(start, end - start)) / name;
        // An empty entry is skipped; a shell would read it as the current directory.
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Runs the program with the arguments as given (no shell); its exit status (-1 when it did not
// exit normally), with its standard output and error in output.
int editingRunExec(const std::vector<std::string>& argv, std::string& output) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    std::vector<char*> args;
    // execv wants pointers to non-const char but does not write through them. They point into
    // argv's strings, and the list is finished before the fork so that the child makes only system
    // calls.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    // execv finds the end of the arguments by this null pointer.
    args.push_back(nullptr);
    const pid_t child = ::fork();
    // The child sends both output streams into the pipe and becomes the program. If execv returns,
    // it has failed, and _exit(127) ends the child without running the test process's exit
    // handlers or flushing its copied buffers. A failed fork gives -1 and goes on below as the
    // parent.
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    output.clear();
    char buffer[4096];
    // Reads until end of file, which comes only once every write end is closed; that is why the
    // parent closed its own first. Reading before waiting matters too: a program that fills the
    // pipe would block for good if the parent were already in waitpid.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            // A signal can interrupt the read without any data being lost, so it is tried again;
            // other errors end the reading.
            if (errno == EINTR) continue;
            break;
        }
        output.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    // After a failed fork there is no child to wait for; the read above has then met end of file
    // at once and output is empty.
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder of the test under the test root, removed with what it holds when the test ends.
class EditingRunFolder {
public:
    // Clears what a run that never reached the destructor may have left, so the test starts with
    // an empty folder. Errors here throw and fail the test.
    explicit EditingRunFolder(std::filesystem::path path) : mPath(std::move(path)) {
        std::filesystem::remove_all(mPath);
        std::filesystem::create_directories(mPath);
    }
    ~EditingRunFolder() {
        // The error code overload is used because an exception leaving a destructor would end the
        // process.
        std::error_code ec;
        std::filesystem::remove_all(mPath, ec);
    }
    // A copy would remove the folder in its own destructor while the original still uses it.
    EditingRunFolder(const EditingRunFolder&) = delete;
    EditingRunFolder& operator=(const EditingRunFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

// Gives the test its scripted steps: focus() places the selection, step() runs a command and
// checks its history, and the snapshots gather over the whole run for the JSON check at the end.
class EditingRunSaveTest : public test::PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        // The pasteboard is reached through a static call and not owned by the fixture, so images
        // from another test could otherwise be pasted here, or this test's images in a later one.
        ui::Pasteboard::general().setImages({});
    }
    void TearDown() override {
        ui::Pasteboard::general().setImages({});
        PixelTextureFixture::TearDown();
    }

    // Writes the selection straight into the edit state, without a command, so it adds no step of
    // its own. Leaving out the layer clears the selected drawing layer. A failed assertion leaves
    // only this function, not the calling test.
    void focus(const std::string& drawingId, const std::optional<std::string>& layer = std::nullopt) {
        const auto d = clip().getDrawing(GUID(drawingId));
        ASSERT_TRUE(d) << drawingId;
        state().selectedAnimationLayer = d->layerId;
        state().selectedDrawing = d->id();
        state().selectedDrawingLayer = layer ? std::optional(GUID(*layer)) : std::nullopt;
        state().secondarySelectedAnimationDrawings.clear();
        // Moves to the drawing's first frame, so focusing "ink.6" goes to frame 6.
        editor().setCurrentFrame(d->start);
    }

    // Runs one scripted command, which must record one step or more, and keeps the snapshots the
    // history holds then (a later command may drop them).
    void step(const char* name, const std::function<void()>& command) {
        SCOPED_TRACE(name);
        // Taken before the command, as the check is on growth: a command that silently did nothing
        // would leave the size equal and fail.
        const size_t before = history().undoStack().size();
        command();
        EXPECT_GT(history().undoStack().size(), before) << name << " recorded no step";
        // The command must have closed its edit, or the next step's changes could land in the same
        // one.
        EXPECT_FALSE(history().currentEditContext());
        collectSnapshots();
    }
    void collectSnapshots() {
        // Copies the bytes of either side that is present, so they outlive the history record. The
        // set keeps equal snapshots once, though the stacks are walked again after each step.
        const auto take = [this](const std::shared_ptr<GenericEdit::EditData>& data) {
            if (!data) return;
            if (data->oldData) snapshots.insert(std::string(reinterpret_cast<const char*>(data->oldData->data()), data->oldData->size()));
            if (data->newData) snapshots.insert(std::string(reinterpret_cast<const char*>(data->newData->data()), data->newData->size()));
        };
        // The cast gives null for records of another kind, and those are passed over.
        const auto fromEdit = [&](const GenericEdit* edit) {
            if (!edit) return;
            // Each table may be absent, hence the check before it is walked. The clip's own data
            // is a single entry and is taken separately.
            for (const auto* table : {&edit->addedLayers, &edit->addedDrawings, &edit->modifiedDrawings,
                                      &edit->modifiedLayers, &edit->removedDrawings, &edit->removedLayers})
                if (*table)
                    for (const auto& [id, data] : **table) take(data);
            take(edit->modifiedClipData);
        };
        for (const auto& group : history().undoStack())
            for (const auto& record : group.actions) fromEdit(dynamic_cast<const GenericEdit*>(record.get()));
        // An undone step has moved to this stack, and its snapshots count as well.
        for (const auto& group : history().redoStack())
            for (const auto& record : group.actions) fromEdit(dynamic_cast<const GenericEdit*>(record.get()));
    }

    // The layer owners of the clip's pixel layers: texture and content area.
    [[nodiscard]] std::map<std::string, std::string> layerOwners(const AnimationClip& c, ProjectResources& r) const {
        // Resources can hold textures with owners other than layers, or for layers outside this
        // clip; both are left out. Texture id and content area become text, so maps taken from two
        // Engines compare by value.
        std::map<std::string, std::string> out;
        r.sharedTextures.read([&](const auto& map) {
            for (const auto& [owner, shared] : map)
                if (owner.type == SharedTexture::Owner::OwnerType::layer && c.layers[owner.layer])
                    out[owner.layer.text()] = shared.id().text() + " " + shared.contentArea.description();
        });
        return out;
    }

    std::set<std::string> snapshots;
};

TEST_F(EditingRunSaveTest, AnEditedProjectSavesSoundDatabasesReopensAsEditedAndSnapshotsAreJson) {
    const std::filesystem::path sqlite3 = editingRunFindProgram("sqlite3");
    const std::filesystem::path python3 = editingRunFindProgram("python3");
    if (sqlite3.empty() || python3.empty())
        PEMLARK_MISSING() << "needs the sqlite3 shell and python3 on PATH (sqlite3: " << (sqlite3.empty() ? "missing" : "found")
                     << ", python3: " << (python3.empty() ? "missing" : "found") << ")";
    // Declared before the files are written and destroyed at the end of the test, also when an
    // assertion returns early.
    const EditingRunFolder folder(librarytest::testRoot() / "EditingRunSaveTest");

    // The fixture's layer "paint" with drawing paint.1 over frames 1 to 4, and a second layer.
    painted(*drawing, "px.a", 1, {{2, 2}, {12, 10}});
    addSquare(clip(), *drawing, "sq.a", Rect{{20, 20}, {16, 12}});
    addSquare(clip(), *drawing, "sq.b", Rect{{40, 30}, {10, 10}});
    // Gives "ink.1" over frames 1 to 3 and "ink.6" over 6 to 9, with frames 4 and 5 free between
    // them.
    addTimelineLayer(clip(), "ink", {{1, 3}, {6, 9}});
    painted(*clip().getDrawing(GUID("ink.1")), "px.b", 2, {{50, 30}, {8, 8}});
    addSquare(clip(), *clip().getDrawing(GUID("ink.6")), "sq.c", Rect{{60, 60}, {20, 8}});
    // What the fixture built is saved first: the run's steps are what must be marked for saving.
    ASSERT_TRUE(editor().saveUnsavedChanges());

    focus("paint.1", "sq.a");
    // Later steps need the new layer's id, which is known only once the command returns it.
    std::optional<GUID> added;
    step("add layer", [&] { added = addLayer(editor(), AddLayerAction{LayerType::standard, {}, {}, {}, 0, false}); });
    ASSERT_TRUE(added);
    step("add drawing", [&] {
        AddDrawingAction action(*added, 2, AddDrawingAction::ContentMode::placeholder());
        pemlark::addDrawing(editor(), action, false);
    });
    step("add content layer", [&] {
        // The drawing made by the step before has a generated id, so it is looked up as the first
        // one of the added layer.
        const auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[*added]);
        ASSERT_TRUE(layer && !layer->drawings.empty());
        (void)addLayer(editor(), AddLayerAction{LayerType::vector, {}, layer->drawings[0], {}, 0, false});
    });
    step("split drawing", [&] {
        // Frame 2 lies inside "ink.1", which covers 1 to 3, so the existing drawing is split there
        // and the new part takes a copy of its content.
        AddDrawingAction action(GUID("ink"), 2, AddDrawingAction::ContentMode::copy());
        pemlark::addDrawing(editor(), action, true);
    });
    step("extend drawing", [&] {
        focus("ink.6");
        extendDrawing(editor(), ExtendDrawingAction{{GUID("ink")}});
    });
    step("reverse drawings", [&] {
        // The list is read when the step runs, because the split has added a drawing whose id is
        // not known here.
        const auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(clip().layers[GUID("ink")]);
        ASSERT_TRUE(layer);
        reverseDrawings(editor(), {{layer->drawings.begin(), layer->drawings.end()}});
    });
    step("retime drawing", [&] {
        RetimeDrawingAction action;
        action.drawings.push_back({GUID("paint.1"), GUID("paint")});
        // Asks for the end of "paint.1" to move by two frames, from 4 to 6.
        action.endFrameChange = 2;
        tryRetimeDrawings(editor(), action);
    });
    // Hiding and showing cancel out in the clip, yet step() requires each to be recorded; the same
    // goes for locking and unlocking.
    step("hide layer", [&] { changeLayerVisibility(editor(), {GUID("sq.b"), false}); });
    step("show layer", [&] { changeLayerVisibility(editor(), {GUID("sq.b"), true}); });
    step("lock layer", [&] { changeLayerLock(editor(), {{GUID("ink")}, true}); });
    step("unlock layer", [&] { changeLayerLock(editor(), {{GUID("ink")}, false}); });
    step("insert keyframe", [&] {
        focus("paint.1", "sq.a");
        addChannelKeyframes(editor(), {KeyframeTrack{GUID("sq.a"), KeyframeChannel::channel("x")}}, 1);
    });
    step("duplicate layer", [&] { duplicateLayer(editor(), {{GUID("paint")}}); });
    step("copy and paste content layer", [&] {
        focus("paint.1", "px.a");
        copyContentLayers(editor(), {GUID("px.a"), GUID("sq.b")});
        // Focused again without a layer, so the paste starts with the drawing selected but none of
        // its layers.
        focus("paint.1");
        pasteContentLayers(editor());
    });
    step("rasterise layer", [&] {
        focus("paint.1", "sq.a");
        rasterizeLayer(editor(), {GUID("sq.a")});
    });
    step("vector group", [&] {
        focus("paint.1", "sq.b");
        // The conversion takes a VectorLayer. "sq.b" still is one, as the step before rasterised
        // only "sq.a".
        const auto vector = std::dynamic_pointer_cast<VectorLayer>(clip().layers[GUID("sq.b")]);
        ASSERT_TRUE(vector);
        convertToVectorGroup(editor(), *vector);
    });
    step("merge down", [&] {
        focus("paint.1", "px.a");
        const auto& layers = clip().getDrawing(GUID("paint.1"))->layers;
        // The layer to merge is the neighbour after "px.a" in the list, the one above it. It is
        // looked up now because pasting and converting may have changed what lies there.
        const auto it = std::find(layers.begin(), layers.end(), GUID("px.a"));
        // Both conditions are needed: a missing "px.a" or one at the end of the list has no
        // neighbour, and it + 1 could not be read.
        ASSERT_TRUE(it != layers.end() && it + 1 != layers.end()) << "px.a has a layer above it";
        mergeDown(editor(), {*(it + 1)});
    });
    step("clear layer", [&] {
        focus("ink.1", "px.b");
        clearLayer(editor(), {GUID("px.b")});
    });
    step("copy and paste drawing", [&] {
        copyDrawings(editor(), {GUID("ink.6")});
        focus("paint.1");
        // The focus picks the layer "paint", then the drawing is deselected and the frame set to
        // 12, past the end asked for in the retiming, so the paste lands on a free frame.
        state().selectedDrawing.reset();
        editor().setCurrentFrame(12);
        pasteDrawings(editor());
    });
    step("delete drawing", [&] { deleteDrawing(editor(), {{GUID("ink.1")}}); });
    // An undone step is dropped by the next command, whose snapshots replace it.
    pemlark::undo(*editor().editor());
    step("delete layer", [&] { deleteLayer(editor(), {{*added}}); });
    step("move layer", [&] { moveLayer(editor(), {{{GUID("ink"), std::nullopt, std::nullopt, 0}}}); });
    // One undone step stays for redo when the project is saved.
    pemlark::undo(*editor().editor());
    // The undo ran outside step(), so the stacks are walked once more, with the undone move now on
    // the redo stack.
    collectSnapshots();

    const GUID clipId = clip().id();
    // The stored form and the texture owners are taken before reopen(), since the edited clip
    // belongs to the Engine that it replaces.
    const librarytest::StoredClip inMemory = librarytest::storedFormOf(clip());
    const auto ownersInMemory = layerOwners(clip(), resources());
    reopen();
    const auto reloaded = clips().get(AnimationClipHandle{clipId}, project->id());
    ASSERT_TRUE(reloaded) << "the clip loads in the fresh Engine";
    const librarytest::StoredClip fromDisk = librarytest::storedFormOf(*reloaded);
    // Clip, layers and drawings are compared one by one, so a failure shows which part was lost or
    // changed in saving.
    EXPECT_EQ(fromDisk.clip, inMemory.clip);
    EXPECT_EQ(fromDisk.layers, inMemory.layers);
    EXPECT_EQ(fromDisk.drawings, inMemory.drawings);
    const auto reloadedResources = project->resources();
    ASSERT_TRUE(reloadedResources);
    // Checks that each pixel layer still has its texture with the same content area, which the
    // stored form of the clip is not relied on to show.
    EXPECT_EQ(layerOwners(*reloaded, *reloadedResources), ownersInMemory);

    const auto databases = testkit::databasesBelow(librarytest::testRoot());
    // Without a lower bound the loop below would pass when no database was found.
    EXPECT_GE(databases.size(), 2u) << "the project and its clip are stored in databases";
    for (const auto& database : databases) {
        SCOPED_TRACE(database.string());
        std::string output;
        EXPECT_EQ(editingRunExec({sqlite3.string(), database.string(), "PRAGMA integrity_check;"}, output), 0) << output;
        EXPECT_EQ(output, "ok\n");
    }

    // Strict JSON: NaN and the infinities that Python would take are refused as well.
    ASSERT_GE(snapshots.size(), 20u) << "the run recorded snapshots";
    // One python3 process reads every file. json calls parse_constant for NaN and the infinities,
    // and refuse turns them into a ValueError, the base of the decoding errors as well. The first
    // bad file is printed with its reason and the exit status is 1.
    std::vector<std::string> argv = {
        python3.string(), "-c",
        "import json, sys\n"
        "def refuse(name):\n"
        "    raise ValueError('not JSON: ' + name)\n"
        "for path in sys.argv[1:]:\n"
        "    with open(path, encoding='utf-8') as f:\n"
        "        try:\n"
        "            json.load(f, parse_constant=refuse)\n"
        "        except ValueError as e:\n"
        "            print(path, e)\n"
        "            sys.exit(1)\n"};
    int n = 0;
    for (const std::string& snapshot : snapshots) {
        const auto path = folder.path() / ("snapshot-" + std::to_string(++n) + ".json");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // python3 opens it. Binary mode keeps the bytes as they were recorded.
        std::ofstream(path, std::ios::binary).write(snapshot.data(), std::streamsize(snapshot.size()));
        argv.push_back(path.string());
    }
    std::string output;
    EXPECT_EQ(editingRunExec(argv, output), 0) << output;
}

}  // namespace
}  // namespace pemlark
