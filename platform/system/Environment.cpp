/*
 * Keeps a table of changes that lies over the C library's environment, both read and written under
 * one mutex. Single lookups try the table first and then getenv; a new process gets a merged copy
 * of the two as an EnvironmentBlock. The block owns its strings and the pointer array made from
 * them, so it can be searched and handed over without the lock.
 */
#include "platform/system/Environment.hpp"

#include "platform/foundation/Fatal.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

extern char** environ;

namespace pemlark::system {
namespace {

// A name has three states: absent (the process's value stands), present with a value (replaces
// it), present with none (hides it).
struct EnvironmentChanges {
    std::mutex mutex;
    // Guarded by mutex: the value over the process's, by name; none removes the variable.
    std::map<std::string, std::optional<std::string>, std::less<>> values;
};

// Never destroyed: a thread may start a program while the process's statics go.
EnvironmentChanges& environmentChanges() {
    static EnvironmentChanges* const changes = new EnvironmentChanges;
    return *changes;
}

std::string_view variableName(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool isExecutableProgramFile(const std::string& path) {
    // The regular file test is needed because folders usually pass the X_OK check too. stat
    // follows links, so a link to a program counts.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

// The pointers are taken only once mEntries has its final place, since a short string keeps its
// characters inside the string object. Moving a block hands over the vector's storage and leaves
// the pointers valid; a copy's pointers would lead into the source block.
EnvironmentBlock::EnvironmentBlock(std::vector<std::string> entries) : mEntries(std::move(entries)) {
    mPointers.reserve(mEntries.size() + 1);
    for (std::string& entry : mEntries) mPointers.push_back(entry.data());
    mPointers.push_back(nullptr);
}

// The first matching entry wins, and the view lasts as long as the block's strings. For
// "PATH=/bin" the value starts at 4 + 1 = 5; "A=" gives an empty value, not none, and an entry
// without '=' never matches.
std::optional<std::string_view> EnvironmentBlock::value(std::string_view name) const {
    for (const std::string& entry : mEntries)
        if (entry.size() > name.size() && variableName(entry) == name) return std::string_view(entry).substr(name.size() + 1);
    return std::nullopt;
}

std::optional<std::string> EnvironmentBlock::findProgram(std::string_view name) const {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string_view::npos) return std::string(name);
    // The C library's default search path when PATH is not set.
    std::string_view rest = value("PATH").value_or("/bin:/usr/bin");
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // An empty element is the current folder.
        std::string file = folder.empty() ? std::string(name) : std::string(folder) + "/" + std::string(name);
        if (isExecutableProgramFile(file)) return file;
        // Tested after the element is tried, so the last one counts even when empty: "/bin:" tries
        // /bin and then the current folder.
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

std::optional<std::string> environmentValue(std::string_view name) {
    EnvironmentChanges& changes = environmentChanges();
    std::lock_guard lock(changes.mutex);
    // A change that removes the variable returns none here, without falling through to the
    // process's value.
    if (const auto changed = changes.values.find(name); changed != changes.values.end()) return changed->second;
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    // Copied while the lock is held, because setProcessEnvironmentValue may replace the text that
    // getenv points to.
    return std::string(value);
}

void setEnvironmentValue(std::string_view name, std::optional<std::string_view> value) {
    precondition(!name.empty() && name.find('=') == std::string_view::npos,
                 "setEnvironmentValue: a variable's name is not empty and has no '='");
    EnvironmentChanges& changes = environmentChanges();
    std::lock_guard lock(changes.mutex);
    // A removal is stored as an entry without a value; erasing the entry would let the process's
    // value show again.
    changes.values.insert_or_assign(std::string(name), value ? std::optional<std::string>(*value) : std::nullopt);
}

void setProcessEnvironmentValue(std::string_view name, std::optional<std::string_view> value) {
    precondition(!name.empty() && name.find('=') == std::string_view::npos,
                 "setProcessEnvironmentValue: a variable's name is not empty and has no '='");
    EnvironmentChanges& changes = environmentChanges();
    std::lock_guard lock(changes.mutex);
    const std::string variable(name);
    if (value) ::setenv(variable.c_str(), std::string(*value).c_str(), 1);
    else ::unsetenv(variable.c_str());
}

EnvironmentBlock environmentBlock() {
    EnvironmentChanges& changes = environmentChanges();
    std::lock_guard lock(changes.mutex);
    std::vector<std::string> entries;
    // Changed names are left out here and added below if they have a value. With A=1 and B=2 in
    // the process, and changes A to 3, B to none and C to 4, the block holds A=3 and C=4.
    for (char** entry = environ; entry && *entry; ++entry)
        if (!changes.values.contains(variableName(*entry))) entries.emplace_back(*entry);
    for (const auto& [name, value] : changes.values)
        if (value) entries.push_back(name + "=" + *value);
    return EnvironmentBlock(std::move(entries));
}

}  // namespace pemlark::system
