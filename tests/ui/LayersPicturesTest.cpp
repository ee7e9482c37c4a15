// The layers panel and its sub-panels drawn headless in light and dark: the list alone, the
// properties alone, both sharing the height, rows with property rows, a drag in progress, and
// the bone hierarchy, bone bindings and transform hierarchy panels. PNGs that pngcheck finds
// clean, kept in $PEMLARK_UI_SCREEN_DIR when it is set; the list's ground and a selected row's
// colour are the theme's.
#include "tests/editor/EditorEditsTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/ui/LayersTestSupport.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/tools/bone/BoneTool.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/panels/BoneBindingsListViewController.hpp"
#include "engine/ui/panels/BoneHierarchyViewController.hpp"
#include "engine/ui/panels/LayerPanelsHost.hpp"
#include "engine/ui/panels/LayersPanelView.hpp"
#include "engine/ui/panels/TransformHierarchyViewController.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/core/MediaTime.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace pemlark {
namespace {

// The rows of a small drawing: a group with three layers, one of them with keyframed
// properties, and quick actions and quick-look icons on every row.
class PictureHost final : public layerstest::TreeHost {
public:
    // The two channels tested by name get their own text and all others read "Position", which
    // suits the three tracks the first test lists. The base's rows() calls this once for each
    // track of a listed row.
    PictureHost() {
        propertyName = [](const KeyframeTrack& t) -> std::optional<std::string> {
            const std::string c = t.channel.stringValue();
            return c == "property_group" ? "Transform" : c == "op" ? "Opacity" : "Position";
        };
    }
    // Takes the place of the base host's plain row. A cell can be configured more than once, so
    // the quick-look icons are cleared with nullopt on rows other than "ink" instead of being left
    // as they were. An id without an entry in names shows its own text.
    void configure(LayersView& list, LayerCell& cell, const GUID& id) override {
        cell.setName(names.contains(id) ? names.at(id) : id.text());
        // An id counts as a group as soon as it has an entry in children, even an empty one.
        const bool group = tree->children.contains(id);
        cell.set(id.text() == "clipped", group, true, id.text() == "ink");
        cell.primaryThumbnail().set(group ? LayerCell::Thumbnail::Style::icon : LayerCell::Thumbnail::Style::image);
        if (group) cell.primaryThumbnail().button()->setImage(Icon::layer_controls_folder.image());
        if (id.text() == "ink") cell.secondaryThumbnail().set(LayerCell::Thumbnail::Style::typeIndicator);
        // The flag is shared by the setter and the getter below, which outlive this call. Each
        // configure makes a new one, so a toggled eye falls back to its starting value when the
        // row is configured again; "sketch" starts switched off to put the other eye image in the
        // pictures.
        auto visible = std::make_shared<bool>(id.text() != "sketch");
        cell.setQuickAction(LayerCell::QuickActionToggle{Icon::layer_controls_visibility_on.image(),
                                                         Icon::layer_controls_visibility_off.image(),
                                                         [visible](bool v) { *visible = v; }, [visible] { return *visible; }});
        // Three icons need two quick-look columns, and the one marked false shows the faint tint
        // beside the two enabled ones.
        if (id.text() == "ink")
            cell.setQuickLookIcons(std::vector<LayerCell::QuickLookIcon>{{Icon::layer_controls_lock_closed.image(), true},
                                                                         {Icon::layer_controls_onion_skin.image(), false},
                                                                         {Icon::layer_controls_alpha_lock.image(), true}});
        else cell.setQuickLookIcons(std::nullopt);
        (void)list;
    }
    std::map<GUID, std::string> names;
};

// Holds one window at a time in shotWindow. themed(), settle() and shoot() all work on that
// window, so a test has to make it before calling them.
class LayersPicturesTest : public test::EditorEditsFixture {
protected:
    // The base goes first because editor() is used at the end. Roots and children are listed
    // bottom first, so the list reads from the top: Shadow, Figure, Colour, Ink, Sketch, Paper.
    // "ink" is the primary row and "paper" a secondary one, which puts both kinds of selection in
    // the pictures.
    void SetUp() override {
        EditorEditsFixture::SetUp();
        test::useProgramLook();
        dir = test::pictureFolder(temp.path());
        host = std::make_shared<PictureHost>();
        host->tree->roots = {GUID("paper"), GUID("figure"), GUID("clipped")};
        host->tree->children[GUID("figure")] = {GUID("sketch"), GUID("ink"), GUID("color")};
        host->names = {{GUID("paper"), "Paper"},   {GUID("figure"), "Figure"}, {GUID("clipped"), "Shadow"},
                       {GUID("sketch"), "Sketch"}, {GUID("ink"), "Ink"},       {GUID("color"), "Colour"}};
        host->primary = GUID("ink");
        host->secondary = std::unordered_set<GUID>{GUID("paper")};
        panelsHost = std::make_shared<PanelsHost>();
        panelsHost->editor = editor().editor();
    }
    // The window goes before the base fixture takes the editor down, since its views refer to it.
    // The theme is global state, so it is put back to dark for the tests that run afterwards.
    void TearDown() override {
        if (shotWindow) shotWindow->setRootViewController(nullptr);
        shotWindow.reset();
        EditorEditsFixture::TearDown();
        setCurrentTheme(Theme::dark);
    }
    struct PanelsHost final : LayerPanelsHost {
        // Held weakly, so the panels host does not prolong the editor's life; layerPanelsEditor()
        // returns null once the editor is gone.
        std::weak_ptr<Editor> editor;
        // Null until panelInNewWindow() fills it. The bone panels test never calls that, so its
        // bindings panel gets a host whose layerHierarchy() is null.
        std::shared_ptr<FlattenedHierarchy> hierarchy;
        std::shared_ptr<Editor> layerPanelsEditor() const override { return editor.lock(); }
        std::shared_ptr<FlattenedHierarchy> layerHierarchy() const override { return hierarchy; }
        SlidingState propertiesContainerSlidingState() const override { return SlidingState::expanded; }
        void configureLayersPanelRow(LayersView&, LayerCell& cell, const GUID& id) override { cell.setName(id.text()); }
        void configureTimelineRow(LayersView&, LayerCell& cell, const GUID& id) override { cell.setName(id.text()); }
    };
    // Switches the look in both places that hold it, the global theme and the window's own
    // interface style; with only one changed, colours resolved through the other would keep the
    // old look. The windows here are filled with addSubview, so a root view controller may be
    // absent and is checked first.
    void themed(Theme t) {
        setCurrentTheme(t);
        shotWindow->setOverrideUserInterfaceStyle(uiStyle(t));
        if (shotWindow->rootViewController()) applyThemeForTraitCollection(*shotWindow->rootViewController());
        settle();
    }
    // Steps the clock by two seconds in four rounds. The window is updated after each round, so
    // that work queued by one update is drained in the next and animations reach their end before
    // a picture is taken.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            testkit::advanceAndDrainSeconds(clock, 0.5);
            shotWindow->update();
        }
    }
    // The layers panel in a new 300 × 700 shot window, its list showing the host's tree.
    std::shared_ptr<LayersPanelView> panelInNewWindow() {
        shotWindow = std::make_shared<ui::Window>(graphics::Size{300, 700}, 1);
        auto root = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {300, 700}});
        shotWindow->addSubview(root);
        SlidingPanelView::Options options;
        options.fixedDimension = LayersPanelView::WIDTH;
        options.slideOutDirection = SlidingDirection::left;
        const auto panel = LayersPanelView::add(root, options);
        panel->setEditorViewController(panelsHost);
        panel->setUp(std::make_shared<ui::ViewController>());
        panel->layersView()->setHost(layerstest::TreeHost::of(host));
        // rebuild() hands the state of the old hierarchy on to the new one. Dropping it here makes
        // the next build start without anything carried over from the previous window.
        host->hierarchy.reset();
        // The panels host is given the very tree the list reports, not a second one built from the
        // same ids, so both speak of the same rows.
        panelsHost->hierarchy = panel->layersView()->rows().tree;
        return panel;
    }
    // The look becomes part of the file name, as in "layers-panel-list-dark", so the second pass
    // does not overwrite the first.
    void shoot(const std::string& name, Theme t) {
        test::writeWindowPicture(*shotWindow, dir, name + (t == Theme::dark ? "-dark" : "-light"));
    }

    pemlark::testing::TempDirectory temp;
    std::filesystem::path dir;
    std::shared_ptr<PictureHost> host;
    std::shared_ptr<PanelsHost> panelsHost;
    std::shared_ptr<ui::Window> shotWindow;
};

// Each look gets its own window and runs through the same toggles: layers on (list alone),
// properties on (both), layers off (properties alone), layers on again (both, for the drag). The
// steps depend on each other, because toggle() flips whatever state the panel is in.
TEST_F(LayersPicturesTest, ThePanelWithItsListPropertiesRowsAndADrag) {
    for (const Theme t : THEME_ALL_CASES) {
        SCOPED_TRACE(t == Theme::dark ? "dark" : "light");
        const auto panel = panelInNewWindow();
        const auto list = panel->layersView();
        themed(t);

        panel->toggle(LayersPanelView::Panel::layers);
        settle();
        list->reloadData(false);
        settle();
        shoot("layers-panel-list", t);
        const image::Image shot = shotWindow->snapshot();
        // Reads four bytes per pixel with blue first and red third, from rows packed without
        // padding. In a shot 300 pixels wide, (150, 5) starts at byte (5 * 300 + 150) * 4 = 6600.
        // The callers pass window points as pixel positions, so this needs a shot with one pixel
        // per point.
        const auto pixel = [&](int64_t x, int64_t y) {
            const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (y * shot.width + x) * 4;
            return graphics::Color{p[2] / 255.0, p[1] / 255.0, p[0] / 255.0, 1};
        };
        const ui::TraitCollection traits{.userInterfaceStyle = uiStyle(t)};
        const graphics::Color ground = theme::colors().background_1.resolved(traits);
        const graphics::Color seen = pixel(150, 5);
        // Only the red channel is compared, with two steps of 255 allowed for rounding.
        EXPECT_NEAR(seen.red, ground.red, 2.0 / 255) << "the panel's ground";
        if (const auto ink = list->collectionView()->cell(GUID("ink"))) {
            // Six points from the right edge and three from the top lies in the row's margin,
            // clear of thumbnail, name and eye, so the pixel shows the bare selection colour. The
            // conversion to nullptr gives window coordinates.
            const graphics::Point p = ink->convertToView(graphics::Point{ink->bounds().size.width - 6, 3}, nullptr);
            const graphics::Color selected = theme::colors().accent_3.resolved(traits), row = pixel(int64_t(p.x), int64_t(p.y));
            EXPECT_NEAR(row.green, selected.green, 3.0 / 255) << "the primary row";
        }

        panel->toggle(LayersPanelView::Panel::properties);
        settle();
        shoot("layers-panel-both", t);

        const GUID ink("ink");
        // One heading and two plain tracks, which the name callback turns into Transform, Opacity
        // and Position. rows() reads them on the reload below, and only "op" is drawn selected.
        host->properties[ink] = {{ink, KeyframeChannel::channel("property_group")}, {ink, KeyframeChannel::channel("op")},
                                 {ink, KeyframeChannel::indexChannel("pos", 0)}};
        host->selectedTracks = {{ink, KeyframeChannel::channel("op")}};
        list->reloadData(false);
        settle();
        shoot("layers-panel-property-rows", t);

        panel->toggle(LayersPanelView::Panel::layers);
        settle();
        shoot("layers-panel-properties", t);
        // The list was closed for the picture above and has to be open again, because the drag
        // needs its rows on screen.
        panel->toggle(LayersPanelView::Panel::layers);
        settle();

        // A drag held over the group.
        host->properties.clear();
        list->reloadData(false);
        settle();
        // A fixed seed keeps whatever the drag draws at random the same from run to run, so the
        // pictures can be compared.
        list->collectionView()->dragController().random.seed(7);
        const auto paper = list->collectionView()->cell(GUID("paper"));
        ASSERT_TRUE(paper);
        graphics::Point finger = paper->convertToView(graphics::Point{150, 25}, nullptr);
        ui::test::sendTouch(*shotWindow, 9, ui::TouchPhase::began, finger, ui::mediaTime());
        // The finger rests for 0.6 seconds before it moves, so that the touch is taken as picking
        // the row up and not as a scroll.
        testkit::advanceAndDrainSeconds(clock, 0.6);
        const auto figure = list->collectionView()->cell(GUID("figure"));
        const graphics::Point target = figure->convertToView(graphics::Point{120, 25}, nullptr);
        // Eight straight steps of 16 ms, about one frame each: k = 4 is halfway and k = 8 lands
        // exactly on the target. The clock advances before each touch, so every move carries a
        // later time than the one before.
        for (int k = 1; k <= 8; ++k) {
            testkit::advanceAndDrainSeconds(clock, 0.016);
            ui::test::sendTouch(*shotWindow, 9, ui::TouchPhase::moved,
                                {finger.x + (target.x - finger.x) * k / 8, finger.y + (target.y - finger.y) * k / 8},
                                ui::mediaTime());
        }
        testkit::advanceAndDrainSeconds(clock, 0.5);
        shotWindow->update();
        // Checked before the picture, since without a running drag the shot would show just the
        // plain list.
        EXPECT_TRUE(list->hasActiveDrag());
        shoot("layers-panel-drag", t);
        // Cancelled, so that no finger stays down when the next look starts its own touch under
        // the same number 9.
        ui::test::sendTouch(*shotWindow, 9, ui::TouchPhase::cancelled, target, ui::mediaTime());
        settle();
        // The host serves the next look as well, and property rows left here would turn up in its
        // list-only picture. selectedTracks can stay as it is, because rows() consults it only for
        // tracks found in properties.
        host->properties.clear();
        shotWindow.reset();
    }
}

// A row's eye and a group's folder are template images drawn in the row's foreground: light on
// the dark look's rows, dark on the light look's, and after a switch of the look that of the new
// one at once, with no reload of the list.
TEST_F(LayersPicturesTest, TheRowsIconsTakeTheForegroundOfTheLookInForce) {
    const auto panel = panelInNewWindow();
    const auto list = panel->layersView();
    themed(Theme::dark);
    panel->toggle(LayersPanelView::Panel::layers);
    settle();
    list->reloadData(false);
    settle();
    const auto colour = std::dynamic_pointer_cast<LayerCell>(list->collectionView()->cell(GUID("color")));
    const auto figure = std::dynamic_pointer_cast<LayerCell>(list->collectionView()->cell(GUID("figure")));
    // Both cells are kept for the whole test. The list is not reloaded after this, so the later
    // looks are measured on the same rows.
    ASSERT_TRUE(colour && figure);
    // The darkest and the lightest luminance within the view's frame.
    const auto extremes = [&](const ui::View& view) {
        const image::Image shot = shotWindow->snapshot();
        const graphics::Point origin = view.convertToView(graphics::Point{0, 0}, nullptr);
        const graphics::Size size = view.bounds().size;
        // The range starts inside out, darkest at 1 and lightest at 0, so the first pixel read
        // sets both ends.
        std::pair<double, double> range{1, 0};
        for (int64_t y = int64_t(origin.y); y < int64_t(origin.y + size.height); ++y)
            for (int64_t x = int64_t(origin.x); x < int64_t(origin.x + size.width); ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (y * shot.width + x) * 4;
                // The Rec. 709 weights, scaled to 0 for black and 1 for white. Bytes are read blue
                // first, as in the test above.
                const double luminance = (0.2126 * p[2] + 0.7152 * p[1] + 0.0722 * p[0]) / 255;
                range = {std::min(range.first, luminance), std::max(range.second, luminance)};
            }
        return range;
    };
    const ui::View& eye = *colour->quickAction().button();
    const ui::View& folder = *figure->primaryThumbnail().button();
    // The first pass confirms the look already in force, the second switches away from it, and the
    // third shows that switching back works as well.
    for (const Theme t : {Theme::dark, Theme::light, Theme::dark}) {
        SCOPED_TRACE(t == Theme::dark ? "dark" : "light");
        themed(t);
        // The icon stands out against its ground in opposite directions, so the dark look is
        // judged by the lightest pixel in the frame and the light look by the darkest.
        if (t == Theme::dark) {
            EXPECT_GT(extremes(eye).second, 0.8) << "a light eye";
            EXPECT_GT(extremes(folder).second, 0.8) << "a light folder";
        } else {
            EXPECT_LT(extremes(eye).first, 0.3) << "a dark eye";
            EXPECT_LT(extremes(folder).first, 0.3) << "a dark folder";
        }
    }
}

TEST_F(LayersPicturesTest, TheBoneBindingAndTransformPanels) {
    // The fixture's own bones go first, so that the five below take indices 0 to 4 and their
    // parent numbers hold. Hip is the root with -1; Knee and Spine hang from it, Foot from Knee
    // (1) and Head from Spine (3).
    bones->bones.clear();
    for (const auto& [name, parent] : {std::pair{"Hip", -1}, {"Knee", 0}, {"Foot", 1}, {"Spine", 0}, {"Head", 3}}) {
        Bone b;
        b.name = name;
        b.parentIndex = parent;
        bones->bones.push_back(b);
    }
    const auto group = addLayer<GroupLayer>("Body");
    group->name = "Body";
    clip().data.animationLayerOrder.push_back(group->id());
    for (const char* child : {"Leg", "Torso", "Head"}) {
        auto layer = addLayer<VectorLayer>(child);
        layer->name = child;
        // The link is written on both sides, the child's parentGroupId and the group's children.
        // The three children stay out of animationLayerOrder, which here receives just the group
        // and the two layers added after it.
        layer->parentGroupId = group->id();
        group->children.push_back(layer->id());
    }
    for (const char* top : {"Prop", "Shadow"}) {
        auto layer = addLayer<VectorLayer>(top);
        layer->name = top;
        clip().data.animationLayerOrder.push_back(layer->id());
    }
    // Just "Prop" is placed in the transform hierarchy; the other layers are left outside it.
    clip().data.transformHierarchy.roots = {GUID("Prop")};
    bones->effectTargetId = group->id();
    // Bone 1 is Knee, the same bone that is selected in the tool below, so the bindings panel is
    // drawn for a bone that has a bound layer.
    bones->bones[1].boundLayers.insert(GUID("Leg"));
    const auto screen = std::dynamic_pointer_cast<EditorViewController>(ed().viewController());
    ASSERT_TRUE(screen);
    // Set before the refresh and the change of tool, so that a timeline asked for from here on is
    // the recording one.
    screen->timelineFactory = [](AnimationEditor&) { return std::make_shared<test::RecordingTimeline>(); };
    // The model was edited directly above, so the editor is told and refreshed before the bone
    // tool is chosen.
    ed().setNeedsRefresh(RefreshFlags::changeSelection);
    ed().refresh();
    ed().setSelectedTool(ToolType::bone);
    std::dynamic_pointer_cast<BoneTool>(ed().getTool(ToolType::bone))->setSelectedBoneIndex(1);

    for (const Theme t : THEME_ALL_CASES) {
        SCOPED_TRACE(t == Theme::dark ? "dark" : "light");
        // Draws one controller's view in a window of exactly its size and lets the window go again
        // before the next controller is shown.
        const auto page = [&](const std::shared_ptr<ui::ViewController>& controller, const std::string& name,
                              graphics::Size size) {
            shotWindow = std::make_shared<ui::Window>(size, 1);
            controller->view()->setFrame({{0, 0}, size});
            shotWindow->addSubview(controller->view());
            themed(t);
            shoot(name, t);
            shotWindow->setRootViewController(nullptr);
            shotWindow.reset();
        };
        // Each controller gets its editor, engine and bone effect id before page() first asks for
        // its view.
        auto hierarchy = std::make_shared<BoneHierarchyViewController>();
        hierarchy->editor = editor().shared_from_this();
        hierarchy->engine = engine;
        hierarchy->boneEffectId = bones->id();
        page(hierarchy, "bone-hierarchy", {300, 400});
        auto bindings = std::make_shared<BoneBindingsListViewController>();
        bindings->editor = editor().shared_from_this();
        bindings->engine = engine;
        bindings->boneEffectId = bones->id();
        bindings->host = panelsHost;
        page(bindings, "bone-bindings", {300, 400});
        auto transforms = std::make_shared<TransformHierarchyViewController>();
        transforms->editor = editor().shared_from_this();
        transforms->engine = engine;
        page(transforms, "transform-hierarchy", {400, 500});
    }
}

}  // namespace
}  // namespace pemlark

