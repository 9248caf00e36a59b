#pragma once

// A thread with an explicit stack size and a name, for work that must not run
// on the UI thread's smaller stack.

#include <cstddef>
#include <functional>
#include <string_view>

#include "shell/result.h"

namespace shell {

// Starts `work` on a new thread with `stack_size` bytes of stack, named `name`,
// and waits until it has ended. Fails with the operating system's error text
// when the thread cannot be started.
Result<void> run_on_thread(std::string_view name, std::size_t stack_size, std::function<void()> work);

}  // namespace shell
