#pragma once
// Sets LC_ALL for the scope of a test and restores what was there.
#include <cstdlib>
#include <optional>
#include <string>

namespace pemlark::test {

class LocaleScope {
public:
    explicit LocaleScope(const char* locale) {
        if (const char* old = std::getenv("LC_ALL")) mOld = old;
        setenv("LC_ALL", locale, 1);
    }
    ~LocaleScope() {
        if (mOld) setenv("LC_ALL", mOld->c_str(), 1);
        else unsetenv("LC_ALL");
    }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    std::optional<std::string> mOld;
};

}  // namespace pemlark::test
