/*
 * Builds the numbered-key trees of a character style: a colour array, a paint record wrapped
 * around it and the style dictionary itself. makeTextEngineDictionary fills one flat record, some
 * keys from its inputs and the rest with constants, then cuts it down to a fixed subset when
 * asked. The hint passed with a number governs how it is written, so changing a hint changes the
 * output even when the value stays the same.
 */
#include "engine/io/psd/TextEngineStyle.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

namespace pemlark::psd {
namespace {

using Hint = TextEngineNumberNodeEncodingHint;
using Node = TextEngineDataNode;

Node paintRecord(RGBColor color, float alpha) {
    return Node::makeDictionary({
        {"99", Node::makeProperty("SimplePaint")},
        {"0", Node::makeDictionary({{"0", Node::makeNumber(1)}, {"1", makeTextEngineColorArray(color, alpha)}})},
    });
}

// The array length is part of the type: one key too many does not compile, while one too few is
// filled up with a 0.
constexpr std::array<int, 25> REDUCED_KEYS = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 12, 13,
                                              15, 16, 18, 19, 35, 38, 53, 54, 56, 57, 58, 63};

}  // namespace

Node makeTextEngineColorArray(RGBColor color, float alpha) {
    return Node::makeArray({Node::makeNumber(double(alpha), Hint::double_), Node::makeNumber(double(color.r()), Hint::double_),
                            Node::makeNumber(double(color.g()), Hint::double_),
                            Node::makeNumber(double(color.b()), Hint::double_)});
}

Node makeTextEngineDictionary(const TextEngineStyleInputs& in) {
    TextEngineDictionary record;
    // Stores the same node under the decimal text of each listed key; a key listed in two calls
    // keeps the later node.
    const auto put = [&](std::initializer_list<int> keys, const Node& node) {
        for (const int key : keys) record[std::to_string(key)] = node;
    };
    const auto number = [](double v, Hint hint = Hint::auto_) { return Node::makeNumber(v, hint); };

    put({0}, number(double(in.fontIndex)));
    put({1}, number(double(in.fontSize), Hint::double_));
    put({5}, number(in.leading, Hint::double_));
    put({8}, number(in.tracking));
    put({41}, number(double(in.count)));
    put({53}, paintRecord(in.fillColor, in.fillAlpha));
    put({54}, paintRecord(in.strokeColor, in.strokeAlpha));
    // This switch is derived: a width of 2 with alpha 0 gives false, although keys 54 and 63 still
    // carry the colour and the width.
    put({57}, Node::makeBoolean(in.strokeWidth > 0 && in.strokeAlpha > 0));
    put({63}, number(double(in.strokeWidth), Hint::double_));
    put({6, 7}, number(1, Hint::double_));
    put({11, 35}, number(1));
    put({37, 44, 45}, number(2));
    put({71}, number(4));
    put({46}, number(7));
    put({38}, number(14));
    put({82, 83}, number(3, Hint::double_));
    put({64}, number(10, Hint::double_));
    put({87}, number(100, Hint::double_));
    put({49, 50}, number(-1, Hint::double_));
    put({9, 10, 17, 36, 65, 72, 73}, number(0, Hint::double_));
    put({12, 13, 14, 15, 16, 30, 39, 42, 47, 48, 51, 61, 62, 68, 69, 70, 81, 85}, number(0));
    put({18, 56, 58, 77, 78, 88}, Node::makeBoolean(true));
    put({2, 3, 4, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 40, 52, 59, 60, 74, 75, 76, 80, 84},
        Node::makeBoolean(false));
    put({43}, Node::makeDictionary({{"0", number(0.5)}}));
    put({55}, Node::makeDictionary({{"99", Node::makeProperty("SimpleBlender")}}));
    put({79}, paintRecord(RGBColor(1, 1, 0), 1));
    put({86}, Node::makeDictionary({{"99", Node::makeProperty("SimpleCustomFeature")}}));
    put({66, 67}, Node::makeArray({}));

    if (in.firstFlag) put({92}, number(0));
    if (in.secondFlag) {
        // Runs after every put so that it sees the whole record. Key 92 is not in the list, so
        // with both flags set it is removed again. stoi relies on the keys being decimal, which
        // put ensures.
        std::erase_if(record, [](const auto& entry) {
            const int key = std::stoi(entry.first);
            return std::find(REDUCED_KEYS.begin(), REDUCED_KEYS.end(), key) == REDUCED_KEYS.end();
        });
    }
    return Node::makeDictionary(std::move(record));
}

}  // namespace pemlark::psd
