/*
 * Builds debugging text for touch kinds, samples and sample sets. A set's text is its samples'
 * texts in order, and each sample formats its numbers through shortestText.
 */
#include "engine/canvas/PencilInput.hpp"

#include "platform/foundation/NumberText.hpp"

namespace pemlark {

std::string_view debugDescription(ui::TouchType type) {
    switch (type) {
    case ui::TouchType::direct: return ".direct";
    case ui::TouchType::indirect: return ".indirect";
    case ui::TouchType::pencil: return ".pencil";
    case ui::TouchType::indirectPointer: return "indirectPointer";
    }
    return "";
}

namespace {

std::string pair(Float2 v) {
    std::string out = "(";
    out += shortestText(v.x);
    out += ", ";
    out += shortestText(v.y);
    out += ")";
    return out;
}

void appendList(std::string& out, const std::vector<PencilInput>& inputs) {
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (i > 0) out += ", ";
        out += inputs[i].debugDescription();
    }
}

}  // namespace

std::string PencilInput::debugDescription() const {
    std::string out = "PencilInput(force: ";
    out += shortestText(force);
    out += ", altitude: ";
    out += shortestText(altitude);
    out += ", azimuth: ";
    out += shortestText(azimuth);
    out += ", position: Float2";
    out += pair(position);
    out += ", screenPosition: Float2";
    out += pair(screenPosition);
    out += ", type: ";
    // The namespace is spelled out because the member function of the same name hides the free one
    // that takes a touch type.
    out += pemlark::debugDescription(type);
    out += ", timestamp: ";
    out += shortestText(timestamp);
    out += ")";
    return out;
}

std::string PencilInputSet::debugDescription() const {
    std::string out = "PencilInputSet(inputs: [";
    appendList(out, inputs);
    if (predictedInputs) {
        // This text first closes the inputs list, and the bracket added after the block closes
        // whichever list is still open. A present but empty prediction list therefore prints as
        // "predictedInputs: []".
        out += "], predictedInputs: [";
        appendList(out, *predictedInputs);
    }
    out += "])";
    return out;
}

}  // namespace pemlark
