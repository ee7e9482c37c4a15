#pragma once
// Declarations of storage's types, for headers that only name them.

namespace pemlark {

class ProjectLibraryServices;
class ProjectManager;

}  // namespace pemlark
