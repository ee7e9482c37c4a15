/*
 * Reads identifiers and their frames from a text file, as a list in the file's order or as a map
 * with one frame for each identifier; the wait polls that map until an identifier starts with the
 * prefix.
 */
#include "tests/testkit/ui/UiMap.hpp"

#include <fstream>
#include <sstream>
#include <thread>

namespace pemlark::ui::test {

std::vector<std::pair<std::string, std::array<long, 4>>> readUiMapInOrder(const std::filesystem::path& file) {
    std::vector<std::pair<std::string, std::array<long, 4>>> frames;
    std::ifstream in(file);
    // The four numbers end the line; the identifier is all before them.
    for (std::string line; std::getline(in, line);) {
        size_t end = line.size();
        std::array<long, 4> f{};
        bool whole = true;
        // Numbers are taken from the right, so spaces in an identifier survive: "list item 10 20
        // 300 40" gives 40, 300, 20, 10 and leaves "list item".
        for (int i = 3; i >= 0 && whole; --i) {
            // At end 0, end - 1 would wrap round and search the whole line again.
            const size_t space = end == 0 ? std::string::npos : line.rfind(' ', end - 1);
            if (space == std::string::npos) whole = false;
            else {
                std::istringstream number(line.substr(space + 1, end - space - 1));
                whole = bool(number >> f[size_t(i)]);
                end = space;
            }
        }
        if (whole && end > 0) frames.emplace_back(line.substr(0, end), f);
    }
    return frames;
}

std::map<std::string, std::array<long, 4>> readUiMap(const std::filesystem::path& file) {
    std::map<std::string, std::array<long, 4>> frames;
    // A later line of an identifier wins.
    for (auto& [id, frame] : readUiMapInOrder(file)) frames[std::move(id)] = frame;
    return frames;
}

std::optional<std::array<long, 4>> waitForView(const std::filesystem::path& map, std::string_view prefix,
                                               std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        // The file is read anew each round; of several matches the first in sorted identifier
        // order wins, not the first in the file.
        for (const auto& [id, frame] : readUiMap(map))
            if (id.rfind(prefix, 0) == 0) return frame;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

}  // namespace pemlark::ui::test
