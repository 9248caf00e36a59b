#pragma once

// The generated context: everything the application hands the shell when it
// runs. Built once, before the event loop starts, and never changed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/authority.h"
#include "shell/semver.h"
#include "shell/url.h"

namespace shell {

// A window the configuration asks the shell to open by itself.
struct WindowDescription {
    std::string label;
    std::string title;

    friend bool operator==(const WindowDescription&, const WindowDescription&) = default;
};

struct TrayDescription {
    std::string id;

    friend bool operator==(const TrayDescription&, const TrayDescription&) = default;
};

enum class Isolation { Plain, Isolated };

// Where the application's own pages come from: a URL, or a folder of built-in assets.
using FrontendLocation = std::variant<url::Url, std::string>;

// How an installer provides the web engine runtime.
struct WebviewInstallMode {
    enum class Kind { Skip, DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime };
    Kind kind = Kind::DownloadBootstrapper;
    bool silent = true;
    std::string fixed_runtime_path;  // only for Kind::FixedRuntime

    friend bool operator==(const WebviewInstallMode&, const WebviewInstallMode&) = default;
};

struct ConfigurationRecord {
    std::optional<std::string> product_name;
    std::optional<std::string> version;
    std::string identifier;

    // Application.
    std::vector<WindowDescription> declared_windows;
    std::optional<TrayDescription> tray_icon;
    bool expose_bridge_globally = false;

    // Security.
    std::optional<std::string> content_security_policy;
    std::optional<std::string> dev_content_security_policy;
    bool freeze_object_prototype = false;
    std::vector<std::string> capability_names;
    Isolation isolation = Isolation::Plain;

    // Frontend.
    std::optional<FrontendLocation> frontend_address;
    std::optional<url::Url> dev_server_url;

    // Packaging.
    std::vector<std::string> package_icons;
    WebviewInstallMode webview_install_mode;

    std::map<std::string, nlohmann::json> module_settings;

    friend bool operator==(const ConfigurationRecord&, const ConfigurationRecord&) = default;
};

struct PackageIdentity {
    std::string display_name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// RGBA pixels, rows top to bottom.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    friend bool operator==(const Image&, const Image&) = default;
};

// Files the shell serves under its internal application address, by path.
using AssetSet = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

struct Context {
    ConfigurationRecord record;
    PackageIdentity identity;
    std::optional<Image> default_icon;
    AssetSet assets;
    std::optional<std::vector<std::string>> module_page_scripts;
    Authority authority;
};

}  // namespace shell
