#include "documents.h"

#include <algorithm>

#include "events.h"
#include "resources.h"
#include "shell/app.h"

namespace shell {

bool is_document_id(std::string_view id) {
    return id.size() == k_document_id_length &&
           std::ranges::all_of(id, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Result<DocumentRef> calling_document(const CommandRequest& request) {
    if (!is_document_id(request.document))
        return fail(ErrorCode::BadArgument,
                    "the request carries no document id; send it through the bridge's page script");
    return DocumentRef{std::string(request.webview_label), std::string(request.document)};
}

void forget_documents(AppState& state, std::string_view webview) {
    if (state.events) state.events->drop_webview(webview);
    if (state.resources) state.resources->drop_webview(webview);
}

}  // namespace shell
