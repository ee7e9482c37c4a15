#include "tests/testkit/Files.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace pemlark::testkit {

std::string fileBytes(const std::filesystem::path& file) {
    // Whole buffers through the stream library: a character at a time through iterators took a
    // seventh of a sanitized storage run, the iterators compiled at -O0 in the test code.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    if (in) bytes << in.rdbuf();
    return std::move(bytes).str();
}

void flipByte(const std::filesystem::path& file, std::streamoff offset, unsigned char mask) {
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    stream.seekg(offset);
    char byte = 0;
    stream.read(&byte, 1);
    stream.seekp(offset);
    byte = static_cast<char>(static_cast<unsigned char>(byte) ^ mask);
    stream.write(&byte, 1);
}

std::vector<std::filesystem::path> databasesBelow(const std::filesystem::path& folder) {
    static constexpr char HEADER[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::ifstream in(it->path(), std::ios::binary);
        char head[sizeof HEADER] = {};
        if (in.read(head, sizeof head) && std::memcmp(head, HEADER, sizeof HEADER) == 0) out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace pemlark::testkit
