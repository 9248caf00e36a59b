#pragma once

// A running application as the command router sees it: a context with the
// application's identity, the service URL as its frontend address and the
// real page permissions.

#include <memory>
#include <string>

#include "build_settings.h"
#include "context/permissions.h"
#include "shell/app.h"
#include "shell/url.h"

namespace test_support {

inline shell::AppHandle make_app() {
    auto state = std::make_shared<shell::AppState>();
    shell::Context context;
    context.record.product_name = "ハルモリ";
    context.record.version = "0.1.8";
    context.record.identifier = "com.mirodel.desktop";
    auto frontend = shell::url::parse(mirodel::settings::k_service_url);
    if (frontend) context.record.frontend_address = std::move(*frontend);
    context.authority = mirodel::make_authority();
    state->context = std::move(context);
    return shell::AppHandle(std::move(state));
}

// The service URL with `rest` after its "/".
inline std::string service_page(std::string_view rest = {}) {
    return std::string(mirodel::settings::k_service_url) + std::string(rest);
}

// The service's host and port, under another scheme or port.
inline std::string service_host_with(std::string_view scheme, std::string_view port) {
    return std::string(scheme) + "://" + std::string(mirodel::settings::k_service_host) +
           (port.empty() ? "" : ":" + std::string(port)) + "/";
}

}  // namespace test_support
