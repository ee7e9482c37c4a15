// What the brush editor leaves in the brush's document, read back by python3's json: after Done
// and a save the edited fields and a new dual brush's defaults; after Cancel and a save only the
// modification date "lMD" differs from the document before.
#include "tests/ui/BrushEditorTestSupport.hpp"

#include "tests/testkit/TestShell.hpp"

#include <filesystem>
#include <string>

namespace pemlark::editorscreentest {
namespace {

using T = Preferences::BrushEditorTab;

class BrushEditorFilesTest : public BrushEditorFixture {
protected:
    // Every loaded resource written, then the document's path.
    std::filesystem::path saved(const BrushSettingsHandle& brush) {
        engine->resourceManager()->saveLoadedResources();
        engine->resourceManager()->waitForAllResourceSaveTasks();
        dispatch::drainMainQueue();
        return BrushManager::brushesDir() / brush.id().text();
    }
    std::string python(const std::string& script) {
        std::string out;
        EXPECT_EQ(test::runShell("python3 -c " + test::shellQuoted(script), &out), 0) << out;
        return out;
    }
};

TEST_F(BrushEditorFilesTest, DoneKeepsTheEditsAndANewDualBrushInTheDocument) {
    const BrushSettingsHandle brush = addBrush(newSettings());
    showBrushEditor(brush);
    row<SliderControl>(T::stroke, "Spacing")->onChange({0.75f, ContinuousInputState::ended});
    row<ToggleControl>(T::dualBrush, "dual_brush_enabled")->onChange(true);
    row<InputControl<std::string>>(T::general, "brush_name")->onValueChange("Edited");
    brushEditor->onDone();
    settle(30);
    const std::filesystem::path file = saved(brush);
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    const std::string out = python(
        "import json\n"
        "d=json.load(open('" + file.string() + "'))\n"
        "print(d['name'], 'dualBrushSettings' in d, d['dualBrushSettings'].get('name'))\n"
        "print(json.dumps(d, sort_keys=True))\n");
    EXPECT_NE(out.find("Edited"), std::string::npos) << out;
    EXPECT_NE(out.find("True"), std::string::npos) << "the dual brush is stored: " << out;
    EXPECT_NE(out.find("0.75"), std::string::npos) << out;
}

TEST_F(BrushEditorFilesTest, CancelLeavesOnlyTheModificationDateChanged) {
    const BrushSettingsHandle brush = addBrush(newSettings(), newSettings());
    // Stored to the second: a day-old date, so that Cancel's stamp shows.
    {
        const auto container = engine->resourceManager()->tryGetAndCapture(std::make_shared<BrushSettingsHandle>(brush), false);
        ASSERT_TRUE(container);
        container->setLastModifiedDate(Date{Date::now().timeIntervalSince1970 - 86400});
        engine->resourceManager()->release(*container);
    }
    const std::filesystem::path file = saved(brush);
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::filesystem::path before = file.string() + ".before";
    std::filesystem::copy_file(file, before);
    showBrushEditor(brush);
    row<SliderControl>(T::stroke, "Spacing")->onChange({1.75f, ContinuousInputState::ended});
    row<ToggleControl>(T::dualBrush, "dual_brush_enabled")->onChange(false);
    row<InputControl<std::string>>(T::general, "brush_name")->onValueChange("Changed");
    testkit::advanceAndDrain(clock, std::chrono::seconds(2));
    brushEditor->onCancel();
    settle(30);
    saved(brush);
    const std::string out = python(
        "import json\n"
        "a=json.load(open('" + before.string() + "'))\n"
        "b=json.load(open('" + file.string() + "'))\n"
        "print(sorted(k for k in set(a)|set(b) if a.get(k)!=b.get(k)))\n"
        "print(a.get('lMD'), b.get('lMD'))\n");
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "['lMD']\n") << out;
}

}  // namespace
}  // namespace pemlark::editorscreentest
