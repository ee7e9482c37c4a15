// The picker list over a small enumeration: the first case selected and highlighted, the scroll
// to the selection after the first layout (only when asked, only once), the order of the
// callbacks for taps on the selected and on another row, a row whose title parses to no case,
// the dropdown form, and the options' font on the rows.
#include "engine/toolkit/views/PickerListView.hpp"

#include "engine/core/Theme+Colors.hpp"

#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace pemlark {

// The enumerators run from 0 to 10 and serve as indexes into NAMES below, so a new case must enter
// ALL and NAMES at the same position.
enum class PickedFormat : uint8_t { mp4, mov, gif, png, jpeg, tiff, bmp, tga, zip, psd, legacy };

template <>
struct PickerItemTraits<PickedFormat> {
    // The span only points at the array, so ALL must be static: an array local to the call would
    // be gone once the span is returned.
    static std::span<const PickedFormat> allCases() {
        static constexpr std::array<PickedFormat, 11> ALL{PickedFormat::mp4,  PickedFormat::mov,  PickedFormat::gif,
                                                          PickedFormat::png,  PickedFormat::jpeg, PickedFormat::tiff,
                                                          PickedFormat::bmp,  PickedFormat::tga,  PickedFormat::zip,
                                                          PickedFormat::psd,  PickedFormat::legacy};
        return ALL;
    }
    // The title is looked up by the case's value, png being 3 and giving "PNG". Titles also serve
    // as row ids, since row() builds its GUID from one, so they have to be distinct.
    static std::string description(PickedFormat f) {
        static constexpr std::array<const char*, 11> NAMES{"MP4", "MOV", "GIF", "PNG", "JPEG", "TIFF",
                                                           "BMP", "TGA", "ZIP", "PSD", "Legacy?"};
        return NAMES[size_t(f)];
    }
};

// Every description but the last reads back.
template <>
struct StringConversion<PickedFormat> {
    static std::optional<PickedFormat> parseFromString(std::string_view text) {
        // Legacy is skipped although its title would match, so "Legacy?" gives nullopt. That makes
        // it the one row that can be shown and tapped but not turned back into a case.
        for (const PickedFormat f : PickerItemTraits<PickedFormat>::allCases())
            if (f != PickedFormat::legacy && PickerItemTraits<PickedFormat>::description(f) == text) return f;
        return std::nullopt;
    }
    static std::optional<PickedFormat> fromString(std::string_view text) { return parseFromString(text); }
};

namespace {

using Picker = PickerListView<PickedFormat>;

class Pickers : public ::testing::Test {
protected:
    // One test also calls this by hand to get a fresh window and picker in each pass. The log is
    // not cleared here, only replaced parts are new.
    void SetUp() override {
        dispatch::drainMainQueue();
        test::useProgramLook();
        window = std::make_shared<ui::Window>(graphics::Size{300, 400}, 1);
        picker = Picker::make({{0, 0}, {100, 200}});
        // Both callbacks append to the same log, so a test sees their order as well as their
        // arguments.
        picker->onValueChanged = [this](PickedFormat f) { log += "changed " + name(f) + ";"; };
        picker->onCellTapped = [this](PickedFormat f, ui::View* cell) {
            log += "tapped " + name(f) + (cell ? " with " + cell->accessibilityIdentifier() : std::string(" alone")) + ";";
        };
    }
    static std::string name(PickedFormat f) { return PickerItemTraits<PickedFormat>::description(f); }
    void show() {
        window->addSubview(picker);
        window->layoutIfNeeded();
        picker->refresh();
        window->layoutIfNeeded();
    }
    // The pointer is empty when the collection view has no cell for the title.
    std::shared_ptr<CollectionViewProCell> row(const std::string& title) {
        return picker->collectionView()->cell(GUID(title));
    }
    void tap(const std::string& title) {
        const auto c = row(title);
        // A failed ASSERT leaves only this helper, so the calling test goes on to its own
        // expectations.
        ASSERT_TRUE(c) << title;
        // The touch is sent to the window, so a point inside the row, which is 76 by 44, is first
        // converted out of the cell's coordinates.
        const graphics::Point p = c->convertToView(graphics::Point{30, 20}, nullptr);
        ui::test::sendTouch(*window, 1, ui::TouchPhase::began, p, ui::mediaTime());
        testkit::advanceAndDrainSeconds(clock, 0.05);
        ui::test::sendTouch(*window, 1, ui::TouchPhase::ended, p, ui::mediaTime());
        // Time stands still on the manual clock unless it is advanced, so work delayed by up to
        // half a second after the release gets its chance to run here.
        testkit::advanceAndDrainSeconds(clock, 0.5);
    }
    std::optional<GUID> highlighted() { return picker->collectionView()->primarySelection(); }

    // Declared first and therefore destroyed last, so the clock outlives the window and the
    // picker.
    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<Picker> picker;
    std::string log;
};

TEST_F(Pickers, ANewPickerSelectsAndHighlightsTheFirstCase) {
    EXPECT_EQ(picker->selectedItem, PickedFormat::mp4);
    EXPECT_EQ(picker->allItems.size(), 11u);
    show();
    EXPECT_EQ(highlighted(), GUID("MP4"));
    EXPECT_EQ(*picker->collectionView()->cellAttributesFrame(GUID("MOV")), (graphics::Rect{{0, 44}, {76, 44}}));
}

TEST_F(Pickers, TheFirstLayoutScrollsToTheSelectionOnlyWhenAskedAndOnce) {
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "asked" : "not asked");
        SetUp();
        picker->options.scrollToSelectedAfterFirstLayout = asked;
        // The tenth case: at 44 points a row it starts at 9 * 44 = 396, well below the 200 points
        // the picker shows, so it can't come into view without a scroll.
        picker->selectedItem = PickedFormat::psd;
        window->addSubview(picker);
        // Unlike in show(), the refresh comes before any layout, so the rows and the selection are
        // known when the first layout decides whether to scroll.
        picker->refresh();
        picker->setNeedsLayout();
        window->layoutIfNeeded();
        const auto scroll = picker->collectionView()->scrollView();
        EXPECT_EQ(scroll->contentOffset().y > 0, asked) << scroll->contentOffset().y;
        EXPECT_EQ(picker->didInitiallyScrollToSelected(), asked);
        // Back at the top, a second scroll to the selection would show up as an offset above 0.
        scroll->setContentOffset({0, 0});
        picker->setNeedsLayout();
        window->layoutIfNeeded();
        EXPECT_EQ(scroll->contentOffset().y, 0) << "once per picker";
    }
}

TEST_F(Pickers, TapsReportInOrderAndMoveTheHighlight) {
    show();
    tap("MP4");
    EXPECT_EQ(log, "tapped MP4 with picker.MP4;") << "the selected row: no change reported";
    log.clear();
    tap("GIF");
    EXPECT_EQ(log, "changed GIF;tapped GIF with picker.GIF;");
    EXPECT_EQ(picker->selectedItem, PickedFormat::gif);
    EXPECT_EQ(highlighted(), GUID("GIF"));
}

TEST_F(Pickers, ARowThatParsesToNoCaseDoesNothing) {
    // Eleven rows of 44 points take 484, so at a height of 600 the last row has a cell to tap.
    picker->setFrame({{0, 0}, {100, 600}});
    show();
    tap("Legacy?");
    EXPECT_EQ(log, "");
    EXPECT_EQ(picker->selectedItem, PickedFormat::mp4);
    EXPECT_EQ(highlighted(), GUID("MP4"));
}

TEST_F(Pickers, TheDropdownFollowsTheSelectionAndSelectsWithoutARow) {
    show();
    DropdownControl dropdown = picker->createDropdownControlForOptions("Format");
    EXPECT_EQ(dropdown.id, GUID("fileTypePicker.options"));
    EXPECT_EQ(dropdown.label, "Format");
    EXPECT_EQ(dropdown.current(), "MP4");
    ASSERT_TRUE(dropdown.options);
    const auto& items = dropdown.options->front().items;
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items[3].title, "PNG");
    EXPECT_FALSE(items[3].icon);
    EXPECT_FALSE(dropdown.disabledIf());
    // No row takes part in a choice from the dropdown, so onCellTapped gets a null cell and logs
    // "alone", still after the change.
    dropdown.onChange(items[3], {});
    EXPECT_EQ(log, "changed PNG;tapped PNG alone;");
    EXPECT_EQ(dropdown.current(), "PNG");
    EXPECT_EQ(highlighted(), GUID("MP4")) << "the list follows only on refresh";
    picker->refresh();
    EXPECT_EQ(highlighted(), GUID("PNG"));

    // The view hierarchy and the fixture both hold the picker, so both must let go before the
    // dropdown can find it gone.
    picker->removeFromSuperview();
    picker.reset();
    EXPECT_EQ(dropdown.current(), "") << "the picker is gone";
    dropdown.onChange(items[1], {});
    EXPECT_EQ(log, "changed PNG;tapped PNG alone;");
}

TEST_F(Pickers, TheOptionsFontReachesEveryVisibleRowAtItsNextLayout) {
    show();
    const auto font = theme::sized(theme::fontPrimaryBold(), 13);
    picker->options.font = font;
    picker->collectionView()->setNeedsLayout();
    window->layoutIfNeeded();
    int rows = 0;
    for (const auto& [id, cell] : picker->collectionView()->cells()) {
        const ui::Label* label = nullptr;
        // A std::function, because the lambda calls itself by name to search nested views.
        std::function<void(const ui::View&)> find = [&](const ui::View& v) {
            for (const auto& s : v.subviews()) {
                if (const auto* l = dynamic_cast<const ui::Label*>(s.get())) label = l;
                else find(*s);
            }
        };
        find(*cell);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->font(), font) << id.text();
        ++rows;
    }
    // Without this count the test would pass with no cells at all, as the loop would check
    // nothing.
    EXPECT_GT(rows, 3);
}

}  // namespace
}  // namespace pemlark
