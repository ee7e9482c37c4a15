#pragma once
// A file type the pickers of the import offer: a uniform type identifier, declared by this
// program (exported) or as another maker's (imported) under a parent type, or a type the
// platform knows. Values; main thread for the picker.
#include "platform/system/UniformType.hpp"

#include <memory>
#include <string>
#include <vector>

namespace pemlark {

namespace ui {
class DocumentPickerViewController;
}

struct PMUTType {
    std::string id;
    bool imported = false;
    bool exported = false;
    // The parent type's identifier; empty when none is needed.
    std::string conformsTo;
    bool operator==(const PMUTType&) const = default;

    // The platform's audio and audiovisual-content types.
    static const PMUTType& audio();
    static const PMUTType& audiovisualContent();
    // The program's documents and the outside documents it takes.
    static const PMUTType& project();
    static const PMUTType& brush();
    static const PMUTType& brushCollection();
    static const PMUTType& palette();
    static const PMUTType& photoshopBrushes();
    static const PMUTType& photoshopImage();
    // Every document type above the platform's own, in the order they are declared.
    static const std::vector<PMUTType>& documentTypes();

    // The platform's type: a well-known one by identifier first (audiovisual content, image, font,
    // folder, audio), else the declaration its flags ask for, else a type the platform knows; a
    // plain type the platform does not know is a broken invariant.
    [[nodiscard]] UniformType utType() const;
};

// A picker opening documents of the types, in list order, copied into the program when asCopy.
[[nodiscard]] std::shared_ptr<ui::DocumentPickerViewController> makeDocumentPicker(const std::vector<PMUTType>& types,
                                                                                   bool asCopy);

}  // namespace pemlark
