#pragma once

// Environment variables that the process sets for GDK and the web engine
// before GTK starts, and that the programs it launches must not inherit.

#include <span>

namespace shell::gtk {

// Sets each of the variables that the user has not set already. Call before
// gtk_init, while the process runs one thread: setenv is unsafe beside others.
void prepare_engine_environment();

// The variables that prepare_engine_environment() set.
std::span<const char* const> engine_environment();

}  // namespace shell::gtk
