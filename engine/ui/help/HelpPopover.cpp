/*
 * Builds the help menu and carries out its actions: opening web pages, starting a problem report
 * mail, asking before a store review and showing policies. Creating the menu turns the device
 * facts and bundle addresses into a HelpMail, and whether that mail has a link the system can open
 * decides if the bug report entry appears and if the review entry asks first. These values are
 * fixed when the menu is made and copied into its actions, while the presenter and the network
 * monitor are looked up when an action runs. Text is assembled by the helpers at the top, which do
 * no presenting themselves.
 */
#include "engine/ui/help/HelpPopover.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/BundleInfo.hpp"
#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/NetworkAvailability.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/AppUtilities.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/system/Bundle.hpp"
#include "platform/system/DeviceInfo.hpp"
#include "platform/system/UrlOpener.hpp"

#include <array>
#include <cctype>

namespace pemlark {
namespace {

bool isHelpWebAddress(std::string_view url) {
    const std::string scheme = system::urlScheme(url);
    return (scheme == "http" || scheme == "https") && url.size() > scheme.size() + 3 &&
           url.substr(scheme.size(), 3) == "://" && url.find(' ') == std::string_view::npos;
}

// An empty value counts as missing, so callers get a non-empty string or the program ends.
std::string helpInfoOrFatal(std::string_view key) {
    std::optional<std::string> value = Bundle::main().infoString(key);
    if (!value || value->empty()) fatalError("HelpAddresses: the bundle information has no " + std::string(key));
    return *value;
}

// The long body's 55 lines, then the device block.
std::string helpLongBody(const HelpAddresses& a, const HelpDeviceFacts& facts, const std::array<std::string, 4>& block) {
    const std::string& s = a.supportEmail;
    std::string host = a.website;
    if (const size_t scheme = host.find("://"); scheme != std::string::npos) host.erase(0, scheme + 3);
    // The array's size is deduced from its entries. Two neighbouring literals without a comma
    // between them would silently merge into one line, which the count asserted below turns into a
    // build error.
    const std::string lines[] = {
        "Please describe the issue you are experiencing:",
        "  ",
        "",
        "",
        "E-mail address that you check regularly for potential replies:",
        "same as sender address",
        "(Please make sure that your inbox is not full!)",
        "",
        "STEPS TO FOLLOW FOR COMMON ISSUES:",
        "",
        "If you are experiencing a crash:",
        "- Make sure you don't run a test (pre-release) version of your operating system. Such versions are unstable, for testing only and not supported by Flickmoth.",
        "- Make sure the disk of your Flickmoth library has enough storage space available (more than just a few GB).",
        "- Follow these steps to send a crash log with more information to " + s + ":",
        "1. If you know how to consistently trigger the crash, make the program crash once as in steps 2 and 3. This just makes it easier to then find the correct crash log.",
        "2. Quit Flickmoth if it is running (a second start only hands its files to the running program and ends at once), then start it from a terminal with: flickmoth 2> ~/flickmoth-crash.txt",
        "3. Make the program crash, or use it until it ends.",
        "4. The file flickmoth-crash.txt in your home folder now holds what the program printed, the lines of the crash (starting with \"Fatal error\") among them.",
        "5. The program also keeps a log of its errors in " + facts.logFile + ".",
        "6. Send both files as mail attachments to " + s + ".",
        "",
        "",
        "If you want to import the latest backup of a project:",
        "1. Click Import on the projects screen.",
        "2. In the file chooser, go to the folder " + facts.backupFolder + ".",
        "3. Find the folder that starts with the name of your project.",
        "4. Select one of the backups in that folder.",
        "",
        "",
        "If you are experiencing an issue only with a specific project of yours:",
        "- Please send a copy of the project file with a detailed description of the issue to " + s + " for a further in-depth investigation of the issue. ",
        "- You can export the project file as described here: " + a.website + "/handbook/export/project/",
        "",
        "",
        "If an exported video does not play in another program:",
        "- Not every player reads every codec and size a video can be exported in. To work around it, you can do any of the following:",
        "1. Export the video as MP4 with the H.264 codec, which nearly every player reads.",
        "2. Try to use a lower export resolution for your video. Some players and web sites refuse videos above a resolution of their own.",
        "3. Try exporting the video with the HEVC codec instead of H.264. (On the export screen, choose \u201cMOV\u201d and the HEVC codec.)",
        "",
        "",
        "If you are experiencing delayed brush strokes that catch up to the brush tip after a few seconds when drawing with a pen tablet:",
        "- This is often an issue of the tablet, its driver or the desktop, outside of Flickmoth's direct control. Here is a list of things you can try:",
        "- Disconnect the tablet (unplug it, or remove it in the desktop's Bluetooth settings) and reconnect it.",
        "- In the desktop's accessibility settings, turn off the screen magnifier (zoom) if it is on.",
        "- If a screen recorder or a remote desktop runs, stop it and see if that makes a difference.",
        "- If you are using a bluetooth mouse or a bluetooth keyboard or any other bluetooth device, try to disconnect it in the bluetooth settings and try again.",
        "- If none of the above solve the issue, feel free to reach out to " + s + " with the model of your tablet and the name of its driver.",
        "",
        "",
        "For more answers to frequently asked questions about Flickmoth, please visit",
        host + "/faq",
        "",
        "",
        "Device Information (Please don't modify):",
    };
    // Must change together with the list when a line is added or removed.
    static_assert(std::size(lines) == 55);
    std::string body;
    for (const std::string& line : lines) body += line + "\n";
    // The block holds model, operating system, app line and storage line in the order
    // HelpMail::make fills it. Its last line gets no line break, so the body ends with the storage
    // figure.
    body += block[0] + "\n" + block[1] + "\n" + block[2] + "\n" + block[3];
    return body;
}

// Needs both a well-formed link and something on the system that opens it; the first test also
// guards the dereference in the second.
bool helpProblemReportPossible(const HelpMail& mail) {
    return mail.mailLink && system::urlOpener()->canOpen(*mail.mailLink);
}

}  // namespace

// The website and support address are required and end the program when absent; the review page
// and demo identifier are optional, and their entries simply have no effect then.
HelpAddresses HelpAddresses::fromMainBundle() {
    HelpAddresses a;
    a.website = helpInfoOrFatal("PemlarkWebsite");
    a.supportEmail = helpInfoOrFatal("PemlarkSupportEmail");
    a.reviewURL = Bundle::main().infoString("PemlarkReviewURL");
    a.demoBundleIdentifier = Bundle::main().infoString("PemlarkDemoBundleIdentifier").value_or("");
    // Checked here because the menu's handbook and support actions open these addresses without
    // testing them again. The review address is not tested here but in openStoreReviewPage.
    if (!isHelpWebAddress(a.handbookURL()) || !isHelpWebAddress(a.supportURL()))
        fatalError("HelpAddresses: the web site " + a.website + " does not form an address");
    return a;
}

// A snapshot: the free storage is the amount at the time of the call and does not follow later
// changes.
HelpDeviceFacts HelpDeviceFacts::current() {
    HelpDeviceFacts f;
    f.model = deviceModelIdentifier();
    f.operatingSystem = system::operatingSystemName() + " " + system::kernelRelease();
    const Bundle& main = Bundle::main();
    f.bundleIdentifier = main.identifier();
    f.displayName = pemlark::displayName(main);
    f.version = pemlark::shortVersion(main);
    f.availableStorage = MathUtils::availableStorageCapacity();
    f.backupFolder = ProjectPaths::rootBackupDir().parent_path().string();
    f.logFile = FileIO::logFileURL().string();
    return f;
}

// Used both as the menu's description and in the mail, so the two agree. The demo is listed under
// the fixed name instead of its own display name. A missing name or version becomes empty text,
// but the space between them stays.
std::string helpAppLine(const HelpDeviceFacts& facts, const HelpAddresses& addresses) {
    // An empty demo identifier means that none is configured, and without this test it would match
    // a bundle whose identifier is empty too.
    const bool demo = facts.bundleIdentifier && !addresses.demoBundleIdentifier.empty() &&
                      *facts.bundleIdentifier == addresses.demoBundleIdentifier;
    const std::string name = demo ? std::string("Flickmoth") : facts.displayName.value_or("");
    return name + " " + facts.version.value_or("");
}

// Decimal gigabytes, rounded down: 12'345'678'901 bytes give "12GB" and 999'999'999 give "0GB".
// Any negative count gives "-1GB"; plain division would turn a small negative one such as -1 into
// 0 and make it look like a full disk.
std::string helpStorageLine(int64_t availableBytes) {
    const int64_t gigabytes = availableBytes < 0 ? -1 : availableBytes / 1'000'000'000;
    return "Available Storage Space: " + std::to_string(gigabytes) + "GB";
}

// Encodes byte by byte, so a UTF-8 character of several bytes becomes several escapes: "a b" gives
// "a%20b" and the two bytes C3 A9 give "%C3%A9". A percent sign is itself escaped, so text that is
// already encoded would be encoded twice.
std::string percentEncodeQuery(std::string_view text) {
    // "=" and "&" stay as they are because HelpMail::make passes the whole query at once, and its
    // separators between subject and body must survive.
    static constexpr std::string_view KEPT = "-._~!$&'()*+,;=:@/?";
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // The unsigned value is needed twice: std::isalnum is undefined for negative arguments
        // other than EOF, and a negative shift result would index outside HEX.
        const auto u = static_cast<unsigned char>(c);
        // The bound keeps bytes from 0x80 up escaped even where the current locale counts them as
        // letters.
        if (std::isalnum(u) && u < 0x80) {
            out.push_back(c);
        } else if (KEPT.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(HEX[u >> 4]);
            out.push_back(HEX[u & 0xF]);
        }
    }
    return out;
}

// Fills in both bodies, but only the short one goes into the link. The link is left unset when the
// recipient cannot form one, and that alone makes helpProblemReportPossible false.
HelpMail HelpMail::make(const HelpDeviceFacts& facts, const HelpAddresses& addresses) {
    HelpMail mail;
    mail.recipient = addresses.supportEmail;
    const std::array<std::string, 4> device = {facts.model, facts.operatingSystem, helpAppLine(facts, addresses),
                                               helpStorageLine(facts.availableStorage)};
    mail.longBody = helpLongBody(addresses, facts, device);
    mail.shortBody =
        "Please describe the issue you are experiencing and use an e-mail address that you check regularly. "
        "(Device Information: " +
        device[0] + ", " + device[1] + ", " + device[2] + ", " + device[3] + ")";
    // The recipient is inserted without encoding, which is why its characters are checked below; a
    // "?" or "&" in it would disturb where the query begins or how it splits.
    const std::string link = "mailto:" + mail.recipient + "?" +
                             percentEncodeQuery("subject=" + mail.subject + "&body=" + mail.shortBody);
    // An address without an @ or with blanks or control characters does not form a link.
    const bool formed = mail.recipient.find('@') != std::string::npos &&
                        std::none_of(mail.recipient.begin(), mail.recipient.end(), [](char c) {
                            // Without the cast, bytes from 0x80 up would be negative where char is
                            // signed and would count as blanks.
                            return static_cast<unsigned char>(c) <= ' ' || c == '?' || c == '&';
                        });
    if (formed) mail.mailLink = link;
    return mail;
}

// The presenter serves only as a sign that the screen still exists; nothing is presented on it.
// Once it is gone, or when the mail has no link, the call does nothing.
void presentProblemReportMail(const std::weak_ptr<ui::ViewController>& presenter, const HelpMail& mail) {
    if (!presenter.lock()) return;
    if (mail.mailLink) (void)system::urlOpener()->open(*mail.mailLink);
}

// A missing or malformed review address makes this a silent no-op.
void openStoreReviewPage(const HelpAddresses& addresses) {
    if (!addresses.reviewURL || !isHelpWebAddress(*addresses.reviewURL)) return;
    (void)system::urlOpener()->open(*addresses.reviewURL);
}

// With no way to report a problem there is nothing to choose between, so the review page opens at
// once, even without a presenter. Otherwise an alert offers both ways, which needs a presenter; if
// it is null, neither happens.
void confirmLeaveReview(bool problemReportPossible, const std::shared_ptr<ui::ViewController>& presenter,
                        const HelpAddresses& addresses, std::function<void()> problemReport) {
    if (!problemReportPossible) {
        openStoreReviewPage(addresses);
        return;
    }
    if (!presenter) return;
    // The review choice captures the addresses by value, so it does not depend on the caller's
    // reference still being valid when the user picks it.
    Alert::choice(localized("help.review_confirmation.title"), localized("help.review_confirmation.description"),
                  *presenter,
                  {Alert::Choice{localized("help.bug_report"), std::move(problemReport)},
                   Alert::Choice{localized("help.leave_review"), [addresses] { openStoreReviewPage(addresses); }}});
}

// Returns the page it presented, or null when the policy was handed to the system as an online
// address instead. Null therefore does not signal a failure.
std::shared_ptr<PolicyViewController> presentPolicy(PolicyViewController::Policy policy, ui::ViewController& from,
                                                    const NetworkMonitor* monitor) {
    const PolicyViewController::Source source = PolicyViewController::source(policy, monitor);
    if (source.onlineURL) {
        (void)system::urlOpener()->open(*source.onlineURL);
        return nullptr;
    }
    auto page = std::make_shared<PolicyViewController>();
    // Set before presenting, so the page knows its policy by the time it is shown.
    page->policy = policy;
    from.present(page, true);
    return page;
}

// Reads the device and bundle anew for each menu, and ends the program if the required addresses
// are missing or malformed.
std::shared_ptr<ActionsPopover> createHelpPopover(const std::shared_ptr<ui::ViewController>& presenter) {
    return createHelpPopover(presenter, HelpDeviceFacts::current(), HelpAddresses::fromMainBundle());
}

std::shared_ptr<ActionsPopover> createHelpPopover(const std::shared_ptr<ui::ViewController>& presenter,
                                                  const HelpDeviceFacts& facts, const HelpAddresses& addresses) {
    auto popover = std::make_shared<ActionsPopover>();
    popover->options.title = localized("help");
    popover->options.description = helpAppLine(facts, addresses);
    popover->options.accessibilityId = "help.menu";
    styleHelpActions(*popover);

    const HelpMail mail = HelpMail::make(facts, addresses);
    // Decided once per menu, so the bug report entry and the review entry's question always agree
    // with each other.
    const bool reportPossible = helpProblemReportPossible(mail);
    const std::weak_ptr<ui::ViewController> weakPresenter = presenter;
    auto problemReport = [weakPresenter, mail] { presentProblemReportMail(weakPresenter, mail); };
    // Puts a single action in a group of its own. The title is localised now, as the menu is
    // built, not when it is shown.
    auto one = [](std::string key, std::function<void()> run) {
        return ActionsPopover::Group{{ActionsPopover::Action{localized(key), nullptr, std::move(run)}}};
    };
    // The actions hold the presenter weakly: it holds the menu while the menu shows.
    auto policyAction = [weakPresenter](PolicyViewController::Policy policy) {
        // The monitor is fetched when the entry is chosen, so the source is picked by the network
        // state of that moment and not by the one at the menu's creation. If the presenter is gone
        // by then, nothing opens.
        return [weakPresenter, policy] {
            if (const auto from = weakPresenter.lock())
                (void)presentPolicy(policy, *from, NetworkConnection::availabilityMonitor().get());
        };
    };
    using P = PolicyViewController::Policy;
    popover->actions = {
        one("help.handbook", [url = addresses.handbookURL()] { (void)system::urlOpener()->open(url); }),
        one("help.support", [url = addresses.supportURL()] { (void)system::urlOpener()->open(url); }),
        one("help.leave_review",
            [reportPossible, weakPresenter, addresses, problemReport] {
                // The lock may yield null here; confirmLeaveReview handles that, and can still
                // open the review page when no report is possible.
                confirmLeaveReview(reportPossible, weakPresenter.lock(), addresses, problemReport);
            }),
        one("help.privacy", policyAction(P::privacy)),
        one("help.terms", policyAction(P::tos)),
        one("help.licenses", policyAction(P::licenses)),
        one("help.imprint", policyAction(P::imprint)),
    };
    // Position 2 lies after the handbook and support and directly before the review entry, so the
    // order becomes handbook, support, bug report, review. Reordering the list above means
    // adjusting this offset.
    if (reportPossible) popover->actions.insert(popover->actions.begin() + 2, one("help.bug_report", problemReport));
    return popover;
}

}  // namespace pemlark
