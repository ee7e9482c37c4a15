/*
 * Builds the text of a path by appending piece by piece to one string: points into inputs, inputs
 * into the list.
 */
#include "engine/brush/BrushInputPath.hpp"

#include "platform/foundation/NumberText.hpp"

namespace pemlark {
namespace {

void appendPoint(std::string& out, Float2 p) {
    out += "Float2(";
    out += shortestText(p.x);
    out += ", ";
    out += shortestText(p.y);
    out += ")";
}

void appendInput(std::string& out, const PencilInput& input) {
    out += "PencilInput(force: ";
    out += shortestText(input.force);
    out += ", altitude: ";
    out += shortestText(input.altitude);
    out += ", azimuth: ";
    out += shortestText(input.azimuth);
    out += ", roll: ";
    out += shortestText(input.roll);
    out += ", position: ";
    appendPoint(out, input.position);
    out += ", screenPosition: ";
    appendPoint(out, input.screenPosition);
    out += ", type: ";
    // Two spellings cover every touch type: pencil is .pencil and anything else reads as .direct.
    out += input.type == ui::TouchType::pencil ? ".pencil" : ".direct";
    out += ", timestamp: ";
    out += shortestText(input.timestamp);
    out += ")";
}

}  // namespace

std::string BrushInputPath::debugDescription() const {
    std::string out = "BrushInputPath(inputs: [";
    for (size_t i = 0; i < inputs.size(); ++i) {
        // The separator goes before each input but the first, so one input has no stray comma and
        // an empty path reads BrushInputPath(inputs: []).
        if (i > 0) out += ", ";
        appendInput(out, inputs[i]);
    }
    out += "])";
    return out;
}

}  // namespace pemlark
