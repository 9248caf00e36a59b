#pragma once

// What the platform this program is built for provides beside its Backend.
// Defined by the one backend library that the executable links; the shell's
// build picks it (shell/CMakeLists.txt). The platform-neutral core never calls
// these: the application hands their results to it.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/backend.h"
#include "shell/context.h"
#include "shell/result.h"

namespace shell {

// This platform's backend. Cheap: the toolkit starts in run_event_loop().
std::unique_ptr<Backend> platform_backend();

// The default window icon, decoded once from the images compiled into the
// program; nothing when it carries none or they cannot be decoded. Safe on any
// thread (the context thread calls it).
std::optional<Image> load_default_window_icon();

// Starts `url` with the operating system's default handler for its scheme (or
// with `with`, a program name): GIO on Linux, ShellExecuteExW on Windows.
Result<void> platform_open_url(const std::string& url, const std::optional<std::string>& with);

// Starts `work` on a new thread with `stack_size` bytes of stack, named `name`,
// and waits until it has ended. Fails with the operating system's error text
// when the thread cannot be started.
Result<void> run_on_thread(std::string_view name, std::size_t stack_size, std::function<void()> work);

}  // namespace shell
