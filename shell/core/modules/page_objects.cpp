/*
 * Keeps one table per application of page-made objects, numbered by a counter that starts at 1 and
 * is not reset here. Looking up and closing both check the owner, so a page that asks for another
 * page's id gets the same NotFound as for an id that does not exist. Ownership is window label
 * plus origin, so a window that moves to another origin no longer reaches its earlier objects.
 */
#include "modules/page_objects.h"

#include <algorithm>

namespace shell {

PageOwner owner_of(const CommandRequest& request) {
    return {std::string(request.window_label), std::string(request.page.origin())};
}

Result<std::uint32_t> PageObjects::add(const PageOwner& owner, PageObject object) {
    if (count(owner) >= k_max_objects_per_page)
        return fail(ErrorCode::TooLarge, "this page holds " + std::to_string(k_max_objects_per_page) +
                                             " images and menu items already; close some first");
    std::uint32_t id = next_id++;
    entries.emplace(id, Entry{owner, std::move(object)});
    return id;
}

Result<PageObject> PageObjects::find(const PageOwner& owner, std::uint32_t id) const {
    auto found = entries.find(id);
    if (found == entries.end() || found->second.owner != owner)
        return fail(ErrorCode::NotFound, "no resource with the id " + std::to_string(id) + " belongs to this page");
    // The caller gets a copy that shares the object, so the object outlives a later close.
    return found->second.object;
}

Result<void> PageObjects::close(const PageOwner& owner, std::uint32_t id) {
    SHELL_TRY(find(owner, id));
    entries.erase(id);
    return {};
}

void PageObjects::drop_page(const PageOwner& owner) {
    std::erase_if(entries, [&](const auto& entry) { return entry.second.owner == owner; });
}

std::size_t PageObjects::count(const PageOwner& owner) const {
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.second.owner == owner; }));
}

}  // namespace shell

namespace shell {

PageObjects& page_objects(const AppHandle& app) {
    auto& objects = app.state()->page_objects;
    if (!objects) objects = std::make_unique<PageObjects>();
    return *objects;
}

}  // namespace shell
