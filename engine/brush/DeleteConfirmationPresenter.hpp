#pragma once
// Where the brush library asks the user to confirm a deletion: the screen that offered it. The
// screen shows the delete warning (title from "alert.delete_warning.title" with the element name,
// message from "alert.delete_warning.message" with the item text, a destructive "alert.delete"
// and an "alert.cancel" button; nothing while alerts are switched off) and runs onConfirm only for
// "alert.delete". Main thread.
#include <functional>
#include <string>

namespace pemlark {

class DeleteConfirmationPresenter {
public:
    virtual ~DeleteConfirmationPresenter() = default;
    virtual void presentDeleteWarning(std::string itemText, std::string elementName,
                                      std::function<void()> onConfirm) = 0;
};

}  // namespace pemlark
