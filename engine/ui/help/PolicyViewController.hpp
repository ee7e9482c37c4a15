#pragma once
// One of the four policy pages (privacy policy, terms of use, open-source licences, imprint) as a
// modal page: a toolbar with Done over the shipped page, drawn by our own views in the light
// style whatever the app's style. Online, the help menu opens the privacy, terms and imprint
// pages in the browser instead (see PolicyViewController::source); the licences always come from
// the shipped page. Main thread only.
#include "engine/ui/help/PolicyDocument.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace ui {
class Label;
class ScrollView;
class View;
}  // namespace ui
class Button;
class NetworkMonitor;

class PolicyViewController final : public ui::ViewController {
public:
    enum class Policy : uint8_t { privacy, tos, licenses, imprint };

    static constexpr double TOOLBAR_HEIGHT = 44;
    static constexpr double DONE_BUTTON_WIDTH = 80;
    static constexpr double PAGE_MARGIN = 24;
    static constexpr double DONE_BUTTON_INSET = PAGE_MARGIN / 2;  // from the toolbar's right edge
    static constexpr double PAGE_MAX_WIDTH = 720;  // the text column of a wide window
    static constexpr double BLOCK_SPACING = 10;
    static constexpr double HEADING_SPACING = 18;  // above a heading
    static constexpr double LIST_INDENT = 22;
    static constexpr double LINK_HEIGHT = 26;

    // Set by the presenter before the view loads; later changes do not reload the page.
    Policy policy = Policy::privacy;

    // The maker's site ("PemlarkWebsite" in the bundle's information) with the page's path;
    // none for the licences, or when the site does not form an http(s) address.
    [[nodiscard]] static std::optional<std::string> onlineURL(Policy policy);
    // The shipped page among the bundle's "policies"; a missing page is a fatal error.
    [[nodiscard]] static std::filesystem::path localPageURL(Policy policy);

    // Where the page comes from: the online address when there is one and the monitor does not
    // report "no connection" (no monitor counts as online), else the shipped page.
    struct Source {
        std::optional<std::string> onlineURL;
        std::filesystem::path localPage;
    };
    [[nodiscard]] static Source source(Policy policy, const NetworkMonitor* monitor);

    // Dismisses the page from its presenter, animated; nothing when it is not presented.
    void closeButtonPressed();

    // The page read at loading; none before, or when the shipped page could not be read.
    [[nodiscard]] const std::optional<PolicyDocument>& document() const { return mDocument; }
    [[nodiscard]] std::shared_ptr<Button> doneButton() const { return mDone.lock(); }

protected:
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

private:
    void loadPolicy(Policy policy);
    void addRow(std::shared_ptr<ui::View> row, double indent, double spacingAbove, std::optional<double> height);

    struct Row {
        std::weak_ptr<ui::View> view;
        double indent = 0;
        double spacingAbove = 0;
        std::optional<double> height;  // none: the text's height
    };
    std::optional<PolicyDocument> mDocument;
    std::vector<Row> mRows;
    std::weak_ptr<ui::ScrollView> mScroll;
    std::weak_ptr<Button> mDone;
};

// The accessibility identifier of a page's view ("policy.privacy").
[[nodiscard]] std::string policyIdentifier(PolicyViewController::Policy policy);

}  // namespace pemlark
