#pragma once
// The asset library as the editor opens it: the library screen lies above the editor, so the
// editor asks through this interface, which the library implements and the app installs once.
// Without one installed, a request does nothing. Main thread only.
#include <memory>

namespace pemlark {

namespace ui {
class ViewController;
}
class AnimationEditor;

struct LibraryPresentation {
    bool immediateImportFromPhotos = false;
    bool importVideosAsAudioFiles = false;
    // The effects of the selected layers' kinds, added to them on a pick.
    bool effects = false;
    // A navigation screen of the inspector to push the library onto; none: presented over the
    // editor screen.
    std::shared_ptr<ui::ViewController> inspectorHost;
};

class LibraryPresenter {
public:
    virtual ~LibraryPresenter() = default;
    virtual void presentLibrary(AnimationEditor& editor, const LibraryPresentation& presentation) = 0;

    static void install(std::shared_ptr<LibraryPresenter> presenter);
    [[nodiscard]] static const std::shared_ptr<LibraryPresenter>& installed();
};

// The installed presenter's presentation, else nothing.
void presentLibrary(AnimationEditor& editor, const LibraryPresentation& presentation);

}  // namespace pemlark
