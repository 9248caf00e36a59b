#pragma once

// Page calls for the probes over a fake engine: bridge requests as the page
// script sends them (the service's origin, the run's key from the bridge's
// script, one document), handed to the engine events the window gave the
// engine, with each answer printed as
//   answer <command> <status> <body>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "engine.h"
#include "win32_text.h"

namespace probe {

inline void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Bridge {
    std::vector<std::wstring> scripts;  // the engine's document-start scripts
    shell::win32::EngineEvents events;
    std::string document = std::string(32, '7');

    // The run's key, as the bridge's script carries it.
    std::string key() const {
        for (const auto& script : scripts) {
            std::string text = shell::win32::narrow(script);
            const std::string marker = "const key = '";
            auto start = text.find(marker);
            if (start == std::string::npos) continue;
            start += marker.size();
            return text.substr(start, text.find('\'', start) - start);
        }
        return {};
    }

    static std::string origin() {
        std::string url(mirodel::settings::k_service_url);
        return url.substr(0, url.size() - 1);  // without the path's "/"
    }

    // Sends one command; `then` runs with the answer's body once it is answered.
    void invoke(const std::string& command, const std::string& args,
                std::function<void(std::string)> then = nullptr) const {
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
            .origin = origin(),
            .key = key(),
            .body = args,
            .document = document,
        };
        events.on_bridge_request(
            std::move(request), [command, then](std::optional<shell::BridgeResponse> answer) {
                if (!answer) {
                    say("answer " + command + " dropped");
                    return;
                }
                say("answer " + command + " " + std::to_string(answer->status) + " " + answer->body);
                if (then) then(answer->body);
            });
    }
};

}  // namespace probe
