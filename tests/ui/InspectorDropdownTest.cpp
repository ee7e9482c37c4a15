// The dropdown row and its list: row ids, the current item matched by title (first match), the
// value label's font, a longer label on a row shown again, options before dynamic options, the
// handler's context (dismiss, one level deeper, neither) and the row's text once the list has
// gone, the left inset, a list refreshed by the inspector while open and forgotten and closed by
// a pooled row, a list whose row was reused for another row reaching no handler, and the disabled
// row.
#include "InspectorTestSupport.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/ui/inspector/DropDownControlCell.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Label.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using inspectortest::InspectorHost;

DropdownControl::Group dropdownGroup(std::optional<std::string> title, std::vector<std::string> titles) {
    DropdownControl::Group g{std::move(title), {}};
    for (auto& t : titles) g.items.push_back({.title = std::move(t)});
    return g;
}

class InspectorDropdown : public inspectortest::InspectorTest {
protected:
    // A control over `value`; the handler records the item and runs `then` with the context.
    DropdownControl control(std::vector<DropdownControl::Group> groups) {
        return DropdownControl{.id = GUID("dd"), .label = "Mode", .current = [this] { return value; },
                               .onChange = [this](const DropdownControl::Item& item, const DropdownControl::DropdownContext& c) {
                                   picked.push_back(item.title);
                                   value = item.title;
                                   if (then) then(c);
                               },
                               .options = std::move(groups)};
    }
    std::shared_ptr<DropDownControlCell> showRow(InspectorHost& host, DropdownControl c) {
        host.show({InspectorControlGroup(std::vector<AnyInspectorControl>{std::move(c)})});
        return host.cell<DropDownControlCell>(GUID("dd"));
    }
    std::string value = "b";
    std::vector<std::string> picked;
    std::function<void(const DropdownControl::DropdownContext&)> then;
};

TEST_F(InspectorDropdown, RowIdsAndTheCurrentItemMatchedByTitle) {
    DropdownViewController list;
    list.controlId = GUID("dd");
    EXPECT_EQ(list.rowId(1, 2).text(), "dd__1_2") << "no dynamic id: two underscores";
    list.dynamicId = GUID("layer7");
    EXPECT_EQ(list.rowId(1, 2).text(), "dd_layer7_1_2");
    list.controlId.reset();
    EXPECT_NE(list.rowId(0, 0), list.rowId(0, 0)) << "without a control id, random every time";

    InspectorHost host;
    const auto row = showRow(host, control({dropdownGroup("", {"a", "b"}), dropdownGroup("Again", {"b", "c"})}));
    ASSERT_TRUE(row);
    row->presentDropdown();
    host.settle();
    const auto open = row->presentedDropdown();
    ASSERT_TRUE(open);
    EXPECT_EQ(host.top(), open.get());
    EXPECT_EQ(open->selectedItemId(), GUID("dd__0_1")) << "the first of two equal titles";
    EXPECT_EQ(open->collectionView()->primarySelection(), GUID("dd__0_1"));
    EXPECT_FALSE(open->collectionFlowLayoutTitleForSection(0)) << "an empty title has no header";
    const auto header = open->collectionFlowLayoutTitleForSection(1);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->title, "AGAIN");
    EXPECT_EQ(header->height, 40);
    value = "zzz";
    EXPECT_FALSE(open->selectedItemId()) << "no match, no selection";
}

TEST_F(InspectorDropdown, TheValueLabelFollowsTheMatchingItemsFont) {
    InspectorHost host;
    auto groups = std::vector{dropdownGroup(std::nullopt, {"plain", "serif"})};
    groups[0].items[1].font = text::PlatformFont::systemFont(12);
    const auto row = showRow(host, control(groups));
    ASSERT_TRUE(row);
    const auto shown = row->valueLabel();
    const auto isPlatformDefault = [&] { return !shown->font() || shown->font() == ui::Label::defaultFont(); };
    value = "plain";
    host.inspector->refresh();
    EXPECT_TRUE(isPlatformDefault()) << "never the theme's font the label was made with";
    value = "serif";
    host.inspector->refresh();
    ASSERT_TRUE(shown->font());
    EXPECT_EQ(shown->font()->pointSize(), 20);
    EXPECT_EQ(shown->font()->familyName(), groups[0].items[1].font->familyName());
    value = "plain";
    host.inspector->refresh();
    EXPECT_TRUE(isPlatformDefault());
    EXPECT_EQ(shown->text(), "plain");
}

// A row shown again for a control with a longer label (a pooled row taken for the next layer's
// panel) lays the label out on one line when there is room, as a fresh row does: the label is
// not measured at the width its earlier, shorter text had.
TEST_F(InspectorDropdown, ALongerLabelOnARowShownAgainTakesTheWidthItNeeds) {
    InspectorHost host;
    auto c = control({dropdownGroup(std::nullopt, {"a", "b"})});
    c.label = "Joins";
    const auto row = showRow(host, c);
    ASSERT_TRUE(row);
    const auto label = row->label();
    ASSERT_TRUE(label);
    for (const std::string text : {"Stroke Alignment", "Style", "Joins"}) {
        c.label = text;
        EXPECT_EQ(showRow(host, c), row) << "the same row";
        const graphics::Size natural = label->sizeThatFits({INFINITY, INFINITY});
        EXPECT_GE(label->bounds().width(), natural.width) << text << " on one line";
        EXPECT_EQ(label->bounds().height(), natural.height) << text;
    }
}

TEST_F(InspectorDropdown, OptionsWinOverDynamicOptions) {
    InspectorHost host;
    int calls = 0;
    DropdownControl c = control({dropdownGroup(std::nullopt, {"a"})});
    c.dynamicOptions = [&] {
        ++calls;
        return std::vector{dropdownGroup(std::nullopt, {"dynamic"})};
    };
    const auto row = showRow(host, c);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(row->groups()[0].items[0].title, "a");
    c.options.reset();
    const auto dynamicRow = showRow(host, c);
    EXPECT_GT(calls, 0);
    EXPECT_EQ(dynamicRow->groups()[0].items[0].title, "dynamic");
}

TEST_F(InspectorDropdown, TheHandlersContextDismissesGoesDeeperOrLeavesTheListOpen) {
    struct Case {
        const char* name;
        std::function<void(const DropdownControl::DropdownContext&)> then;
        size_t depthAfter;
    };
    const std::vector<Case> cases = {
        {"dismiss", [](const DropdownControl::DropdownContext& c) { c.dismiss(); }, 1},
        {"push", [](const DropdownControl::DropdownContext& c) { c.pushSuboptions({dropdownGroup(std::nullopt, {"x", "y"})}); }, 3},
        {"neither", {}, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        InspectorHost host;
        value = "a";
        picked.clear();
        then = k.then;
        const auto row = showRow(host, control({dropdownGroup(std::nullopt, {"a", "b", "c"})}));
        host.tap(*row);
        host.settle();
        const auto list = row->presentedDropdown();
        ASSERT_TRUE(list);
        ASSERT_EQ(host.depth(), 2u) << "a tap on the row pushes the list";
        const auto item = list->collectionView()->cell(GUID("dd__0_2"));
        ASSERT_TRUE(item);
        host.tap(*item);
        host.settle();
        EXPECT_EQ(picked, std::vector<std::string>{"c"});
        EXPECT_EQ(host.depth(), k.depthAfter);
        if (k.depthAfter == 2) {
            EXPECT_EQ(list->collectionView()->primarySelection(), GUID("dd__0_2")) << "the tapped item selected";
        }
        if (k.depthAfter == 3) {
            EXPECT_EQ(row->presentedDropdown(), list) << "the row keeps the first list";
            EXPECT_NE(host.top(), list.get());
        }
        // Left by its back button where the handler left it open: back on the root, the row reads
        // the pick though nothing else refreshed the inspector.
        while (host.depth() > 1) {
            ASSERT_TRUE(host.inspector->navigationController()->backButton());
            host.tap(*host.inspector->navigationController()->backButton());
            host.settle();
        }
        const auto shown = host.cell<DropDownControlCell>(GUID("dd"));
        ASSERT_TRUE(shown && shown->valueLabel());
        EXPECT_EQ(shown->valueLabel()->text(), "c") << "the row shows the pick once the list has gone";
    }
}

TEST_F(InspectorDropdown, ALeftInsetOf24PlacesRowsAndButton) {
    PropertyInspectorView::Options options;
    options.dropdownLeftInset = 24;
    InspectorHost host({360, 640}, options);
    DropdownControl c = control({dropdownGroup(std::nullopt, {"a", "b"})});
    c.button = Button::make(ui::ButtonType::system);
    c.button->setTitle("Import");
    const auto row = showRow(host, c);
    row->presentDropdown();
    host.settle();
    const auto list = row->presentedDropdown();
    const auto item = list->collectionView()->cell(GUID("dd__0_0"));
    ASSERT_TRUE(item);
    const graphics::Rect r = item->convertToView(item->bounds(), list->view().get());
    EXPECT_EQ(r.minX(), 24);
    EXPECT_EQ(r.width(), 360 - 24);
    EXPECT_EQ(r.minY(), 50 + 50) << "6 points below the 44-point button at 50";
    const graphics::Rect b = c.button->convertToView(c.button->bounds(), list->view().get());
    EXPECT_EQ(b.minX(), 38);
    EXPECT_EQ(b.height(), 44);
}

TEST_F(InspectorDropdown, AnOpenListFollowsTheInspectorsReloadsUntilItsRowIsPooled) {
    InspectorHost host;
    GUID dynamic("first");
    DropdownControl c = control({dropdownGroup(std::nullopt, {"a", "b", "c"})});
    c.dynamicId = [&] { return std::optional<GUID>(dynamic); };
    const auto row = showRow(host, c);
    row->presentDropdown();
    host.settle();
    const auto list = row->presentedDropdown();
    EXPECT_FALSE(list->dynamicId) << "until the next refresh";
    value = "c";  // changed elsewhere, say by an undo
    host.inspector->refresh();
    EXPECT_EQ(list->dynamicId, GUID("first"));
    EXPECT_EQ(list->collectionView()->primarySelection(), GUID("dd_first_0_2"));
    dynamic = GUID("second");
    host.inspector->refresh();
    EXPECT_EQ(list->collectionView()->primarySelection(), GUID("dd_second_0_2")) << "new row ids for another object";

    row->cellWillBePooledForReuse();
    EXPECT_FALSE(row->presentedDropdown());
    value = "a";
    host.inspector->refresh();
    EXPECT_EQ(list->collectionView()->primarySelection(), GUID("dd_second_0_2")) << "a pooled row no longer updates it";
    host.update();
    host.settle();
    EXPECT_EQ(host.depth(), 1u) << "and the list has closed";
}

// The rows rebuilt under an open list (its row's control gone, then another row shown): the
// pooled row is handed to the other row. A tap that reaches the list before it closes (two, as a
// quick user gives) reaches neither row's handler, where it used to reach the other row's with an
// item it does not know; the list closes, with any list of sub-options above it, and the reused
// row opens its own list for its own control.
TEST_F(InspectorDropdown, AListWhoseRowIsReusedForAnotherRowReachesNoHandlerAndCloses) {
    std::vector<std::string> heard;
    // A row whose items carry its kind: its handler names a foreign item.
    const auto row = [&heard](const std::string& id, const std::string& kind, std::vector<std::string> titles) {
        DropdownControl::Group g;
        for (auto& t : titles) g.items.push_back({.title = std::move(t), .data = kind});
        return DropdownControl{.id = GUID(id), .label = id, .current = [] { return std::string(); },
                               .onChange = [&heard, id, kind](const DropdownControl::Item& item, const DropdownControl::DropdownContext& c) {
                                   const auto* k = std::any_cast<std::string>(&item.data);
                                   heard.push_back(id + (k && *k == kind ? " " : " foreign ") + item.title);
                                   if (item.title == "More") c.pushSuboptions({dropdownGroup(std::nullopt, {"Deeper"})});
                               },
                               .options = std::vector<DropdownControl::Group>{g}};
    };
    struct Case {
        const char* name;
        bool deeper;  // a list of sub-options open above the row's list
    };
    for (const Case& k : {Case{"the row's list", false}, Case{"a list of sub-options above it", true}}) {
        SCOPED_TRACE(k.name);
        heard.clear();
        InspectorHost host;
        host.show({InspectorControlGroup(std::vector<AnyInspectorControl>{row("target", "bone", {"None", "B1", "More"})})});
        const auto opened = host.cell<DropDownControlCell>(GUID("target"));
        ASSERT_TRUE(opened);
        host.tap(*opened);
        host.settle();
        const auto list = opened->presentedDropdown();
        ASSERT_TRUE(list);
        std::shared_ptr<DropdownViewController> tapped = list;
        if (k.deeper) {
            host.tap(*list->collectionView()->cell(GUID("target__0_2")));
            host.settle();
            ASSERT_EQ(host.depth(), 3u);
            tapped = std::dynamic_pointer_cast<DropdownViewController>(host.inspector->navigationController()->viewControllers().back());
            ASSERT_TRUE(tapped);
            heard.clear();
        }
        ASSERT_EQ(host.depth(), k.deeper ? 3u : 2u);

        // Two rebuilds in one turn: the first pools the row, the second hands it out again.
        host.inspector->setControlGroups({});
        host.inspector->setControlGroups(
            {InspectorControlGroup(std::vector<AnyInspectorControl>{row("blend", "mode", {"Normal", "Multiply", "Screen"})})});
        ASSERT_EQ(host.cell<DropDownControlCell>(GUID("blend")), opened) << "the pooled row handed to the other row";
        EXPECT_FALSE(opened->presentedDropdown());
        for (int i = 0; i < 2; ++i) {
            const auto item = tapped->collectionView()->cells().begin()->second;
            ASSERT_TRUE(item);
            tapped->collectionViewProDidTap(*tapped->collectionView(), *item);
        }
        EXPECT_EQ(heard, std::vector<std::string>{}) << "neither row's handler";

        host.update();
        host.settle();
        EXPECT_EQ(host.depth(), 1u) << "the lists closed with their row";
        EXPECT_EQ(host.top(), &host.root());
        host.tap(*opened);
        host.settle();
        const auto own = opened->presentedDropdown();
        ASSERT_TRUE(own);
        EXPECT_NE(own, list);
        host.tap(*own->collectionView()->cell(GUID("blend__0_1")));
        EXPECT_EQ(heard, std::vector<std::string>{"blend Multiply"}) << "its own list reaches its own control";
    }
}

TEST_F(InspectorDropdown, ADisabledRowIsDimmedAndTakesNoTouches) {
    InspectorHost host;
    bool disabled = true;
    DropdownControl c = control({dropdownGroup(std::nullopt, {"a"})});
    c.disabledIf = [&] { return disabled; };
    const auto row = showRow(host, c);
    EXPECT_EQ(row->label()->alpha(), 0.3);
    EXPECT_EQ(row->valueLabel()->alpha(), 0.3);
    EXPECT_FALSE(row->isUserInteractionEnabled());
    host.tap(*row);
    EXPECT_EQ(host.depth(), 1u);
    disabled = false;
    host.inspector->refresh();
    EXPECT_EQ(row->label()->alpha(), 1);
    EXPECT_TRUE(row->isUserInteractionEnabled());
}

}  // namespace
}  // namespace pemlark
