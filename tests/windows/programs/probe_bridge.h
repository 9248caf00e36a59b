#pragma once

// Page calls for the probes over the fake engine (fake_engine.h): bridge
// requests as the page script sends them (the service's origin, the run's key
// from the bridge's script, one document), handed to the engine events that
// the window gave the engine, with each answer printed as
//   answer <command> <status> <body>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>

#include "build_settings.h"
#include "context/permissions.h"
#include "fake_engine.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/url.h"
#include "shell/window.h"
#include "win32_text.h"

namespace probe {

// The run's key, as the bridge's script carries it.
inline std::string bridge_key() {
    for (const auto& script : engine.scripts) {
        std::string text = shell::win32::narrow(script);
        const std::string marker = "const key = '";
        auto start = text.find(marker);
        if (start == std::string::npos) continue;
        start += marker.size();
        return text.substr(start, text.find('\'', start) - start);
    }
    return {};
}

inline std::string service_origin() {
    std::string url(mirodel::settings::k_service_url);
    return url.substr(0, url.size() - 1);  // without the path's "/"
}

// The one document the probe's page calls come from.
inline const std::string k_document(32, '7');

// Sends one command; `then` runs with the answer's body once it is answered.
inline void invoke(const std::string& command, const std::string& args,
                   std::function<void(std::string)> then = nullptr) {
    std::string encoded;
    for (unsigned char c : command) {
        if (std::isalnum(c) || c == '_' || c == '-') {
            encoded += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    shell::win32::EngineBridgeRequest request{
        .uri = "mirodel-ipc://localhost/" + encoded,
        .origin = service_origin(),
        .key = bridge_key(),
        .body = args,
        .document = k_document,
    };
    engine.events.on_bridge_request(
        std::move(request), [command, then](std::optional<shell::BridgeResponse> answer) {
            if (!answer) {
                say("answer " + command + " dropped");
                return;
            }
            say("answer " + command + " " + std::to_string(answer->status) + " " + answer->body);
            if (then) then(answer->body);
        });
}

// Runs the application with the window `main` on the service's page, under
// the application's grant table: `configure` sets the window up, and `start`
// runs on a timer of `delay_ms` once the event loop runs. Returns only when
// the run fails; closing the window ends the process with status 0.
inline int run_service_window(const std::string& product,
                              const std::function<void(shell::WindowBuilder&)>& configure, UINT delay_ms,
                              TIMERPROC start) {
    shell::AppBuilder builder(shell::platform_backend());
    builder.setup([&](shell::App& app) -> shell::Result<void> {
        auto address = shell::url::parse(mirodel::settings::k_service_url);
        if (!address) return shell::fail(address.error());
        shell::WindowBuilder window(app, "main", std::move(*address));
        configure(window);
        auto built = std::move(window).build();
        if (!built) return shell::fail(built.error());
        SetTimer(nullptr, 0, delay_ms, start);
        return {};
    });
    shell::Context context;
    context.record.identifier = "com.mirodel.desktop";
    context.record.product_name = product;
    if (auto frontend = shell::url::parse(mirodel::settings::k_service_url))
        context.record.frontend_address = *frontend;
    context.authority = mirodel::make_authority();
    auto ran = std::move(builder).run(std::move(context));
    say("run failed: " + ran.error().message);
    return 1;
}

}  // namespace probe
