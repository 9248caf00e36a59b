#pragma once

// Services registered with the application builder and looked up by type.

#include <memory>
#include <typeindex>
#include <utility>
#include <vector>

#include "shell/result.h"

namespace shell {

class AppHandle;

class Service {
public:
    virtual ~Service() = default;
    // Runs when the application is built, before the set-up hook.
    virtual Result<void> initialise(AppHandle&) { return {}; }
};

class ServiceRegistry {
public:
    template <class T>
    void add(std::unique_ptr<T> service) {
        m_entries.emplace_back(std::type_index(typeid(T)), std::move(service));
    }

    // The registered service of type T, or nullptr.
    template <class T>
    T* find() const {
        for (auto& [type, service] : m_entries)
            if (type == std::type_index(typeid(T))) return static_cast<T*>(service.get());
        return nullptr;
    }

    template <class F>
    void for_each(F&& f) const {
        for (auto& entry : m_entries) f(*entry.second);
    }

private:
    std::vector<std::pair<std::type_index, std::unique_ptr<Service>>> m_entries;
};

}  // namespace shell
