#pragma once

// One loaded document of a web view, as the host knows it. The bridge's page
// script draws a fresh random id at document start and sends it with every
// request (k_bridge_document_header); the id lives only in the script's
// closure, so a document cannot speak for another one. Whatever the host keeps
// for a page (event listeners, resources, queued events) is keyed by this
// reference and dropped when the document goes: on a navigation of the web
// view's main frame, when the window closes, or when the web view's table of
// documents is full and the document is the least recently active one.

#include <compare>
#include <string>
#include <string_view>

#include "shell/command.h"
#include "shell/result.h"

namespace shell {

// Hex digits in a document id: 16 random bytes.
inline constexpr std::size_t k_document_id_length = 32;

struct DocumentRef {
    std::string webview;  // the label of the web view that holds the document
    std::string id;       // the page script's id, k_document_id_length lower-case hex digits

    friend auto operator<=>(const DocumentRef&, const DocumentRef&) = default;
};

// True for an id of the form the page script makes.
bool is_document_id(std::string_view id);

// The document that sent `request`, or BadArgument when the request carried no
// well-formed document id (a page without the bridge's page script).
Result<DocumentRef> calling_document(const CommandRequest& request);

struct AppState;

// Drops everything kept for the documents of `webview`: their listeners,
// queued events, held polls and resources. Called when the web view's main
// frame commits a new document and when the window is gone.
void forget_documents(AppState& state, std::string_view webview);

}  // namespace shell
