#pragma once
// Named in-process notifications, each with optional data, delivered synchronously on the posting
// thread to the closures registered for the name on this manager (each owner keeps its own
// manager, so managers never see each other's notifications). No lock: registering, removing and
// posting on one manager must not overlap on different threads. Owned by its owner; the removers
// it hands out keep its observer table alive.
#include "platform/foundation/Fatal.hpp"

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace pemlark {

class NotificationManager {
public:
    // Removes one registration; calling it again changes nothing.
    using Remover = std::function<void()>;

    NotificationManager();
    NotificationManager(const NotificationManager&) = delete;
    NotificationManager& operator=(const NotificationManager&) = delete;

    Remover on(std::string name, std::function<void()> observer);

    // The observer receives the posted data as T; posters and observers of a name agree on T (a
    // mismatch is a fatal programming error). With T = std::optional<U>, absent data gives
    // nullopt.
    template <class T>
    Remover on(std::string name, std::function<void(T)> observer) {
        using Data = std::remove_cvref_t<T>;
        return add(std::move(name), [observer = std::move(observer)](const std::string& n, const std::any& data) {
            observer(cast<Data>(n, data));
        });
    }

    // Delivers to this name's observers before returning; an empty data is absent data.
    void post(std::string_view name, std::any data = {});

private:
    using Observer = std::function<void(const std::string& name, const std::any& data)>;
    struct ObserverWrapper {
        uint64_t id = 0;
        std::shared_ptr<const Observer> observer;
    };
    struct Observers {
        std::unordered_map<std::string, std::vector<ObserverWrapper>> byName;
        uint64_t lastId = 0;
    };

    Remover add(std::string name, Observer observer);

    template <class D>
    struct IsOptional : std::false_type {};
    template <class U>
    struct IsOptional<std::optional<U>> : std::true_type {};

    template <class D>
    static D cast(const std::string& name, const std::any& data) {
        if constexpr (IsOptional<D>::value) {
            if (!data.has_value()) return std::nullopt;
            if (const auto* plain = std::any_cast<typename D::value_type>(&data)) return *plain;
        }
        if (const auto* exact = std::any_cast<D>(&data)) return *exact;
        fatalError("NotificationManager: observer of \"" + name + "\" expects data of another type");
    }

    std::shared_ptr<Observers> mObservers;
};

// Runs every remover once, in the order added, when destroyed; a screen or tool keeps one so its
// observers go away with it.
class AutoremovedObservers {
public:
    AutoremovedObservers() = default;
    AutoremovedObservers(const AutoremovedObservers&) = delete;
    AutoremovedObservers& operator=(const AutoremovedObservers&) = delete;
    ~AutoremovedObservers();

    void add(NotificationManager::Remover remover);

private:
    std::vector<NotificationManager::Remover> mRemoveObservers;
};

}  // namespace pemlark
