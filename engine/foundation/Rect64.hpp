#pragma once
// `Rect64`, the double-precision rectangle, is declared beside `Rect`.
#include "engine/foundation/Rect.hpp"
