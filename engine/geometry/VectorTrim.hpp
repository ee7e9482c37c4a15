#pragma once
// Erasing by trimming: every stroke a cutting stroke crosses loses the stretch between its
// nearest crossings with other elements on either side of the cut, and every filled shape it
// crosses loses the closed region the cut passes through. Runs on the caller's thread (the
// intersection graph uses the dispatch worker pool inside).
#include "engine/geometry/VectorFill+Model.hpp"

#include <vector>

namespace pemlark::VectorFill {

// `cut` is one chain of curves from the cut's start to its end. The result holds entries only
// for elements that change; the input is not modified.
[[nodiscard]] TrimResult trim(const std::vector<Bezier64>& cut, const std::vector<ShapeOrLine>& shapes);

}  // namespace pemlark::VectorFill
