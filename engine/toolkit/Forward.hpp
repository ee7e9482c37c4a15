#pragma once
// Declarations of the toolkit's types, for headers that only name them.

namespace pemlark {

class ExpandingToolbarItem;
class ToolbarItemGroup;

}  // namespace pemlark
