#pragma once

// A running application as the bridge and the command router see it: a fake
// backend, a context with the application's identity, the service URL as its
// frontend address and the real page permissions, and its router.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge.h"
#include "build_settings.h"
#include "context/permissions.h"
#include "shell/app.h"
#include "shell/router.h"
#include "shell/url.h"
#include "unit/support/fake_backend.h"

namespace test_support {

inline shell::Context make_context() {
    shell::Context context;
    context.record.product_name = "ハルモリ";
    context.record.version = "0.1.8";
    context.record.identifier = "com.mirodel.desktop";
    auto frontend = shell::url::parse(mirodel::settings::k_service_url);
    if (frontend) context.record.frontend_address = std::move(*frontend);
    context.authority = mirodel::make_authority();
    return context;
}

// The window `main` as the fake backend reports it.
inline shell::WindowState main_window_state() {
    shell::WindowState state;
    state.title = "ハルモリ";
    state.inner = {{100, 80}, {1280, 800}};
    state.outer = {{99, 50}, {1282, 831}};
    state.visible = true;
    state.focused = true;
    return state;
}

// An application with `context`, as run() leaves it before the loop starts.
inline shell::AppHandle make_app(shell::Context context = make_context()) {
    auto state = std::make_shared<shell::AppState>();
    state->backend = std::make_unique<FakeBackend>();
    state->context = std::move(context);
    state->router = std::make_unique<shell::CommandRouter>(*state->context);
    return shell::AppHandle(std::move(state));
}

// The same, once the window `main` exists.
inline shell::AppHandle make_app_with_window(shell::Context context = make_context()) {
    auto app = make_app(std::move(context));
    static_cast<FakeBackend&>(*app.state()->backend).states["main"] = main_window_state();
    app.state()->windows.push_back("main");
    return app;
}

inline FakeBackend& fake_backend(const shell::AppHandle& app) {
    return static_cast<FakeBackend&>(*app.state()->backend);
}

// What the page gets for one call, with the code of a failed one.
struct Answer {
    std::optional<shell::ErrorCode> error;  // nothing when the call succeeded
    nlohmann::json value;                   // the result, or the page's error value
};

// One call as the bridge decodes it, from `page` in the web view
// `webview` of the window `window`, checked, run and worded for the page.
inline Answer call(const shell::AppHandle& app, std::string_view command, const shell::url::Url& page,
                   const nlohmann::json& args = nlohmann::json::object(), std::string_view window = "main",
                   std::string_view webview = "main", std::string_view document = {}) {
    const shell::CommandRequest request{
        .name = command,
        .parts = shell::split_command_name(command),
        .window_label = window,
        .webview_label = webview,
        .page = page,
        .locality = app.state()->router->classify(page),
        .args = args,
        .document = document,
        .later = nullptr,
    };
    auto result = app.state()->router->invoke(app, request);
    if (result) return {std::nullopt, std::move(*result)};
    return {result.error().code, shell::bridge::page_error(result.error(), request).value};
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
