#pragma once

// The images and menus that pages make, by the id handed to the page, with
// the page that made each; and which menu each window shows as its bar.
// Touched only on the UI thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include <nlohmann/json.hpp>

#include "menu/menu_item.h"
#include "shell/app.h"
#include "shell/command.h"
#include "shell/context.h"
#include "shell/result.h"

namespace shell {

// At most this many images and menu items per page at a time.
inline constexpr std::size_t k_max_objects_per_page = 1024;

// The page that made an object: its window and its origin.
struct PageOwner {
    std::string window;
    std::string origin;

    friend bool operator==(const PageOwner&, const PageOwner&) = default;
};

PageOwner owner_of(const CommandRequest& request);

using PageObject = std::variant<std::shared_ptr<const Image>, std::shared_ptr<menu::MenuItem>>;

struct PageObjects {
    struct Entry {
        PageOwner owner;
        PageObject object;
    };
    std::unordered_map<std::uint32_t, Entry> entries;
    std::uint32_t next_id = 1;
    std::uint64_t next_key = 1;
    // The menu bar of each window, by label, and the one given to every window.
    std::map<std::string, std::shared_ptr<menu::MenuItem>, std::less<>> window_menus;
    std::shared_ptr<menu::MenuItem> app_menu;
    // Where menu activations go: the page's event listeners.
    std::function<void(const PageOwner&, std::string_view event, nlohmann::json payload)> on_menu_event;

    // Holds `object` for `owner`; fails with ErrorCode::TooLarge past the cap.
    Result<std::uint32_t> add(const PageOwner& owner, PageObject object);
    // The object `id` of `owner`: an id of another page, or one closed, is
    // not found.
    Result<PageObject> find(const PageOwner& owner, std::uint32_t id) const;
    Result<void> close(const PageOwner& owner, std::uint32_t id);
    // Drops every object of `owner`.
    void drop_page(const PageOwner& owner);
    std::size_t count(const PageOwner& owner) const;
};

// The application's table, made on first use.
PageObjects& page_objects(const AppHandle& app);

}  // namespace shell
