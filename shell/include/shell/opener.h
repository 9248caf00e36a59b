#pragma once

// The URL opener service: hands a URL to the operating system's default
// handler for its scheme. Registered with the application builder; the
// new-window policy finds it in the service registry.

#include <functional>
#include <optional>
#include <string>

#include "shell/result.h"
#include "shell/service.h"

namespace shell {

class UrlOpener final : public Service {
public:
    // Starts `url` with the default handler (or with `with`, a program name).
    using Launcher = std::function<Result<void>(const std::string& url, const std::optional<std::string>& with)>;

    // The platform's launcher is platform_open_url (shell/platform.h); tests
    // record calls with a launcher of their own.
    explicit UrlOpener(Launcher launcher) : m_launcher(std::move(launcher)) {}

    Result<void> open_url(std::string url, std::optional<std::string> with = std::nullopt) const {
        return m_launcher(url, with);
    }

private:
    Launcher m_launcher;
};

}  // namespace shell
