#pragma once

// Tells when the machine's network connectivity changes, from the network
// list manager's events. Runs on the UI thread (a single-threaded apartment),
// from its message loop.

#include <functional>
#include <memory>

namespace shell::win32 {

class NetworkWatch {
public:
    virtual ~NetworkWatch() = default;
};

// Calls `on_change` with whether any network is connected, each time that
// changes, until the watch is destroyed. Nothing when the system offers no
// such events.
std::unique_ptr<NetworkWatch> watch_network(std::function<void(bool connected)> on_change);

}  // namespace shell::win32
