#include "context/generate_context.h"

#include <string>

#include "shell/platform.h"
#include "build_settings.h"
#include "context/permissions.h"

namespace mirodel {

namespace {

// The icons that packaging uses, relative to the project.
const char* const k_package_icons[] = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
};

}  // namespace

shell::Result<shell::ConfigurationRecord> make_configuration_record() {
    shell::ConfigurationRecord record;
    // 1. The record's texts.
    record.product_name = std::string(settings::k_product_name);
    record.version = std::string(settings::k_version);
    record.identifier = std::string(settings::k_identifier);

    // 2. The service URL is the frontend address.
    auto service_url = shell::url::parse(settings::k_service_url);
    if (!service_url) return shell::fail("the service URL does not parse: " + service_url.error().message);
    record.frontend_address = std::move(*service_url);

    // 3. The packaging icon list.
    record.package_icons.assign(std::begin(k_package_icons), std::end(k_package_icons));

    // 4. Everything else keeps the neutral value it is declared with: no windows of
    // its own, no tray, no content-security policy, plain isolation, no
    // development server, an installer mode with its silent flag set, no module
    // settings.
    return record;
}

shell::Result<shell::PackageIdentity> make_package_identity() {
    auto version = shell::SemVer::parse(settings::k_version);
    if (!version) return shell::fail("the version does not parse: " + version.error().message);
    return shell::PackageIdentity{
        .display_name = std::string(settings::k_product_name),
        .version = std::move(*version),
        .authors = std::string(settings::k_authors),
        .description = std::string(settings::k_description),
        .package_name = std::string(settings::k_package_name),
    };
}

shell::Result<shell::Context> generate_context() {
    auto record = make_configuration_record();
    if (!record) return shell::fail(record.error());
    // 5. The default window icon; its absence is not fatal.
    auto icon = shell::load_default_window_icon();
    // 6. The package identity.
    auto identity = make_package_identity();
    if (!identity) return shell::fail(identity.error());
    // 7 and 8. The manifests and grants, and the whole context. No asset is
    // built in and no module adds a page script.
    return shell::Context{
        .record = std::move(*record),
        .identity = std::move(*identity),
        .default_icon = std::move(icon),
        .assets = {},
        .module_page_scripts = std::nullopt,
        .authority = make_authority(),
    };
}

}  // namespace mirodel
