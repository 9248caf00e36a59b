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
#include "fake_engine.h"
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

}  // namespace probe
