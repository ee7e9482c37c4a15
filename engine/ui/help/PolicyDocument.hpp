#pragma once
// A shipped policy page read from its XHTML: the title and the blocks the page view draws, in
// order. Only what the pages use is read: h1 to h3, p, ul and ol with li, a with href, br, and
// inline b, strong, i, em and span, whose text joins the block's. Any thread.
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

struct PolicyLink {
    std::string text;
    std::string href;
    bool operator==(const PolicyLink&) const = default;
};

struct PolicyBlock {
    enum class Kind : uint8_t { heading1, heading2, heading3, paragraph, bullet, numbered };
    Kind kind = Kind::paragraph;
    int64_t number = 0;  // a numbered item's place in its list, from 1
    std::string text;    // blanks collapsed, no blank at either end; "\n" for a br
    std::vector<PolicyLink> links;
    bool operator==(const PolicyBlock&) const = default;
};

struct PolicyDocument {
    std::string title;
    std::vector<PolicyBlock> blocks;

    // Fails, naming the place, on a tag left open or closed out of turn, an unknown entity or a
    // page nested deeper than a page needs.
    static Result<PolicyDocument> parse(std::string_view xhtml);
};

}  // namespace pemlark
