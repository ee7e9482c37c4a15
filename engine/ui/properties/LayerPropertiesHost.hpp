#pragma once
// What the layer properties panel reaches of the editor screen that shows it: the screen's
// Editor, held weakly. The screen implements the interface; the panel's callbacks hold the host
// weakly and are bound to one layer by its id: at every call they resolve the host, its Editor and
// the layer afresh and require the layer's exact class, else a value source answers its fallback
// and a change handler does nothing. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace pemlark {
namespace ui {
class ViewController;
}

class LayerPropertiesHost {
public:
    virtual ~LayerPropertiesHost() = default;
    // The screen's Editor; none once it is gone.
    [[nodiscard]] virtual std::shared_ptr<Editor> getEditor() const = 0;
    // The inspector the panel shows in, onto whose pages the effects library opens from a
    // layer's effects group (and closes after a pick); none: the library opens as a sheet.
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> effectsLibraryAnchor() const { return nullptr; }
};

using WeakLayerPropertiesHost = std::weak_ptr<LayerPropertiesHost>;

// The local frame at which every keyframed control of the panel reads and writes, asked anew at
// every call.
using LocalFrameProvider = std::function<int64_t()>;

// The current local frame of the editor's animation editor; 0 when the editor, its animation
// editor or a current local frame is missing. Holds the editor weakly.
[[nodiscard]] LocalFrameProvider currentLocalFrameOrZero(std::weak_ptr<Editor> editor);

// Closes one level of the open edit group of the editor's history; nothing when the host, the
// editor or the history is gone.
void endLayerEditGroup(const WeakLayerPropertiesHost& host);

// The host's Editor and the layer of the id as class L (exact kind); both null when either is
// missing.
template <class L>
struct ResolvedLayer {
    std::shared_ptr<Editor> editor;
    std::shared_ptr<L> layer;
    explicit operator bool() const { return editor && layer; }
};

// The editor and the layer of the id, whatever its class.
[[nodiscard]] ResolvedLayer<BaseLayer> resolveAnyLayer(const WeakLayerPropertiesHost& host, const GUID& layerId);

}  // namespace pemlark
