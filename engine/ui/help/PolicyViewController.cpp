/*
 * Shows a policy in a scrolling column under a toolbar with a Done button, and works out where a
 * policy can be read: from the web or from the bundle. viewDidLoad builds the toolbar and the
 * scroll view, then loadPolicy parses the shipped page and passes a label or button for each block
 * and link to addRow. viewDidLayoutSubviews alone gives those rows their frames, from the values
 * kept in mRows. The lookups behind source use no state of the controller.
 */
#include "engine/ui/help/PolicyViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/system/Bundle.hpp"
#include "platform/system/NetworkMonitor.hpp"
#include "platform/system/UrlOpener.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <fstream>
#include <limits>
#include <sstream>

namespace pemlark {
namespace {

using Policy = PolicyViewController::Policy;

// The page is in the light style: black text on white.
const ui::Color POLICY_TEXT = ui::Color::white(0.1);
const ui::Color POLICY_LINK = ui::Color(0.0, 0.38, 0.75);
const ui::Color POLICY_TOOLBAR = ui::Color::white(0.96);

// The page's file name in the bundle's policies folder, without the extension. A value without a
// case ends in fatalError instead of opening a wrong page.
const char* policyResourceName(Policy policy) {
    switch (policy) {
        case Policy::privacy: return "privacy_policy";
        case Policy::tos: return "terms_of_use";
        case Policy::licenses: return "open_source_licenses";
        case Policy::imprint: return "imprint";
    }
    fatalError("PolicyViewController::Policy without a case");
}

// A scheme of http or https and a host of letters, digits, dots and dashes.
bool isWebAddress(std::string_view url) {
    const std::string scheme = system::urlScheme(url);
    if (scheme != "http" && scheme != "https") return false;
    const std::string_view rest = url.substr(scheme.size() + 1);
    if (!rest.starts_with("//")) return false;
    // The host runs from after "//" to the next '/', or to the end without one: in "//abc/terms"
    // the slash is at 5, so its length is 3.
    const std::string_view host = rest.substr(2, rest.find('/', 2) == std::string_view::npos ? std::string_view::npos
                                                                                              : rest.find('/', 2) - 2);
    if (host.empty()) return false;
    // The colon admits a port, as in "abc:8080". An '@' or '?' is refused, so a user name before
    // the host or a query directly after it fails the address.
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':';
    });
}

std::shared_ptr<ui::Label> makePolicyLabel(const std::string& text, double size, bool bold) {
    auto label = std::make_shared<ui::Label>();
    label->setText(text);
    label->setFont(theme::sized(bold ? theme::fontPrimarySemibold() : theme::fontPrimary(), size));
    label->setTextColor(POLICY_TEXT);
    label->setNumberOfLines(0);
    return label;
}

}  // namespace

std::string policyIdentifier(Policy policy) {
    switch (policy) {
        case Policy::privacy: return "policy.privacy";
        case Policy::tos: return "policy.terms";
        case Policy::licenses: return "policy.licenses";
        case Policy::imprint: return "policy.imprint";
    }
    fatalError("PolicyViewController::Policy without a case");
}

std::optional<std::string> PolicyViewController::onlineURL(Policy policy) {
    const char* path = nullptr;
    switch (policy) {
        case Policy::privacy: path = "/privacy"; break;
        case Policy::tos: path = "/terms"; break;
        case Policy::imprint: path = "/imprint"; break;
        // The licences have no online page, so source gives only the shipped one for them,
        // whatever the network's state.
        case Policy::licenses: return std::nullopt;
    }
    const std::optional<std::string> site = Bundle::main().infoString("PemlarkWebsite");
    if (!site) return std::nullopt;
    const std::string url = *site + path;
    // The path begins with a slash, so the site is expected to end without one. A result that is
    // no web address counts as no online page, and source then offers only the shipped copy.
    if (!isWebAddress(url)) return std::nullopt;
    return url;
}

std::filesystem::path PolicyViewController::localPageURL(Policy policy) {
    const auto path = Bundle::main().path(policyResourceName(policy), "html", "policies");
    if (!path) fatalError(std::string("PolicyViewController: the shipped page ") + policyResourceName(policy) + ".html is missing");
    return *path;
}

PolicyViewController::Source PolicyViewController::source(Policy policy, const NetworkMonitor* monitor) {
    Source s;
    // Looked up even when an online address follows, so a bundle without the page fails at the
    // first request and not only when the network is away.
    s.localPage = localPageURL(policy);
    // Only a reported lack of network counts as offline: without a monitor, or with another
    // status, the online address is still offered.
    const bool offline = monitor && monitor->currentStatus() == NetworkStatus::unavailable;
    if (!offline) s.onlineURL = onlineURL(policy);
    return s;
}

void PolicyViewController::closeButtonPressed() {
    if (const auto presenter = presentingViewController()) presenter->dismiss(true);
}

void PolicyViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    // The text and background colours are constants made for a white page, so the style is held
    // light whatever the system uses.
    setOverrideUserInterfaceStyle(ui::UserInterfaceStyle::light);
    const std::shared_ptr<ui::View>& root = view();
    root->setBackgroundColor(ui::Color::white(1));
    root->setAccessibilityIdentifier(policyIdentifier(policy));

    auto toolbar = std::make_shared<ui::View>();
    toolbar->setTranslatesAutoresizingMaskIntoConstraints(false);
    toolbar->setBackgroundColor(POLICY_TOOLBAR);
    root->addSubview(toolbar);
    ui::LayoutConstraint::activate({toolbar->topAnchor().constraint(root->safeAreaLayoutGuide()->topAnchor()),
                                    toolbar->leftAnchor().constraint(root->leftAnchor()),
                                    toolbar->rightAnchor().constraint(root->rightAnchor()),
                                    toolbar->heightAnchor().constraintEqualToConstant(TOOLBAR_HEIGHT)});

    auto done = Button::make();
    done->setTranslatesAutoresizingMaskIntoConstraints(false);
    done->setTitleText(localized("general.done"));
    done->setTitleColor(POLICY_LINK);
    done->titleLabel()->setFont(theme::fontPrimarySemibold());
    done->setAccessibilityIdentifier("policy.done");
    // The handler lives in a button of this controller's own view, so a strong pointer here would
    // form a circle and keep the page alive. shared_from_this also requires that a shared_ptr owns
    // the controller by now.
    done->setOnPress([weak = std::weak_ptr<ui::ViewController>(shared_from_this())] {
        if (const auto self = std::static_pointer_cast<PolicyViewController>(weak.lock())) self->closeButtonPressed();
    });
    toolbar->addSubview(done);
    ui::LayoutConstraint::activate({done->rightAnchor().constraint(toolbar->rightAnchor(), -DONE_BUTTON_INSET),
                                    done->centerYAnchor().constraint(toolbar->centerYAnchor()),
                                    done->widthAnchor().constraintEqualToConstant(DONE_BUTTON_WIDTH),
                                    done->heightAnchor().constraintEqualToConstant(TOOLBAR_HEIGHT)});
    mDone = done;

    auto scroll = ui::ScrollView::make({});
    scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
    scroll->setBackgroundColor(ui::Color::white(1));
    scroll->setAccessibilityIdentifier("policy.page");
    root->addSubview(scroll);
    ui::LayoutConstraint::activate({scroll->topAnchor().constraint(toolbar->bottomAnchor()),
                                    scroll->leftAnchor().constraint(root->leftAnchor()),
                                    scroll->rightAnchor().constraint(root->rightAnchor()),
                                    scroll->bottomAnchor().constraint(root->bottomAnchor())});
    mScroll = scroll;

    // Must come after mScroll is set: addRow silently drops a row when there is no scroll view to
    // put it in.
    loadPolicy(policy);
}

// Fills the scroll view from the shipped page, even for a policy that has an online one. Rows are
// appended to those already there, so it expects an empty page.
void PolicyViewController::loadPolicy(Policy which) {
    const std::filesystem::path path = localPageURL(which);
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // A file that cannot be opened is turned into an error like the parser's, so the one branch
    // below shows either message.
    Result<PolicyDocument> parsed = in ? PolicyDocument::parse(bytes.str())
                                       : Result<PolicyDocument>(Error::io("policy page: cannot read " + path.string()));
    if (!parsed) {
        // A damaged page says so on the page; the Done button still closes it.
        addRow(makePolicyLabel(parsed.error().message, 16, false), 0, BLOCK_SPACING, std::nullopt);
        return;
    }
    mDocument = std::move(*parsed);
    // Runs over the whole page and not per block: after a first paragraph with two links, the next
    // link is "policy.link.2", so identifiers do not repeat.
    size_t linkIndex = 0;
    for (const PolicyBlock& block : mDocument->blocks) {
        using K = PolicyBlock::Kind;
        switch (block.kind) {
            case K::heading1: addRow(makePolicyLabel(block.text, 28, true), 0, HEADING_SPACING, std::nullopt); break;
            case K::heading2: addRow(makePolicyLabel(block.text, 21, true), 0, HEADING_SPACING, std::nullopt); break;
            case K::heading3: addRow(makePolicyLabel(block.text, 17, true), 0, HEADING_SPACING, std::nullopt); break;
            case K::paragraph: addRow(makePolicyLabel(block.text, 16, false), 0, BLOCK_SPACING, std::nullopt); break;
            case K::bullet:
                addRow(makePolicyLabel("•  " + block.text, 16, false), LIST_INDENT, BLOCK_SPACING / 2, std::nullopt);
                break;
            case K::numbered:
                addRow(makePolicyLabel(std::to_string(block.number) + ".  " + block.text, 16, false), LIST_INDENT,
                       BLOCK_SPACING / 2, std::nullopt);
                break;
        }
        // Each link of a block is a row of its own under it, opened by the desktop.
        for (const PolicyLink& link : block.links) {
            auto button = Button::make();
            button->setTitleText(link.text.empty() ? link.href : link.text);
            button->setTitleColor(POLICY_LINK);
            button->titleLabel()->setFont(theme::fontPrimaryMedium());
            button->setContentHorizontalAlignment(ui::ControlContentHorizontalAlignment::left);
            button->setAccessibilityIdentifier("policy.link." + std::to_string(linkIndex++));
            button->setOnPress([href = link.href] { (void)system::urlOpener()->open(href); });
            // A link takes its block's indent and no gap above, and its fixed height spares it the
            // measuring in viewDidLayoutSubviews.
            addRow(button, block.kind == K::bullet || block.kind == K::numbered ? LIST_INDENT : 0, 0, LINK_HEIGHT);
        }
    }
}

// Adds the row and notes how to place it, without setting a frame yet. The order of the calls is
// the order down the page. Without a height, the row is measured at each layout.
void PolicyViewController::addRow(std::shared_ptr<ui::View> row, double indent, double spacingAbove,
                                  std::optional<double> height) {
    const auto scroll = mScroll.lock();
    if (!scroll) return;
    scroll->addSubview(row);
    mRows.push_back({row, indent, spacingAbove, height});
}

void PolicyViewController::viewDidLayoutSubviews() {
    ui::ViewController::viewDidLayoutSubviews();
    const auto scroll = mScroll.lock();
    if (!scroll) return;
    const double width = scroll->bounds().size.width;
    // The column is the width less both margins, up to PAGE_MAX_WIDTH, and is centred. Were the
    // margin 20 and the maximum 700, a width of 1000 would give a column of 700 from x = 150, and
    // a width of 400 one of 360 from x = 20.
    const double column = std::min(PAGE_MAX_WIDTH, std::max(0.0, width - 2 * PAGE_MARGIN));
    const double left = std::max(PAGE_MARGIN, (width - column) / 2);
    // Each row adds its spacing before it is placed, so a page that opens with a heading starts at
    // exactly PAGE_MARGIN.
    double y = PAGE_MARGIN - HEADING_SPACING;
    for (const Row& row : mRows) {
        const auto v = row.view.lock();
        if (!v) continue;
        // The indent is taken off the width as well, so indented rows end at the same right edge
        // as the others.
        const double w = std::max(0.0, column - row.indent);
        const double h = row.height ? *row.height
                                    : v->sizeThatFits({w, std::numeric_limits<double>::max()}).height;
        y += row.spacingAbove;
        v->setFrame({{left + row.indent, y}, {w, h}});
        y += h;
    }
    // The content is as wide as the scroll view, so the page overflows only downwards.
    scroll->setContentSize({width, y + PAGE_MARGIN});
}

}  // namespace pemlark
