// The general tab's share row: the brush as edited leaves as an "fmbrush" package through the
// share sheet's "save a copy"; the saved file passes unzip -t and python3's zipfile and json find
// the brush, under the name typed in the editor, with its dual brush.
#include "tests/ui/BrushEditorTestSupport.hpp"

#include "platform/ui/window/FileChooser.hpp"
#include "tests/testkit/BlobResource.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using T = Preferences::BrushEditorTab;

// The test installs a scripted file chooser, presses the share row and then reads the package that
// lands on disk with outside tools. Waiting is done by polling, because the export finishes on a
// thread that the manual clock does not drive.
class BrushEditorShare : public BrushEditorFixture {
protected:
    void TearDown() override {
        // The current chooser is set through a static function, so it would stay in force for
        // later tests. Clearing it here also covers a test body that an ASSERT has left early.
        ui::FileChooser::setCurrent(nullptr);
        BrushEditorFixture::TearDown();
    }
    // The export runs on another thread: waited for on the wall clock.
    void until(const std::function<bool()>& done) {
        // After 60 seconds the loop ends without a failure of its own, so the caller has to check
        // the condition again.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) settle(1);
    }
    static std::string run(const std::string& command) {
        std::string out;
        // This is an EXPECT because an ASSERT needs a function returning void. The command's
        // output is returned even after a non-zero exit, and the failure message carries it.
        EXPECT_EQ(test::runShell(command, &out), 0) << command << "\n" << out;
        return out;
    }
};

TEST_F(BrushEditorShare, TheSharedPackagePassesUnzipAndHoldsTheBrushAsEdited) {
    if (test::runShell("command -v unzip && command -v python3") != 0) PEMLARK_MISSING() << "unzip or python3 is not installed";
    test::TempDir folder;
    // Nothing exists at this path yet, so the file's appearance shows that the export has
    // finished. The space in the name makes the shell quoting below matter.
    const std::filesystem::path saved = folder / "Shared Ink.fmbrush";
    const auto chooser = std::make_shared<ui::ScriptedFileChooser>();
    chooser->answers = {std::vector<std::filesystem::path>{saved}};
    ui::FileChooser::setCurrent(chooser);

    BrushSettings dual = newSettings();
    dual.name = "Second Ink";
    const BrushSettingsHandle brush = addBrush(newSettings(), dual);
    showBrushEditor(brush, 1280, 800);
    {
        const auto* name = row<InputControl<std::string>>(T::general, "brush_name");
        ASSERT_TRUE(name);
        name->onValueChange("Shared Ink");
    }
    const auto* share = row<ButtonControl>(T::general, "share_button");
    ASSERT_TRUE(share);
    // row gives a pointer into the inspector's own groups. Copying the control first means the
    // press does not depend on those groups staying unchanged while its handler runs.
    const ButtonControl press = *share;
    press.onPress();
    until([&] { return std::filesystem::exists(saved); });
    settle(40);  // the share sheet has gone
    ASSERT_TRUE(std::filesystem::exists(saved)) << "saved through the share sheet's copy";
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].mode, ui::FileChooserMode::save);
    EXPECT_EQ(std::filesystem::path(chooser->requests[0].suggestedName).extension(), ".fmbrush")
        << chooser->requests[0].suggestedName;
    EXPECT_FALSE(brushEditor->presentedViewController()) << "no alert or sheet is left over the editor";

    EXPECT_NE(run("unzip -t " + test::shellQuoted(saved.string())).find("No errors detected"), std::string::npos);
    // The temporary stream is closed at the end of the statement, so the script is complete before
    // python3 starts. Entries that are not JSON raise ValueError and are skipped, and the brush's
    // id in the entry name picks its document.
    std::ofstream(folder / "names.py") << "import json, sys, zipfile\n"
                                          "z = zipfile.ZipFile(sys.argv[1])\n"
                                          "for n in z.namelist():\n"
                                          "    try:\n"
                                          "        d = json.loads(z.read(n))\n"
                                          "    except ValueError:\n"
                                          "        continue\n"
                                          "    if isinstance(d, dict) and sys.argv[2] in n and 'name' in d:\n"
                                          "        print(d['name'], d.get('dualBrushSettings', {}).get('name'))\n";
    const std::string out =
        run("python3 " + test::shellQuoted((folder / "names.py").string()) + " " + test::shellQuoted(saved.string()) + " " +
            brush.id().text());
    // Comparing the whole output also checks the count, since a second matching entry would print
    // a second line.
    EXPECT_EQ(out, "Shared Ink Second Ink\n") << "the brush's document, with the name typed in the editor";
}

}  // namespace
}  // namespace pemlark::editorscreentest
