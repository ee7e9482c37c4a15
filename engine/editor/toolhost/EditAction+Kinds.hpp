/*
 * Keeps each file that includes this from instantiating these record classes implicitly, so their
 * code is generated where the matching explicit instantiations stand. A type listed here without
 * such a definition fails at link time once its members are needed, so a new entry needs one too.
 */
#pragma once
// The value records of the layer kinds' registered properties, instantiated once in
// EditorLayerEdits.cpp.
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/background/BackgroundLayer+Properties.hpp"
#include "engine/model/layers/effects/BoneEffect+Properties.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/text/TextLayer+Properties.hpp"
#include "engine/model/layers/vector/VectorLayer+Properties.hpp"

namespace pemlark {

extern template class EditAction<BlendMode>;
extern template class EditAction<Transform>;
extern template class EditAction<Path>;
extern template class EditAction<Fill>;
extern template class EditAction<RGBAColor>;
extern template class EditAction<RGBColor>;
extern template class EditAction<LineJoinStyle>;
extern template class EditAction<LineCapStyle>;
extern template class EditAction<StrokeAlignment>;
extern template class EditAction<Rect>;
extern template class EditAction<TextAlignment>;
extern template class EditAction<TextLayer::LineBreakMode>;
extern template class EditAction<LayerMaskingData>;
// The value itself may be empty here, so none is recorded like any other value. In edit(), a bare
// std::nullopt as oldValue still means reading the old value from the layer.
extern template class EditAction<std::optional<KeyframeData>>;
extern template class EditAction<std::optional<KeyframeChannelData>>;
extern template class EditAction<KeyframeSingleValue>;
extern template class EditAction<EasingCurve>;
extern template class EditAction<std::vector<Bone>>;
extern template class EditAction<std::vector<SmartBoneAction>>;
extern template class EditAction<InOutPathControlSkinningMode>;
extern template class EditAction<std::vector<VectorLayerShape>>;
// Keeps only the shape concerned, where the EditAction of the whole list above keeps the old and
// the new list in full.
extern template class EditArrayAction<VectorLayerShape>;

}  // namespace pemlark
