#include "resources.h"

#include <utility>

namespace shell {

std::string resource_not_found_text(ResourceId id) {
    return "resource " + std::to_string(id) + " not found";
}

namespace {

// "an image", "a menu".
std::string with_article(std::string_view noun) {
    bool vowel = !noun.empty() && std::string_view("aeiou").find(noun.front()) != std::string_view::npos;
    return (vowel ? "an " : "a ") + std::string(noun);
}

}  // namespace

Error ResourceTable::wrong_kind(ResourceId id, std::string_view kind, std::string_view wanted) {
    return {ErrorCode::BadArgument,
            "resource " + std::to_string(id) + " is " + with_article(kind) + ", not " + with_article(wanted)};
}

Result<ResourceId> ResourceTable::add(const DocumentRef& owner, std::shared_ptr<Resource> resource) {
    if (!resource) return fail(ErrorCode::Failed, "no resource to add");
    auto& owned = m_by_owner[owner];
    if (owned.size() >= k_max_resources_per_document) {
        if (owned.empty()) m_by_owner.erase(owner);
        return fail(ErrorCode::TooLarge, "this page holds " + std::to_string(k_max_resources_per_document) +
                                             " resources, the most it may; close some first");
    }
    ResourceId id = ++m_last_id;
    owned.emplace(id, std::move(resource));
    return id;
}

Result<std::shared_ptr<Resource>> ResourceTable::get(const DocumentRef& owner, ResourceId id) const {
    auto document = m_by_owner.find(owner);
    if (document != m_by_owner.end()) {
        auto found = document->second.find(id);
        if (found != document->second.end()) return found->second;
    }
    return fail(ErrorCode::NotFound, resource_not_found_text(id));
}

Result<void> ResourceTable::close(const DocumentRef& owner, ResourceId id) {
    auto document = m_by_owner.find(owner);
    if (document == m_by_owner.end() || document->second.erase(id) == 0)
        return fail(ErrorCode::NotFound, resource_not_found_text(id));
    if (document->second.empty()) m_by_owner.erase(document);
    return {};
}

void ResourceTable::drop_document(const DocumentRef& owner) {
    m_by_owner.erase(owner);
}

void ResourceTable::drop_webview(std::string_view webview) {
    std::erase_if(m_by_owner, [webview](const auto& entry) { return entry.first.webview == webview; });
}

std::size_t ResourceTable::size_of(const DocumentRef& owner) const {
    auto document = m_by_owner.find(owner);
    return document == m_by_owner.end() ? 0 : document->second.size();
}

}  // namespace shell
