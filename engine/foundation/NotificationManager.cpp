/*
 * Keeps observers in a table by name, and posting calls those under one name in the order they
 * were registered. The table is shared with the removers, so a remover may run after its manager
 * is gone.
 */
#include "engine/foundation/NotificationManager.hpp"

#include <algorithm>

namespace pemlark {

NotificationManager::NotificationManager() : mObservers(std::make_shared<Observers>()) {}

NotificationManager::Remover NotificationManager::on(std::string name, std::function<void()> observer) {
    return add(std::move(name), [observer = std::move(observer)](const std::string&, const std::any&) { observer(); });
}

NotificationManager::Remover NotificationManager::add(std::string name, Observer observer) {
    // Ids are not reused, so a remover called twice cannot take out a later registration.
    const uint64_t id = ++mObservers->lastId;
    mObservers->byName[name].push_back(ObserverWrapper{id, std::make_shared<const Observer>(std::move(observer))});
    return [observers = mObservers, name = std::move(name), id] {
        auto it = observers->byName.find(name);
        if (it == observers->byName.end()) return;
        // The (possibly empty) list stays in the map.
        std::erase_if(it->second, [id](const ObserverWrapper& w) { return w.id == id; });
    };
}

void NotificationManager::post(std::string_view name, std::any data) {
    const std::string key(name);
    auto it = mObservers->byName.find(key);
    if (it == mObservers->byName.end()) return;
    // Registrations and removals made during delivery take effect from the next notification.
    const std::vector<ObserverWrapper> current = it->second;
    // The copied wrappers share ownership of their closures, so an observer that removes itself is
    // not destroyed while it runs.
    for (const auto& wrapper : current) (*wrapper.observer)(key, data);
}

AutoremovedObservers::~AutoremovedObservers() {
    for (auto& remove : mRemoveObservers) remove();
}

void AutoremovedObservers::add(NotificationManager::Remover remover) { mRemoveObservers.push_back(std::move(remover)); }

}  // namespace pemlark
