#pragma once

// The table of host objects that pages refer to by number: images, menus and
// the like. A command that makes one adds it here and hands the page its id;
// later commands name the id. Each resource belongs to the document that made
// it: another document, even of the same page and origin, cannot see, use or
// close it, and asking for it gets the same "not found" as an id that never
// existed. All of a document's resources go when the document goes
// (forget_documents), or one by one through the resources module's `close`.
//
// Ids are unique for the run and never reused, so a stale id cannot reach a
// newer resource. Touched only on the UI thread.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "documents.h"
#include "shell/result.h"

namespace shell {

// A page-visible id: a positive integer below 2^53, exact in JavaScript.
using ResourceId = std::uint64_t;

// Resources one document may hold at once; one more is TooLarge.
inline constexpr std::size_t k_max_resources_per_document = 4096;

class Resource {
public:
    virtual ~Resource() = default;
    // A short lower-case noun for messages ("image", "menu").
    virtual std::string_view kind() const = 0;
};

class ResourceTable {
public:
    // Adds `resource`, owned by `owner`, and returns its new id. Fails with
    // TooLarge when the owner already holds k_max_resources_per_document.
    Result<ResourceId> add(const DocumentRef& owner, std::shared_ptr<Resource> resource);

    // The resource `id` of `owner`, or NotFound ("resource 7 not found").
    Result<std::shared_ptr<Resource>> get(const DocumentRef& owner, ResourceId id) const;

    // The same, as a T; a resource of another type is BadArgument
    // ("resource 7 is a menu, not an image", the names from kind()).
    template <class T>
    Result<std::shared_ptr<T>> get_as(const DocumentRef& owner, ResourceId id,
                                      std::string_view wanted) const {
        SHELL_TRY_ASSIGN(auto found, get(owner, id));
        if (auto typed = std::dynamic_pointer_cast<T>(found)) return typed;
        return fail(wrong_kind(id, found->kind(), wanted));
    }

    // Drops `id` of `owner`; NotFound as for get(). The object itself lives on
    // while a caller still holds it.
    Result<void> close(const DocumentRef& owner, ResourceId id);

    // Drops every resource of `owner`, or of every document of `webview`.
    void drop_document(const DocumentRef& owner);
    void drop_webview(std::string_view webview);

    std::size_t size_of(const DocumentRef& owner) const;

private:
    static Error wrong_kind(ResourceId id, std::string_view kind, std::string_view wanted);

    std::map<DocumentRef, std::map<ResourceId, std::shared_ptr<Resource>>> m_by_owner;
    ResourceId m_last_id = 0;
};

// The text of an unknown id, the same whether it never existed, was closed
// or belongs to another document.
std::string resource_not_found_text(ResourceId id);

}  // namespace shell
