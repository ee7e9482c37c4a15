#pragma once
// What HarfBuzz's hb-shape tool says of a text in a font file, for checks of the text layout by
// an independent shaper.
#include "tests/testkit/TestShell.hpp"

#include <regex>
#include <string>
#include <vector>

namespace pemlark::test {

// The advances hb-shape gives the text in the font's file, in font units.
inline std::vector<double> hbShapeAdvances(const std::string& file, const std::string& text) {
    const std::string command = "hb-shape --no-glyph-names --no-clusters '" + file + "' '" + text + "' 2>/dev/null";
    const std::string out = standardOutput(command);
    std::vector<double> advances;
    const std::regex glyph(R"(\d+(?:@-?\d+,-?\d+)?\+(-?\d+))");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), glyph); it != std::sregex_iterator(); ++it)
        advances.push_back(std::stod((*it)[1]));
    return advances;
}

}  // namespace pemlark::test
