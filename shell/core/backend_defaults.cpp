// What a backend answers for the queries it does not carry out.

#include "shell/backend.h"

namespace shell {

namespace {

// Every default words its failure here, so `what` must read as the subject of the sentence.
// "printing" gives "printing is not available on this platform yet", which page_error() passes on
// with status 501.
Unexpected<Error> lacking(std::string_view what) {
    return fail(ErrorCode::NotAvailable, std::string(what) + " is not available on this platform yet");
}

}  // namespace

Result<WindowState> Backend::window_state(std::string_view) {
    return lacking("reading a window's state");
}
Result<PhysicalRect> Backend::webview_bounds(std::string_view) {
    return lacking("reading a web view's bounds");
}
Result<void> Backend::toggle_maximize(std::string_view) {
    return lacking("maximising a window");
}
// With no return value, the error goes through `shown`, called before print() returns; an empty
// `shown` would throw std::bad_function_call.
void Backend::print(std::string_view, std::function<void(Result<void>)> shown) {
    shown(lacking("printing"));
}
Result<bool> Backend::toggle_devtools(std::string_view) {
    return lacking("the inspector");
}
Result<std::vector<MonitorInfo>> Backend::monitors() {
    return lacking("listing monitors");
}
Result<PhysicalPosition> Backend::cursor_position() {
    return lacking("reading the cursor position");
}
Result<Theme> Backend::theme() {
    return lacking("reading the desktop theme");
}
// Neither argument is read, so the text is the same for every folder.
Result<std::string> Backend::folder(Folder, std::string_view) {
    return lacking("this folder");
}
// The callback is dropped without being run and no error is reported.
void Backend::start_timer(int, std::function<void()>) {}

}  // namespace shell
