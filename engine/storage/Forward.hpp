#pragma once
// Declarations of storage's types, for headers that only name them.

namespace pemlark {

class ProjectBackups;
class ProjectDuplication;
class ProjectLibrary;
class ProjectLibraryServices;
class ProjectManager;
class ProjectPaths;
class ProjectSaves;

}  // namespace pemlark
