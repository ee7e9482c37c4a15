// libFuzzer target: font files read for their faces as the font import reads them before it
// copies a file (fontconfig over FreeType). Every face named has a family, and a second read of
// the same bytes names the same faces.
#include "fuzz/FuzzSupport.hpp"

#include "platform/text/FontRegistry.hpp"

#include <vector>

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "font file";
    const auto path = fuzz::scratchFolder() / "font" / "input.ttf";
    fuzz::writeFile(path, fuzz::bytesOf(data, size));

    const std::vector<text::FontFileFace> faces = text::FontRegistry::facesInFile(path);
    for (const text::FontFileFace& face : faces)
        fuzz::require(!face.family.empty(), NAME, "a face without a family");
    fuzz::require(text::FontRegistry::facesInFile(path) == faces, NAME, "a second read names other faces");
    return 0;
}
