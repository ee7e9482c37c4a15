#pragma once
// Helpers shared by the TextureLoader files only.
#include <cstdio>
#include <string_view>

namespace pemlark::texture_loader_detail {

// Conditions the loader survives are plain lines on the standard output.
inline void printLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace pemlark::texture_loader_detail
