/*
 * Parses the compiled-in service URL, configures the window "main" around it and builds that
 * window, handing a failure of either step back to the caller as an error.
 */
#include "lib/open_main_window.h"

#include <string>

#include "build_settings.h"
#include "lib/new_window_policy.h"
#include "shell/url.h"
#include "shell/window.h"

namespace mirodel {

shell::Result<void> open_main_window(shell::App& app) {
    shell::AppHandle handle = app.handle();

    auto service_url = shell::url::parse(settings::k_service_url);
    if (!service_url) return shell::fail(std::move(service_url).error());

    // The dereference relies on the check above; the URL is moved out, so service_url is spent
    // from here on.
    shell::WindowBuilder builder(app, "main", std::move(*service_url));
    builder.title(std::string(settings::k_product_name))
        .inner_size(1280.0, 800.0)
        .min_inner_size(800.0, 600.0)
        .resizable(shell::Resizable::Yes)
        .centred()
        .on_new_window(new_window_policy{std::move(handle)});
    auto built = std::move(builder).build();
    if (!built) return shell::fail(std::move(built).error());
    // The window lives on in the shell; its handle is not needed.
    return {};
}

}  // namespace mirodel
