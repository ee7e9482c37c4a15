#pragma once
// Naming of undo records and other actions by localisation key.
#include <concepts>
#include <string>
#include <string_view>

namespace pemlark {

// Anything the history can name: its key is shown through localized().
class Localizable {
public:
    virtual ~Localizable() = default;
    [[nodiscard]] virtual std::string localizationKey() const = 0;
};

// A type whose every instance has the same key, given as a type-level constant:
//     static constexpr std::string_view LOCALIZATION_KEY = "copy_on_write";
template <class T>
concept LocalizableType = requires {
    { T::LOCALIZATION_KEY } -> std::convertible_to<std::string_view>;
};

// Answers Localizable's request with the type's key. Base is Localizable or a class derived
// from it (an undo record base), whose constructors are inherited.
//     class CropAction : public LocalizedByType<CropAction, UndoRecord> { ... };
template <class Self, class Base = Localizable>
class LocalizedByType : public Base {
public:
    using Base::Base;
    [[nodiscard]] std::string localizationKey() const override {
        static_assert(LocalizableType<Self>, "Self needs a LOCALIZATION_KEY constant");
        return std::string(Self::LOCALIZATION_KEY);
    }
};

}  // namespace pemlark
