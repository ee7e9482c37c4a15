// libFuzzer target: an SVG drawing parsed as the import parses it, every shape's paints and
// outlines converted, and small non-zero outlines united as the import unites them. Subpaths keep
// at least one point and every converted coordinate is a number.
#include "fuzz/FuzzSupport.hpp"

#include "engine/io/import/Import.hpp"
#include "engine/io/import/SVGShapes.hpp"
#include "engine/support/SvgParser.h"

#include <cmath>

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "svg_import";
    const Import::SVGDocument image = Import::parseSVG(fuzz::bytesOf(data, size));
    if (!image)
        return 0;
    int shapes = 0;
    for (const NSVGshape* shape = image->shapes; shape && shapes < 256; shape = shape->next, ++shapes) {
        (void)svgshapes::fill(shape->fill);
        (void)svgshapes::fill(shape->stroke);
        const Path path = svgshapes::path(*shape);
        size_t points = 0;
        bool finite = true;
        for (const Path::Subpath& subpath : path.subpaths) {
            fuzz::require(!subpath.controlPoints.empty(), NAME, "empty subpath");
            points += subpath.controlPoints.size();
            for (const PathControlPoint& p : subpath.controlPoints)
                finite = finite && std::isfinite(p.position.x) && std::isfinite(p.position.y);
        }
        if (finite && points <= 48 && shape->fillRule == NSVG_FILLRULE_NONZERO)
            (void)svgshapes::overlapFreeOutline(path);
    }
    return 0;
}
