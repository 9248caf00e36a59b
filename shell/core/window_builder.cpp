#include <algorithm>
#include <utility>

#include "backend.h"
#include "shell/window.h"

namespace shell {

WindowBuilder::WindowBuilder(const App& app, std::string label, url::Url external_address)
    : m_app(app.handle()) {
    m_settings.label = std::move(label);
    m_settings.external_address = std::move(external_address);
}

WindowBuilder& WindowBuilder::title(std::string title) {
    m_settings.title = std::move(title);
    return *this;
}

WindowBuilder& WindowBuilder::inner_size(double width, double height) {
    m_settings.inner_size = LogicalSize{width, height};
    return *this;
}

WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
    m_settings.min_inner_size = LogicalSize{width, height};
    return *this;
}

WindowBuilder& WindowBuilder::resizable(Resizable resizable) {
    m_settings.resizable = resizable;
    return *this;
}

WindowBuilder& WindowBuilder::centred() {
    m_settings.centred = true;
    return *this;
}

WindowBuilder& WindowBuilder::on_new_window(NewWindowHandler handler) {
    m_settings.on_new_window = std::move(handler);
    return *this;
}

Result<Window> WindowBuilder::build() && {
    auto& state = *m_app.state();
    auto& windows = state.windows;
    if (std::find(windows.begin(), windows.end(), m_settings.label) != windows.end())
        return fail("a window with the label `" + m_settings.label + "` already exists");

    // A window without an icon of its own gets the application's default icon.
    if (!m_settings.icon && state.context) m_settings.icon = state.context->default_icon;
    if (!m_settings.icon) m_settings.icon = backend::load_default_window_icon();

    std::string label = m_settings.label;
    auto built = backend::build_window(m_app, std::move(m_settings));
    if (!built) return fail("runtime error: " + built.error().message);
    windows.push_back(label);
    return Window(std::move(label));
}

}  // namespace shell
