#pragma once

#include "shell/app.h"
#include "shell/url.h"
#include "shell/window.h"

namespace mirodel {

// The main window's answer to every new-window request of its page: web, mail
// and telephone addresses go to the system's default handler for their scheme,
// and no request ever opens a window. Holds nothing but the application handle
// and keeps no state between calls.
struct new_window_policy {
    shell::AppHandle m_app;

    shell::NewWindowAnswer operator()(shell::url::Url url, shell::NewWindowFeatures features) const;
};

}  // namespace mirodel
