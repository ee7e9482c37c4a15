#pragma once
// A screen hosting an animation editor whose library requests an object of its own answers: the
// editor's library presenter asks the host for that client. Main thread only.
#include <memory>

namespace pemlark {

class LibraryViewControllerDelegate;

class LibraryClientProvider {
public:
    virtual ~LibraryClientProvider() = default;
    [[nodiscard]] virtual std::shared_ptr<LibraryViewControllerDelegate> libraryClient() = 0;
};

}  // namespace pemlark
