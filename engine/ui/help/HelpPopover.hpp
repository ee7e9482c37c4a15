#pragma once
// The help menu of the editor, the library and the app menu: the online handbook and support
// pages, the problem report (the user's mail program opened on a mailto link holding the device
// information: this system has no mail composer), the review page in the browser (first
// offering the problem report) and the four policy pages. Everything the menu needs is read when
// it is built. Main thread only.
#include "engine/ui/help/PolicyViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

namespace ui {
class ViewController;
}
class ActionsPopover;
class NetworkMonitor;

// The maker's addresses, from the bundle's information: "PemlarkWebsite" (scheme and host),
// "PemlarkSupportEmail", "PemlarkReviewURL" and "PemlarkDemoBundleIdentifier".
struct HelpAddresses {
    std::string website;
    std::string supportEmail;
    std::optional<std::string> reviewURL;
    std::string demoBundleIdentifier;

    // The main bundle's; a site or support address that does not form an address is a fatal
    // error (they are constants of the build).
    static HelpAddresses fromMainBundle();
    [[nodiscard]] std::string handbookURL() const { return website + "/handbook"; }
    [[nodiscard]] std::string supportURL() const { return website + "/support"; }
};

// What the device-information block is made of.
struct HelpDeviceFacts {
    std::string model;            // deviceModelIdentifier()
    std::string operatingSystem;  // os-release's PRETTY_NAME, a blank, uname -r
    std::optional<std::string> bundleIdentifier, displayName, version;
    int64_t availableStorage = -1;  // bytes; −1 when unknown
    // Where the mail's steps send the user: the library's folder of backups and the log file.
    std::string backupFolder, logFile;

    static HelpDeviceFacts current();
};

// "Flickmoth <version>" in the demo edition, else "<display name> <version>"; a missing part is
// left empty.
[[nodiscard]] std::string helpAppLine(const HelpDeviceFacts& facts, const HelpAddresses& addresses);
// "Available Storage Space: <whole decimal gigabytes>GB", −1 when unknown.
[[nodiscard]] std::string helpStorageLine(int64_t availableBytes);

struct HelpMail {
    std::string recipient;
    std::string subject = "Bug Report";
    std::string longBody;   // kept for a mail composer; none exists here
    std::string shortBody;
    std::optional<std::string> mailLink;  // mailto:<recipient>?subject=…&body=…, none when malformed

    static HelpMail make(const HelpDeviceFacts& facts, const HelpAddresses& addresses);
};

// The characters of a URL query left as they are: letters, digits and -._~!$&'()*+,;=:@/?
[[nodiscard]] std::string percentEncodeQuery(std::string_view text);

// A new menu for the presenter, on which the policy pages and alerts are later presented.
std::shared_ptr<ActionsPopover> createHelpPopover(const std::shared_ptr<ui::ViewController>& presenter);
std::shared_ptr<ActionsPopover> createHelpPopover(const std::shared_ptr<ui::ViewController>& presenter,
                                                  const HelpDeviceFacts& facts, const HelpAddresses& addresses);

// Opens the mail link when the presenter still exists; nothing without a link.
void presentProblemReportMail(const std::weak_ptr<ui::ViewController>& presenter, const HelpMail& mail);
// Straight to the review page without a possible problem report; otherwise the alert offering
// the report, the review and Cancel (the alerts-disabled notification while alerts are off).
void confirmLeaveReview(bool problemReportPossible, const std::shared_ptr<ui::ViewController>& presenter,
                        const HelpAddresses& addresses, std::function<void()> problemReport);
// The review address in the browser; nothing when there is none or it is malformed.
void openStoreReviewPage(const HelpAddresses& addresses);
// Online, a page with an address opens in the browser; otherwise the shipped page is presented
// from the view controller, animated. The shipped page is returned when presented.
std::shared_ptr<PolicyViewController> presentPolicy(PolicyViewController::Policy policy, ui::ViewController& from,
                                                    const NetworkMonitor* monitor);

}  // namespace pemlark
