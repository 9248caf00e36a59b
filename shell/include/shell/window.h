#pragma once

// Windows with one web view each, made by a builder on the UI thread.

#include <functional>
#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/result.h"
#include "shell/url.h"

namespace shell {

struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct LogicalPosition {
    double x = 0;
    double y = 0;
};

enum class NewWindowAnswer { Allow, Create, Refuse };

// What a page asked for with its new-window request. The engine's own objects
// are released by the shell before the handler runs.
struct NewWindowFeatures {
    std::optional<LogicalSize> size;
    std::optional<LogicalPosition> position;
};

// Called on the UI thread, outside the engine's signal handler, for every
// new-window request whose URL parses: a script's window.open, a target=_blank
// link, a link clicked with the middle button or with Ctrl or Shift held, and
// a same-window navigation to a mailto: or tel: URL (which the web view does
// not follow). Whatever the answer, the shell opens no window of its own.
using NewWindowHandler = std::function<NewWindowAnswer(url::Url, NewWindowFeatures)>;

enum class Resizable { No, Yes };

struct WindowSettings {
    std::string label;
    url::Url external_address;
    std::string title;
    std::optional<LogicalSize> inner_size;
    std::optional<LogicalSize> min_inner_size;
    Resizable resizable = Resizable::Yes;
    bool centred = false;
    NewWindowHandler on_new_window;
    // Left empty, the window gets the application's default icon.
    std::optional<Image> icon;
};

// A handle on a built window; dropping it leaves the window open.
class Window {
public:
    explicit Window(std::string label) : m_label(std::move(label)) {}
    const std::string& label() const { return m_label; }

private:
    std::string m_label;
};

class WindowBuilder {
public:
    WindowBuilder(const App& app, std::string label, url::Url external_address);

    WindowBuilder& title(std::string title);
    WindowBuilder& inner_size(double width, double height);
    WindowBuilder& min_inner_size(double width, double height);
    WindowBuilder& resizable(Resizable resizable);
    WindowBuilder& centred();
    WindowBuilder& on_new_window(NewWindowHandler handler);

    // Creates the native window and its web view and starts loading the address.
    Result<Window> build() &&;

private:
    AppHandle m_app;
    WindowSettings m_settings;
};

}  // namespace shell
