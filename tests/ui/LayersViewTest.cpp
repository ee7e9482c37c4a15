// The layer list and its rows on a tree host in a headless window: the row line's margins and
// indents, row heights with property rows, swipe actions per host answers, the tap and swipe
// selection model, quick-look columns, late thumbnails of reused rows, and the property rows'
// ids, selection, heading taps and hide buttons.
#include "tests/ui/LayersTestSupport.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/toolkit/collection/SwipeController.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using layerstest::ListFixture;
using Style = LayerCell::Thumbnail::Style;

// Calls rowLayout() on plain values, with no view involved. The expected positions are written as
// sums from left to right, so a failing case shows which part has moved.
TEST(LayerCellLayout, MarginsSpacingsAndColumnsFollowTheShownParts) {
    struct Case {
        const char* label;
        LayerCell::RowParts parts;
        double leftMargin, primaryX, nameX;
    };
    LayerCell::RowParts both, disclosure, none, secondaryIndicator;
    // Fields not set here keep their defaults, and the "neither" case shows that the default gap
    // after the primary thumbnail is 14.
    both.clipping = both.disclosure = true;
    disclosure.disclosure = true;
    secondaryIndicator.secondary = true;
    secondaryIndicator.secondarySize = 22;
    secondaryIndicator.spacingAfterPrimary = secondaryIndicator.spacingAfterSecondary = 6;
    // For the first case the primary thumbnail starts at 5 + 14 + 6 + 24 - 4 = 45 and the name at
    // 45 + 40 + 14 = 99. In the last case the smaller gaps of 6 around the 22-point indicator put
    // the name at 88.
    const Case cases[] = {
        {"clipping and disclosure", both, 5, 5 + 14 + 6 + 24 - 4, 5 + 14 + 6 + 24 - 4 + 40 + 14},
        {"disclosure only", disclosure, 4, 4 + 24 - 4, 4 + 24 - 4 + 40 + 14},
        {"neither", none, 14, 14, 14 + 40 + 14},
        {"a type indicator", secondaryIndicator, 14, 14, 14 + 40 + 6 + 22 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const LayerCell::RowLayout l = LayerCell::rowLayout(c.parts, {300, 50});
        EXPECT_EQ(l.leftMargin, c.leftMargin);
        EXPECT_EQ(l.primaryThumbnail.origin.x, c.primaryX);
        EXPECT_EQ(l.name.origin.x, c.nameX);
        // The name is the part that gives way: starting at 99 it is 187 wide, starting at 14 + 40
        // + 14 = 68 it is 218, and both end at 286.
        EXPECT_EQ(l.name.origin.x + l.name.size.width, 300 - 14) << "the name takes the rest";
        // The thumbnail is 40 points high in a row of 50, which leaves 5 above and below.
        EXPECT_EQ(l.primaryThumbnail.origin.y, 5) << "centred in the row";
    }
    LayerCell::RowParts icons = none;
    icons.quickLookColumns = 2;
    icons.quickAction = true;
    const auto l = LayerCell::rowLayout(icons, {300, 50});
    // The right side is filled from the edge inwards: the quick action at 248, the second column
    // at 226 and the first at 204. The name then ends at 190, with its usual gap of 14.
    EXPECT_EQ(l.quickAction.origin.x, 300 - 14 - 38);
    EXPECT_EQ(l.quickLook2.origin.x, 300 - 14 - 38 - 22);
    EXPECT_EQ(l.quickLook.origin.x, 300 - 14 - 38 - 44);
    EXPECT_EQ(l.name.origin.x + l.name.size.width + 14, l.quickLook.origin.x);
}

// Each test starts with a title bar, no selection and this tree shown from the top as C, G, G2, x,
// g1, A, at indices 0 to 5. googletest builds a new fixture for every test, so changes to the host
// do not carry over.
struct LayersViewTest : ::testing::Test, ListFixture {
    LayersViewTest() : ListFixture(LayersView::Options{.title = std::string("Layers")}) {
        setTree({"A", "G", "C"}, {{"G", {"g1", "G2"}}, {"G2", {"x"}}});
        reload();
    }
};

TEST_F(LayersViewTest, RowsAreIndentedByDepthAndPropertyRowsAddTheirHeight) {
    // Top first, each group above its children.
    std::vector<std::string> order;
    for (const auto& n : host->hierarchy->nodes()) order.push_back(n.id.text());
    EXPECT_EQ(order, (std::vector<std::string>{"C", "G", "G2", "x", "g1", "A"}));
    ASSERT_TRUE(cell("x"));
    // Frames are valid only after layout, so the cell is laid out before they are read.
    cell("x")->layoutIfNeeded();
    EXPECT_EQ(cell("x")->hierarchyDepth(), 2);
    // Each level of depth moves the row line by 12 points: x at depth 2 starts at 24 and C at
    // depth 0 starts at 0.
    EXPECT_EQ(cell("x")->container()->superview()->frame().origin.x, 24);
    EXPECT_EQ(cell("C")->container()->superview()->frame().origin.x, 0);
    EXPECT_EQ(cell("x")->propertiesList()->frame().origin.x, 16) << "property rows keep their own indent";
    EXPECT_EQ(list->collectionView()->frame().origin.y, 44) << "below the toolbar";

    const GUID g1("g1");
    host->properties[g1] = {{g1, KeyframeChannel::channel("op")}, {g1, KeyframeChannel::indexChannel("bx", 1)},
                            {g1, KeyframeChannel::indexChannel("bx", 2)}};
    // 50 points for the row line and three property rows of 30 make 140. There is no reload in
    // between, so the size has to follow the host's current answer.
    EXPECT_EQ(list->sizeForItem({*host->hierarchy->getIndex(g1), 0}), (graphics::Size{300, 140}));
    // An index past the last row gives an empty size and does not fail.
    EXPECT_EQ(list->sizeForItem({99, 0}), (graphics::Size{0, 0}));
}

TEST_F(LayersViewTest, SwipeActionsFollowTheHostsAnswers) {
    struct Case {
        const char* label;
        bool lock, duplicate, swipes;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"the editor's layers", true, true, true, {"Lock", "Duplicate", "Delete"}},
        {"the timeline's layer column", false, true, true, {"Duplicate", "Delete"}},
        {"the effects list", false, false, true, {"Delete"}},
        {"the bone and transform panels", false, true, false, {}},
    };
    // An index path is the row's place in the list followed by the section; A is the last row, so
    // this is {5, 0}.
    const PMIndexPath a{*host->hierarchy->getIndex(GUID("A")), 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The answers change without a reload, so the list has to ask the host afresh for every
        // swipe.
        host->lock = c.lock;
        host->duplicates = c.duplicate;
        host->swipes = c.swipes;
        // A row without actions gives no configuration at all and leaves titles empty. The last
        // case expects that even though duplicate is true: swipes set to false overrules the
        // others.
        const auto config = list->collectionViewProSwipeActionsFor(*list->collectionView(), SwipeDirection::left, a);
        std::vector<std::string> titles;
        if (config)
            for (const auto& action : config->actions) titles.push_back(action->title.value_or(""));
        EXPECT_EQ(titles, c.titles);
        if (config) EXPECT_EQ(config->cornerRadius, 4);
    }
    host->lock = host->duplicates = host->swipes = true;
    // With a real layer behind the id the list can see that it is locked, and the first action
    // then offers the reverse.
    const auto locked = std::make_shared<VectorLayer>(GUID("A"));
    locked->locked = true;
    host->layers[GUID("A")] = locked;
    auto config = list->collectionViewProSwipeActionsFor(*list->collectionView(), SwipeDirection::left, a);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->actions[0]->title, "Unlock");
    // The handlers are called directly with an empty completion, in place of a real swipe. Their
    // order is lock, duplicate, delete, so index 2 deletes.
    config->actions[0]->handler(*config->actions[0], [] {});
    config->actions[2]->handler(*config->actions[2], [] {});
    // x lies inside G2 while A is at the root, so the log shows that the action passes on the
    // row's actual parent.
    const PMIndexPath x{*host->hierarchy->getIndex(GUID("x")), 0};
    auto inGroup = list->collectionViewProSwipeActionsFor(*list->collectionView(), SwipeDirection::left, x);
    inGroup->actions[1]->handler(*inGroup->actions[1], [] {});
    EXPECT_EQ(host->log, (std::vector<std::string>{"unlock A", "delete A in -", "duplicate x in G2"}));

    // The background is refused because of the layer's type: the host's answers still allow all
    // three actions.
    host->layers[GUID("A")] = std::make_shared<BackgroundLayer>(GUID("A"));
    EXPECT_FALSE(list->collectionViewProSwipeActionsFor(*list->collectionView(), SwipeDirection::left, a))
        << "no row actions on the background";
}

TEST_F(LayersViewTest, TheOnlySelectedRowCannotBeSwipedAway) {
    // A is primary and nothing is secondary, so deselecting it would leave the selection empty,
    // which the host does not allow by default.
    host->primary = GUID("A");
    reload();
    const PMIndexPath a{*host->hierarchy->getIndex(GUID("A")), 0};
    // A swipe to the right toggles the selection, so no action is offered where the toggle would
    // be refused.
    EXPECT_FALSE(list->collectionViewProSwipeActionsFor(*list->collectionView(), SwipeDirection::right, a));
    ::testing::internal::CaptureStdout();
    // toggleSelection() is called directly to show that it refuses by itself and does not rely on
    // the swipe being withheld. The refusal prints a line and leaves the primary row as it was.
    list->toggleSelection(a.item);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Attempting to deselect the only selected layer is not allowed!\n");
    EXPECT_EQ(list->collectionView()->primarySelection(), GUID("A"));

    // Once the host allows an empty selection, the same row gets a single immediate action and the
    // toggle clears the primary.
    host->emptySelection = true;
    const auto config = list->collectionViewProSwipeActionsFor(*list->collectionView(), SwipeDirection::right, a);
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->immediateMode);
    EXPECT_EQ(config->actions.size(), 1u);
    list->toggleSelection(a.item);
    EXPECT_FALSE(list->collectionView()->primarySelection());
}

TEST_F(LayersViewTest, SwipingThePrimaryAwayPromotesTheTopmostSecondaryRow) {
    host->primary = GUID("C");
    // A is at index 5 and g1 at index 4. The set itself has no order, so the choice between them
    // has to come from the rows' positions.
    host->secondary = std::unordered_set<GUID>{GUID("A"), GUID("g1")};
    reload();
    const auto& view = *list->collectionView();
    EXPECT_EQ(view.secondarySelection().size(), 2u);
    // The reload may have logged requests of its own; clearing the log leaves just those of the
    // toggle.
    host->log.clear();
    list->toggleSelection(0);  // C
    EXPECT_EQ(view.primarySelection(), GUID("g1")) << "g1 is listed above A";
    EXPECT_FALSE(view.secondarySelection().contains(GUID("C")));
    // The old primary is given up before the new one is reported, and g1 is logged as a plain
    // select, without the "secondary" mark.
    EXPECT_EQ(host->log, (std::vector<std::string>{"deselect C", "select g1"}));

    // Another row toggles in and out of the secondary selection.
    list->toggleSelection(*host->hierarchy->getIndex(GUID("x")));
    EXPECT_TRUE(view.secondarySelection().contains(GUID("x")));
    list->toggleSelection(*host->hierarchy->getIndex(GUID("x")));
    EXPECT_FALSE(view.secondarySelection().contains(GUID("x")));
}

TEST_F(LayersViewTest, TapsSelectOpenActionsOrClearTheSecondarySelection) {
    auto& view = *list->collectionView();
    // A secondary row without a primary: the one state in this test where a tap drops the
    // secondary selection.
    host->secondary = std::unordered_set<GUID>{GUID("g1")};
    reload();
    list->collectionViewProDidTap(view, *cell("A"));
    EXPECT_EQ(view.primarySelection(), GUID("A"));
    EXPECT_TRUE(view.secondarySelection().empty()) << "no primary before: the secondary rows go";
    // The order matters to a host that acts on each request: the property selection is dropped
    // first, then the secondary row, and the new primary comes last.
    EXPECT_EQ(host->log, (std::vector<std::string>{"property - of A only", "deselect g1", "select A"}));

    host->log.clear();
    // The second argument makes x a secondary row beside the primary A.
    view.selectCell(GUID("x"), true);
    list->collectionViewProDidTap(view, *cell("C"));
    EXPECT_EQ(view.primarySelection(), GUID("C"));
    EXPECT_TRUE(view.secondarySelection().contains(GUID("x"))) << "with a primary the secondary rows stay";

    host->log.clear();
    // The second tap on the row that is already primary opens its actions, and no further select
    // is logged.
    list->collectionViewProDidTap(view, *cell("C"));
    EXPECT_EQ(host->log, (std::vector<std::string>{"property - of C only", "actions C"}));
}

TEST_F(LayersViewTest, ADisclosureArrowReportsCollapsingAndAGroupThumbnailTogglesIt) {
    const auto g = cell("G");
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->disclosureArrow()->isOpen());
    EXPECT_TRUE(g->primaryThumbnail().button()->isUserInteractionEnabled());
    // Only a group's thumbnail takes presses. On a plain row a touch there passes to the row,
    // which the click test below relies on.
    EXPECT_FALSE(cell("A")->primaryThumbnail().button()->isUserInteractionEnabled());
    // The host only logs the request and leaves the tree open, so the line shows what the list
    // asked for.
    g->primaryThumbnail().button()->onPress();
    EXPECT_EQ(host->log, (std::vector<std::string>{"collapse G"}));
}

TEST_F(LayersViewTest, QuickLookIconsFillASecondColumnAndAreReused) {
    const auto row = cell("A");
    const auto image = Icon::layer_controls_visibility_on.image();
    row->setQuickLookIcons(std::vector<LayerCell::QuickLookIcon>{{image, true}, {image, false}, {image, true}});
    // A column takes two icons before the next one is begun, so three icons split into 2 and 1,
    // and the disabled second icon is at place 1 of column 0.
    EXPECT_EQ(row->badges().icons(0).size(), 2u);
    EXPECT_EQ(row->badges().icons(1).size(), 1u);
    EXPECT_EQ(row->rowParts().quickLookColumns, 2);
    EXPECT_EQ(row->badges().icons(0)[1]->tintColor(), theme::colors().foreground_40) << "a disabled icon is faint";
    // Selecting the row recolours the enabled icons, while the disabled one keeps its faint tint.
    row->setSelected(true, false);
    EXPECT_EQ(row->badges().icons(0)[1]->tintColor(), theme::colors().foreground_40) << "selected or not";
    EXPECT_EQ(row->badges().icons(0)[0]->tintColor(), theme::colors().selectedForeground);
    row->setQuickLookIcons(std::vector<LayerCell::QuickLookIcon>{{image, true}});
    EXPECT_EQ(row->rowParts().quickLookColumns, 1) << "the second column hides again";
    // Image views no longer needed are kept for reuse: of the three made above one shows the
    // single icon and two wait in the cache.
    EXPECT_EQ(row->badges().cachedImageViewCount(), 2u) << "three made, one back in use";
    row->setQuickLookIcons(std::nullopt);
    EXPECT_EQ(row->rowParts().quickLookColumns, 0);
}

TEST_F(LayersViewTest, TheQuickActionFlipsItsValueAndShowsItsState) {
    const auto row = cell("A");
    bool visible = true;
    std::vector<bool> told;
    // Two different images, so that finding the second on the button proves the picture was
    // swapped.
    const auto on = Icon::layer_controls_visibility_on.image(), off = Icon::layer_controls_delete.image();
    row->setQuickAction(LayerCell::QuickActionToggle{on, off, [&](bool v) { told.push_back(v), visible = v; },
                                                     [&] { return visible; }});
    EXPECT_FALSE(row->quickAction().wrapper()->isHidden());
    // A press hands the setter the opposite of the current value, and the button then shows what
    // the getter returns: the off image in a fainter tint.
    row->quickAction().press();
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_EQ(row->quickAction().button()->image(), off);
    EXPECT_EQ(row->quickAction().button()->tintColor(), theme::colors().foreground_50);
    row->setQuickAction(std::nullopt);
    EXPECT_TRUE(row->quickAction().wrapper()->isHidden());
}

// Clicks on the selected row: on its eye the visibility alone changes; beside it the row opens
// its menu.
TEST_F(LayersViewTest, AClickOnTheEyeOfTheSelectedRowOnlyTogglesIt) {
    auto& view = *list->collectionView();
    // The row has to be the primary one first, because only then does a tap open the actions; a
    // click on the eye that also reached the row would show in the log.
    list->collectionViewProDidTap(view, *cell("A"));
    ASSERT_EQ(view.primarySelection(), GUID("A"));
    const auto row = cell("A");
    bool visible = true;
    std::vector<bool> told;
    row->setQuickAction(LayerCell::QuickActionToggle{Icon::layer_controls_visibility_on.image(),
                                                     Icon::layer_controls_visibility_off.image(),
                                                     [&](bool v) { told.push_back(v), visible = v; }, [&] { return visible; }});
    // Lays out the new quick action, so that the centre computed for the click is its real
    // position.
    window->update();
    const auto centreOf = [&](const ui::View& v) {
        return v.convertToView(graphics::Point{v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
    };
    double time = ui::mediaTime();
    host->log.clear();
    // The two clicks carry different pointer numbers and times a second apart, so they count as
    // separate clicks.
    ui::test::sendClick(*window, 1, centreOf(*row->quickAction().button()), time += 1);
    // Gives a tap that is recognised late the time to arrive, so that an empty log really means
    // the row was not tapped.
    wait(0.5);
    window->update();
    EXPECT_EQ(told, std::vector<bool>{false});
    // The message is built only when the check fails, and then the log has an entry, so front() is
    // never called on an empty log.
    EXPECT_TRUE(host->log.empty()) << host->log.front();

    ui::test::sendClick(*window, 2, centreOf(*row->primaryThumbnail().button()), time += 1);
    wait(0.5);
    window->update();
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_EQ(host->log, (std::vector<std::string>{"property - of A only", "actions A"}));
}

TEST_F(LayersViewTest, ATypeIndicatorIsSmallRoundAndFollowsTheSelection) {
    const auto row = cell("A");
    // The last flag turns the secondary thumbnail on; the type indicator is drawn there.
    row->set(false, false, true, true);
    row->secondaryThumbnail().set(Style::typeIndicator);
    EXPECT_EQ(row->secondaryThumbnail().buttonWidth(), 22);
    // Half the width of 22, which makes the button a circle.
    EXPECT_EQ(row->secondaryThumbnail().button()->layer().cornerRadius(), 11);
    EXPECT_EQ(row->rowParts().spacingAfterPrimary, 6);
    // The tint has to change both ways, so the row is selected and then released again.
    row->setSelected(true, false);
    EXPECT_EQ(row->secondaryThumbnail().button()->tintColor(), theme::colors().selectedForeground_80);
    row->setSelected(false, false);
    EXPECT_EQ(row->secondaryThumbnail().button()->tintColor(), theme::colors().foreground_80);
}

// A picture of the layer shows whole inside its 40-point box, as wide pages' layers are; an icon
// keeps its own size, also in a row reused from a picture.
TEST_F(LayersViewTest, AThumbnailPictureIsFittedIntoItsBoxAndAnIconKeepsItsSize) {
    // 80 x 40 points, blue with a red band of 10 points at each side.
    image::Image pixels;
    pixels.width = 80;
    pixels.height = 40;
    pixels.pixels.resize(size_t(80 * 40 * 4));
    for (int64_t y = 0; y < 40; ++y)
        for (int64_t x = 0; x < 80; ++x) {
            std::byte* p = pixels.pixels.data() + (y * 80 + x) * 4;
            // Columns 0 to 9 and 70 to 79 are red, so the outer edges of the picture can be told
            // from its middle after scaling.
            const bool band = x < 10 || x >= 70;
            p[0] = std::byte(band ? 0 : 255);  // blue
            p[1] = std::byte(0);
            p[2] = std::byte(band ? 255 : 0);  // red
            p[3] = std::byte(255);
        }
    const auto row = cell("A");
    ASSERT_TRUE(row);
    row->primaryThumbnail().set(Style::image);
    row->primaryThumbnail().set(ui::Image::make(std::move(pixels)));
    window->update();
    const auto& button = row->primaryThumbnail().button();
    const graphics::Rect box = button->convertToView(button->bounds(), nullptr);
    ASSERT_EQ(box.size, (graphics::Size{40, 40}));
    const image::Image shot = window->snapshot();
    // Takes an offset within the box and returns red and then blue, whichever order the snapshot
    // stores them in.
    const auto at = [&](double dx, double dy) {
        const int64_t x = int64_t(box.minX() + dx), y = int64_t(box.minY() + dy);
        const std::byte* p = shot.pixels.data() + (y * shot.width + x) * 4;
        const int b = int(p[0]), r = int(p[2]);
        return shot.pixelOrder == image::PixelOrder::bgra ? std::pair{r, b} : std::pair{b, r};
    };
    // Fitted at half size the picture is 40 by 20 points and lies between y = 10 and 30 of the
    // box, with red bands 5 points wide. So 1 and 38.5 fall inside the bands, which a picture
    // cropped to fill the box would have lost.
    EXPECT_GT(at(1, 20).first, 200) << "the left band shows at the box's left edge";
    EXPECT_GT(at(38.5, 20).first, 200) << "and the right band at its right edge";
    EXPECT_GT(at(20, 20).second, 200) << "the middle is blue";
    // y = 4 lies above the fitted picture, which starts at 10.
    EXPECT_GT(at(20, 4).first, 150) << "above the fitted picture the box shows its light checker";

    // The same thumbnail changes from a picture to an icon, as happens when a row is reused; the
    // fitting used for the picture must not stay behind.
    row->primaryThumbnail().set(Style::icon);
    button->setImage(Icon::layer_controls_folder.image());
    button->layoutIfNeeded();
    const graphics::Size icon = Icon::layer_controls_folder.image()->size();
    ASSERT_LT(icon.width, 40);
    EXPECT_EQ(button->imageView()->frame().size, icon) << "an icon is not blown up to the box";
    // The icon is centred by its own width: one 24 points wide would start at 8.
    EXPECT_EQ(button->imageView()->frame().origin.x, (40 - icon.width) / 2);
}

TEST(LayerPropertyList, RowsSelectionHeadingsAndHideButtons) {
    // Keeps the selection as the real owner would, so the list can read it back after each
    // request, and logs the requests in order.
    struct Owner : LayerPropertyListViewDelegate {
        std::vector<KeyframeTrack> tracks;
        std::unordered_set<KeyframeTrack> selected;
        std::vector<std::string> log;
        std::vector<KeyframeTrack> getVisiblePropertyIds(LayerPropertyListView&) override { return tracks; }
        double getPropertyCellHeight(LayerPropertyListView&) override { return 30; }
        std::unordered_set<KeyframeTrack> getSelectedProperties(LayerPropertyListView&) override { return selected; }
        std::optional<std::string> getNameForProperty(LayerPropertyListView&, const KeyframeTrack& t) override {
            return t.channel.stringValue();
        }
        void hideProperty(const KeyframeTrack& t, LayerPropertyListView&) override {
            log.push_back("hide " + t.channel.stringValue());
        }
        void selectProperty(const KeyframeTrack& t, bool others, LayerPropertyListView&) override {
            log.push_back("select " + t.channel.stringValue() + (others ? " only" : ""));
            // Selecting with others set replaces the selection; otherwise the track is added to
            // it.
            if (others) selected.clear();
            selected.insert(t);
        }
        void deselectProperty(const KeyframeTrack& t, LayerPropertyListView&) override {
            log.push_back("deselect " + t.channel.stringValue());
            selected.erase(t);
        }
    };
    dispatch::drainMainQueue();
    test::useProgramLook();
    auto window = std::make_shared<ui::Window>(graphics::Size{300, 200}, 1);
    auto list = LayerPropertyListView::make({{0, 0}, {300, 200}});
    window->addSubview(list);
    auto owner = std::make_shared<Owner>();
    list->delegate = owner;
    const GUID L("L");
    const KeyframeTrack heading{L, KeyframeChannel::channel("property_group")}, op{L, KeyframeChannel::channel("op")},
        bx1{L, KeyframeChannel::indexChannel("bx", 1)}, bx2{L, KeyframeChannel::indexChannel("bx", 2)};
    // A row's id joins the layer's id and the channel's text, index included, so two tracks of the
    // same property on one layer still get different rows.
    EXPECT_EQ(LayerPropertyListView::rowId(bx1).text(), "L//bx.1");
    EXPECT_NE(LayerPropertyListView::rowId(bx1), LayerPropertyListView::rowId(bx2));

    auto& view = *list->collectionView();
    const auto cellOf = [&](const KeyframeTrack& t) { return view.cell(LayerPropertyListView::rowId(t)); };
    const auto hideShown = [&](const KeyframeTrack& t) {
        auto c = cellOf(t);
        c->layoutIfNeeded();
        // Finds the hide button by its type, two levels down in the cell's views, so it depends on
        // how the cell is nested. A cell without such a button counts as not showing one.
        for (const auto& v : c->subviews()[0]->subviews()[0]->subviews())
            if (dynamic_cast<Button*>(v.get())) return !v->isHidden();
        return false;
    };

    owner->tracks = {op};
    list->refresh(false);
    window->update();
    EXPECT_FALSE(hideShown(op)) << "a list of one row";

    owner->tracks = {heading, op, bx1, bx2};
    owner->selected = {op, bx1};
    list->refresh(false);
    window->update();
    EXPECT_EQ(view.secondarySelection(),
              (std::unordered_set<GUID>{LayerPropertyListView::rowId(op), LayerPropertyListView::rowId(bx1)}));
    // A refresh takes over the owner's selection as it stands: op, selected before, has to drop
    // out.
    owner->selected = {bx1};
    list->refresh(false);
    EXPECT_EQ(view.secondarySelection(), (std::unordered_set<GUID>{LayerPropertyListView::rowId(bx1)}));
    EXPECT_TRUE(hideShown(op));
    EXPECT_FALSE(hideShown(heading)) << "a heading never";

    owner->log.clear();
    list->collectionViewProDidTap(view, *cellOf(heading));
    // A tap on a heading selects its whole group. The heading goes first and alone, which clears
    // the old selection, and the tracks listed under it are then added one by one.
    EXPECT_EQ(owner->log, (std::vector<std::string>{"select property_group only", "select op", "select bx.1", "select bx.2"}));

    owner->log.clear();
    owner->selected = {op};
    // bx2 is the fourth of the four tracks, so its index is 3.
    const PMIndexPath bx2Path{3, 0};
    EXPECT_FALSE(list->collectionViewProSwipeActionsFor(view, SwipeDirection::left, bx2Path));
    auto swipe = list->collectionViewProSwipeActionsFor(view, SwipeDirection::right, bx2Path);
    ASSERT_TRUE(swipe);
    EXPECT_TRUE(swipe->immediateMode);
    // The same action is run twice and looks up the selection each time, so it first selects the
    // track and then deselects it.
    swipe->actions[0]->handler(*swipe->actions[0], [] {});
    swipe->actions[0]->handler(*swipe->actions[0], [] {});
    EXPECT_EQ(owner->log, (std::vector<std::string>{"select bx.2", "deselect bx.2"}));
    EXPECT_TRUE(owner->selected.contains(op)) << "the others are left alone";

    owner->tracks.clear();
    // An empty track list removes the cells and the selection with them, although the owner still
    // has op marked as selected.
    list->refresh(false);
    EXPECT_TRUE(view.secondarySelection().empty());
    EXPECT_TRUE(view.cells().empty());
}

}  // namespace
}  // namespace pemlark
