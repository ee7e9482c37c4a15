#pragma once
// Many records put in the order of a text of theirs (an id), as a table keyed by that text keeps
// them (SQLite's binary order): rows inserted in this order grow the key's index at its end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace pemlark {

// The first eight bytes of text as one number, zeros past its end: texts whose prefixes differ are
// in the order of their prefixes.
[[nodiscard]] inline uint64_t textPrefixOf(std::string_view text) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < text.size() ? uint64_t(static_cast<unsigned char>(text[i])) : 0);
    return prefix;
}

// Sorts [first, last) (random access) by textOf(item), a std::string_view of the item or of text
// it holds. Places are sorted, each with its prefix, and the items moved once into their order:
// the prefixes decide most comparisons without reaching the texts, which a large set scatters in
// memory, and no item is moved more than twice.
template <class It, class TextOf>
void sortByText(It first, It last, const TextOf& textOf) {
    using T = typename std::iterator_traits<It>::value_type;
    struct Keyed {
        uint64_t prefix;
        size_t place;
    };
    const size_t count = size_t(last - first);
    std::vector<Keyed> keyed(count);
    for (size_t i = 0; i < count; ++i) keyed[i] = {textPrefixOf(textOf(first[std::ptrdiff_t(i)])), i};
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        return std::string_view(textOf(first[std::ptrdiff_t(a.place)])) <
               std::string_view(textOf(first[std::ptrdiff_t(b.place)]));
    });
    std::vector<T> sorted;
    sorted.reserve(count);
    for (const Keyed& k : keyed) sorted.push_back(std::move(first[std::ptrdiff_t(k.place)]));
    std::move(sorted.begin(), sorted.end(), first);
}

}  // namespace pemlark
