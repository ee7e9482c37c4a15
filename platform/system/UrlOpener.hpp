#pragma once
// Hands an address to the program the desktop opens it with: web and file addresses to the
// browser, "mailto:" links to the mail program. The process keeps one opener; tests and scripted
// runs put a recording one in its place. Main thread only.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::system {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether open() has a program to give the address to.
    [[nodiscard]] virtual bool canOpen(std::string_view url) const = 0;
    // Starts that program without waiting for it; false when it could not be started.
    virtual bool open(std::string_view url) = 0;
};

// Runs xdg-open from PATH without a shell, the address its one argument. A "mailto:" link opens
// when `xdg-mime query default x-scheme-handler/mailto` names a handler; anything else with a
// scheme is left to xdg-open.
class XdgUrlOpener final : public UrlOpener {
public:
    [[nodiscard]] bool canOpen(std::string_view url) const override;
    bool open(std::string_view url) override;
};

// Opens nothing: answers from its set of schemes and records every address it was asked to open.
class RecordingUrlOpener final : public UrlOpener {
public:
    explicit RecordingUrlOpener(std::set<std::string> openableSchemes = {"http", "https", "file", "mailto"})
        : openableSchemes(std::move(openableSchemes)) {}
    [[nodiscard]] bool canOpen(std::string_view url) const override;
    bool open(std::string_view url) override;

    std::set<std::string> openableSchemes;
    std::vector<std::string> opened;  // in the order asked
};

// The address's scheme in lower case ("mailto"); empty when it has none.
[[nodiscard]] std::string urlScheme(std::string_view url);

// The process's opener: an XdgUrlOpener unless one was set.
[[nodiscard]] std::shared_ptr<UrlOpener> urlOpener();
// None puts the XdgUrlOpener back.
void setUrlOpener(std::shared_ptr<UrlOpener> opener);

}  // namespace pemlark::system
