/*
 * Writes text by its length, so it needs no terminating zero byte.
 */
#include "engine/foundation/PrintLine.hpp"

#include <cstdio>

namespace pemlark {

void printLine(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace pemlark
