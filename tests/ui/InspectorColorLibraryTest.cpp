// The colour row (its swatch, its answers to the picker, picked colours turned into fills) and the
// library row (its title, arrow and thumbnail, thumbnails arriving out of order, what the library
// may do from it), without an editor behind the inspector.
#include "InspectorTestSupport.hpp"

#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/inspector/ColorControlCell.hpp"
#include "engine/ui/inspector/LibraryControlCell.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pemlark {
namespace {

using inspectortest::InspectorHost;

// Two stops, opaque red at 0 and half-transparent blue at 1. The swatch test counts on exactly two
// colours, so adding a stop here changes what it must expect.
GradientFill colorLibraryGradient() {
    GradientFill g;
    g.gradient.add(RGBAColor(1, 0, 0, 1), 0);
    g.gradient.add(RGBAColor(0, 0, 1, 0.5f), 1);
    return g;
}

class InspectorColorLibrary : public inspectortest::InspectorTest {};

TEST_F(InspectorColorLibrary, TheSwatchShowsAGradientOrAColourAtTheRightEdge) {
    InspectorHost host;
    // The control's callback captures this variable by reference, so assigning a new fill later
    // and refreshing is enough to change what the same row shows.
    Fill fill = Fill::gradient(colorLibraryGradient());
    const auto row = showOne<ColorControlCell>(host, ColorControl{.id = GUID("c"), .label = "A long label for the fill colour",
                                                                  .current = [&] { return fill; }});
    ASSERT_TRUE(row);
    const graphics::Rect box = row->toolbar()->view()->frame();
    // The swatch is 50 by 50 and starts 58 points before the row's right edge, which leaves 8
    // points beside it. Its y is (47 - 50) / 2.0 = -1.5, so it overhangs the top a little. The 2.0
    // matters: whole-number division would give -1.
    EXPECT_EQ(box, (graphics::Rect{{row->bounds().width() - 58, (47 - 50) / 2.0}, {50, 50}}));
    ASSERT_TRUE(row->colorButtonView()->gradientLayer());
    EXPECT_EQ(row->colorButtonView()->gradientLayer()->colors().size(), 2u);

    fill = Fill::color(RGBAColor(0.2f, 0.4f, 0.6f, 0.5f));
    host.inspector->refresh();
    // The layer itself must survive the change to a plain colour, since it is dereferenced here.
    // Only its list of colours is emptied.
    EXPECT_TRUE(row->colorButtonView()->gradientLayer()->colors().empty()) << "the gradient cleared";
    const auto background = row->colorButtonView()->colorView()->backgroundColor();
    ASSERT_TRUE(background);
    const graphics::Color c = background->resolved({});
    // The components start as floats, and 0.2f is not exactly 0.2, so these comparisons need a
    // tolerance.
    EXPECT_NEAR(c.red, 0.2, 1e-6);
    EXPECT_NEAR(c.alpha, 0.5, 1e-6) << "with its alpha";
}

TEST_F(InspectorColorLibrary, TheRowAnswersThePickerFromItsControl) {
    InspectorHost host;
    Fill fill = Fill::gradient(colorLibraryGradient());
    std::vector<ContinuousValue<Fill>> heard;
    const auto row = showOne<ColorControlCell>(host, ColorControl{
        .id = GUID("c"), .label = "Fill", .current = [&] { return fill; },
        .onChange = [&](const ContinuousValue<Fill>& v) { heard.push_back(v); }, .canSelectAlpha = true, .canSelectGradient = false});
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->getPrimaryColor().gradient);
    EXPECT_FALSE(row->getPrimaryColor().rgba);
    // There is no refresh between this assignment and the next question, so the row has to read
    // the control's current fill at the moment it is asked and cannot answer from a stored copy.
    fill = Fill::color(RGBAColor::white);
    EXPECT_EQ(row->getPrimaryColor().rgba, RGBAColor::white);
    EXPECT_FALSE(row->getPrimaryColor().gradient);
    EXPECT_FALSE(row->getSecondaryColor());
    // The control sets the two permissions to opposite values, so a row that swapped them would
    // fail on both lines.
    EXPECT_FALSE(row->colorPickerCanSelectGradient());
    EXPECT_TRUE(row->colorPickerCanSelectTransparency());
    EXPECT_FALSE(row->colorPickerShouldSelectInitialColorSlotBasedOnTransparency());
    EXPECT_EQ(row->getContentRectForNewGradient(), Rect({0, 0}, {100, 100}));

    // No picker was opened from this row: what arrives is dropped.
    row->colorPickerDidSelectPrimaryColor({ColorInfo{RGBAColor::black, std::nullopt}, ContinuousInputState::began});
    EXPECT_TRUE(heard.empty());
}

TEST_F(InspectorColorLibrary, TheLibraryRowTitlesTheLibraryAndHidesItsArrowForThumbnails) {
    InspectorHost host;
    std::optional<BrushTextureThumbnailHandle> wanted;
    LibraryControl c{.id = GUID("lib"), .label = "Grain", .resourceType = -2, .brushTextureThumbnailHandle = [&] { return wanted; },
                     .current = [] { return std::string("Paper"); }};
    const auto row = showOne<LibraryControlCell>(host, c);
    ASSERT_TRUE(row);
    LibraryViewController library;
    EXPECT_EQ(row->getTitle(library), "Grain") << "no library title: the label";
    EXPECT_EQ(row->valueLabel()->text(), "Paper");
    EXPECT_TRUE(row->disclosureArrow()->isHidden()) << "a thumbnail callback, though it gives no handle";
    EXPECT_TRUE(row->allowsEditing(library)) << "brush textures may be organised";
    EXPECT_EQ(row->getResourceTypeForSelection(library), -2);

    // The same control is changed in four places: id, library title, resource type and thumbnail
    // callback. Assigning {} leaves the callback empty, and that brings the arrow back. The label
    // is still "Grain", so the title expected below can come only from libraryTitle.
    c.id = GUID("lib2");
    c.libraryTitle = "Textures";
    c.resourceType = 4;
    c.brushTextureThumbnailHandle = {};
    const auto plain = showOne<LibraryControlCell>(host, c);
    EXPECT_EQ(plain->getTitle(library), "Textures");
    EXPECT_FALSE(plain->disclosureArrow()->isHidden());
    EXPECT_FALSE(plain->allowsEditing(library));

    // A depth of 1 means only the root is on the stack. Settling first gives a push, if one had
    // been started, the time to show up in the count.
    plain->openLibrary();
    host.settle();
    EXPECT_EQ(host.depth(), 1u) << "without an editor the library does not open";
}

// Builds a square image with four bytes for each pixel, all 255, so a side of 4 needs 4 * 4 * 4 =
// 64 bytes. The buffer has to match width and height. Callers choose different sides so that the
// width tells afterwards which image is on show.
std::shared_ptr<BrushTextureThumbnail> colorLibraryThumbnail(const BrushTextureThumbnailHandle& handle, int64_t side) {
    auto thumbnail = std::make_shared<BrushTextureThumbnail>(handle);
    image::Image pixels;
    pixels.width = pixels.height = side;
    pixels.pixels.assign(size_t(side * side * 4), std::byte{255});
    thumbnail->setImage(image::SharedImage::make(std::move(pixels)));
    return thumbnail;
}

TEST_F(InspectorColorLibrary, ALateThumbnailOfAnEarlierHandleNeverReplacesTheCurrentOne) {
    InspectorHost host;
    const BrushTextureThumbnailHandle first(GUID("t1-thumb"), GUID("t1")), second(GUID("t2-thumb"), GUID("t2"));
    BrushTextureThumbnailHandle wanted = first;
    const auto row = showOne<LibraryControlCell>(host, LibraryControl{.id = GUID("lib"), .label = "Grain",
                                                                       .brushTextureThumbnailHandle = [&] { return std::optional(wanted); },
                                                                       .current = [] { return std::string(); }});
    ASSERT_TRUE(row);
    // The row was first shown wanting the first handle. The refresh makes the second one current
    // before either image is delivered.
    wanted = second;
    host.inspector->refresh();
    // The current handle's image is 4 wide and the outdated one 2 wide. The outdated one comes
    // last, so a row that took whatever arrived most recently would end with a width of 2.
    row->applyLoadedThumbnail(second, colorLibraryThumbnail(second, 4));
    row->applyLoadedThumbnail(first, colorLibraryThumbnail(first, 2));  // arrives late
    ASSERT_TRUE(row->thumbImageView()->image());
    EXPECT_EQ(row->thumbImageView()->image()->size().width, 4) << "the later handle's";
    // The handle is the current one, so a check of the handle alone would let this null through
    // and wipe the image.
    row->applyLoadedThumbnail(second, nullptr);  // a failed load
    EXPECT_TRUE(row->thumbImageView()->image()) << "a failure changes nothing";
    // Pooling has to drop the image, or the next control given this cell could show a thumbnail
    // that is not its own.
    row->cellWillBePooledForReuse();
    EXPECT_FALSE(row->thumbImageView()->image());
}

}  // namespace
}  // namespace pemlark
