#pragma once
// Text comparisons in the user's locale for lists people read (ICU): the file-list order
// (letter case and, at the first level, accents ignored, runs of digits compared by their value,
// so "Take 2" comes before "Take 10") and a substring test that ignores letter case but not
// diacritics. Texts are UTF-8; ill-formed bytes compare as replacement characters. Any thread.
#include <string_view>

namespace pemlark {

// Negative, zero or positive as a sorts before, alike or after b.
[[nodiscard]] int localizedStandardCompare(std::string_view a, std::string_view b);
// Whether text holds part under full case folding ("STRASSE" holds "straße"; "é" is not "e").
[[nodiscard]] bool localizedCaseInsensitiveContains(std::string_view text, std::string_view part);

}  // namespace pemlark
