#pragma once
// A property of one layer kind that the editor changes generically: a typed get, set and in-place
// modify, and a path of interned text ("PathLayer.strokeWidth",
// "BoneEffect.actions[2].keyframes[<id>]") that names it in merge keys. Each kind registers its
// properties once, beside the kind, from member pointers through a LayerPropertyRegistrar; paths
// go deeper with then (a member of the value), at(index) (a list element) and at(key) (a map
// entry, read as optional; writing none erases it). Properties are plain values, copied freely.
//
// Interning is thread-safe; properties are used on the thread that owns the layer.
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/values/LayerType.hpp"
#include "platform/foundation/Fatal.hpp"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace pemlark {

// Text interned once for the life of the process: equal texts share one object, so paths
// compare and hash by address.
class PropertyPath {
public:
    static PropertyPath intern(std::string_view text);

    [[nodiscard]] const std::string& text() const { return *mText; }
    // Deeper paths: ".name", "[index]", "[key]" and "?" (inside an optional).
    [[nodiscard]] PropertyPath member(std::string_view name) const;
    [[nodiscard]] PropertyPath element(int64_t index) const;
    [[nodiscard]] PropertyPath entry(std::string_view key) const;
    [[nodiscard]] PropertyPath unwrapped() const;
    bool operator==(const PropertyPath& other) const { return mText == other.mText; }
    [[nodiscard]] size_t hash() const { return std::hash<const void*>{}(mText); }

private:
    explicit PropertyPath(const std::string* text) : mText(text) {}
    const std::string* mText;
};

// The text of a map key inside a path.
[[nodiscard]] std::string propertyKeyText(const GUID& key);
[[nodiscard]] std::string propertyKeyText(const KeyframeChannel& key);
[[nodiscard]] std::string propertyKeyText(int64_t key);

[[noreturn]] void layerPropertyOfWrongKind(const PropertyPath& path);

namespace layer_property_detail {

template <class M>
struct MemberPointer;
template <class C, class V>
struct MemberPointer<V C::*> {
    using Class = C;
    using Value = V;
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

}  // namespace layer_property_detail

template <class L, class V>
class LayerProperty {
public:
    using Root = L;
    using Value = V;
    using Getter = std::function<V(const L&)>;
    using Modifier = std::function<void(L&, const std::function<void(V&)>&)>;

    LayerProperty(PropertyPath path, Getter get, Modifier modify)
        : mPath(path), mGet(std::move(get)), mModify(std::move(modify)) {}

    [[nodiscard]] const PropertyPath& path() const { return mPath; }
    [[nodiscard]] V get(const L& layer) const { return mGet(layer); }
    void set(L& layer, V value) const {
        mModify(layer, [&value](V& v) { v = std::move(value); });
    }
    void modify(L& layer, const std::function<void(V&)>& body) const { mModify(layer, body); }

    // The layer must be of the root kind: any other is an invariant break that ends the program.
    [[nodiscard]] static L& cast(BaseLayer& layer, const PropertyPath& path) {
        if constexpr (std::is_same_v<L, BaseLayer>) {
            (void)path;
            return layer;
        } else {
            L* typed = dynamic_cast<L*>(&layer);
            if (!typed) layerPropertyOfWrongKind(path);
            return *typed;
        }
    }
    [[nodiscard]] static const L& cast(const BaseLayer& layer, const PropertyPath& path) {
        return cast(const_cast<BaseLayer&>(layer), path);
    }

    // A member of the value.
    template <auto Member>
    [[nodiscard]] auto then(std::string_view name) const {
        using M = typename layer_property_detail::MemberPointer<decltype(Member)>::Value;
        static_assert(std::is_base_of_v<typename layer_property_detail::MemberPointer<decltype(Member)>::Class, V>);
        const Getter get = mGet;
        const Modifier modify = mModify;
        return LayerProperty<L, M>(
            mPath.member(name), [get](const L& l) { return get(l).*Member; },
            [modify](L& l, const std::function<void(M&)>& body) { modify(l, [&body](V& v) { body(v.*Member); }); });
    }

    // The element at index of a list; an index outside the list ends the program.
    [[nodiscard]] auto at(int64_t index) const
        requires requires(V v) { v[0]; v.size(); v.push_back(v[0]); } {
        using E = std::remove_cvref_t<decltype(std::declval<V&>()[0])>;
        const Getter get = mGet;
        const Modifier modify = mModify;
        const PropertyPath path = mPath.element(index);
        return LayerProperty<L, E>(
            path,
            [get, index](const L& l) {
                const V list = get(l);
                precondition(index >= 0 && index < int64_t(list.size()), "LayerProperty.at: index outside the list");
                return list[size_t(index)];
            },
            [modify, index](L& l, const std::function<void(E&)>& body) {
                modify(l, [&](V& list) {
                    precondition(index >= 0 && index < int64_t(list.size()),
                                 "LayerProperty.at: index outside the list");
                    body(list[size_t(index)]);
                });
            });
    }

    // The entry of a map under key, absent when there is none; writing none erases it.
    template <class K>
    [[nodiscard]] auto at(const K& key) const
        requires requires(V v) { typename V::mapped_type; v.find(key); } {
        using M = typename V::mapped_type;
        const Getter get = mGet;
        const Modifier modify = mModify;
        return LayerProperty<L, std::optional<M>>(
            mPath.entry(propertyKeyText(key)),
            [get, key](const L& l) -> std::optional<M> {
                const V map = get(l);
                const auto found = map.find(key);
                if (found == map.end()) return std::nullopt;
                return found->second;
            },
            [modify, key](L& l, const std::function<void(std::optional<M>&)>& body) {
                modify(l, [&](V& map) {
                    std::optional<M> entry;
                    if (const auto found = map.find(key); found != map.end()) entry = std::move(found->second);
                    body(entry);
                    if (entry) map.insert_or_assign(key, std::move(*entry));
                    else map.erase(key);
                });
            });
    }

    // The value inside an optional; reading or writing it while absent ends the program.
    [[nodiscard]] auto value() const
        requires layer_property_detail::IsOptional<V>::value {
        using T = typename V::value_type;
        const Getter get = mGet;
        const Modifier modify = mModify;
        return LayerProperty<L, T>(
            mPath.unwrapped(),
            [get](const L& l) {
                const V v = get(l);
                precondition(v.has_value(), "LayerProperty.value: the optional is absent");
                return *v;
            },
            [modify](L& l, const std::function<void(T&)>& body) {
                modify(l, [&body](V& v) {
                    precondition(v.has_value(), "LayerProperty.value: the optional is absent");
                    body(*v);
                });
            });
    }

private:
    PropertyPath mPath;
    Getter mGet;
    Modifier mModify;
};

// A property with its types erased: what a loop over every registered property reaches.
class AnyLayerProperty {
public:
    virtual ~AnyLayerProperty() = default;
    [[nodiscard]] virtual const PropertyPath& path() const = 0;
    // The kind it belongs to; none for the properties every kind has.
    [[nodiscard]] virtual std::optional<LayerType> layerType() const = 0;
    // Whether the layer is of the property's root kind.
    [[nodiscard]] virtual bool appliesTo(const BaseLayer& layer) const = 0;
    // The value held in a std::any of the property's value type.
    [[nodiscard]] virtual std::any getAny(const BaseLayer& layer) const = 0;
    // A value of another type ends the program.
    virtual void setAny(BaseLayer& layer, const std::any& value) const = 0;
};

template <class L, class V>
class RegisteredLayerProperty final : public AnyLayerProperty {
public:
    RegisteredLayerProperty(std::optional<LayerType> type, LayerProperty<L, V> property)
        : mType(type), mProperty(std::move(property)) {}
    [[nodiscard]] const PropertyPath& path() const override { return mProperty.path(); }
    [[nodiscard]] std::optional<LayerType> layerType() const override { return mType; }
    [[nodiscard]] bool appliesTo(const BaseLayer& layer) const override {
        if constexpr (std::is_same_v<L, BaseLayer>) return true;
        else return dynamic_cast<const L*>(&layer) != nullptr;
    }
    [[nodiscard]] std::any getAny(const BaseLayer& layer) const override {
        return mProperty.get(LayerProperty<L, V>::cast(layer, path()));
    }
    void setAny(BaseLayer& layer, const std::any& value) const override {
        const V* typed = std::any_cast<V>(&value);
        precondition(typed != nullptr, "RegisteredLayerProperty.setAny: a value of another type");
        mProperty.set(LayerProperty<L, V>::cast(layer, path()), *typed);
    }

private:
    std::optional<LayerType> mType;
    LayerProperty<L, V> mProperty;
};

// Every registered property, each kind's once, in registration order.
[[nodiscard]] const std::vector<const AnyLayerProperty*>& registeredLayerProperties();
// Takes an entry for the life of the process; registrars call it.
void registerLayerProperty(std::unique_ptr<AnyLayerProperty> property);

// Registers the properties of kind L (type: the kind's layer type, none for the base class) under the
// path prefix of its name: field<&PathLayer::strokeWidth>("strokeWidth") is
// "PathLayer.strokeWidth"; a member of a base class of L gives a property of L all the same.
template <class L>
class LayerPropertyRegistrar {
public:
    LayerPropertyRegistrar(std::string_view kindName, std::optional<LayerType> type)
        : mPrefix(kindName), mType(type) {}

    template <auto Member>
    [[nodiscard]] auto field(std::string_view name) const {
        using Traits = layer_property_detail::MemberPointer<decltype(Member)>;
        using V = typename Traits::Value;
        static_assert(std::is_base_of_v<typename Traits::Class, L>);
        LayerProperty<L, V> property(PropertyPath::intern(mPrefix).member(name),
                                     [](const L& l) { return l.*Member; },
                                     [](L& l, const std::function<void(V&)>& body) { body(l.*Member); });
        registerLayerProperty(std::make_unique<RegisteredLayerProperty<L, V>>(mType, property));
        return property;
    }

private:
    std::string mPrefix;
    std::optional<LayerType> mType;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::PropertyPath> {
    size_t operator()(const pemlark::PropertyPath& p) const { return p.hash(); }
};
