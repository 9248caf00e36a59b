#pragma once

namespace mirodel {

// Assembles the application, builds the generated context on its own thread
// and runs the event loop. Never returns: the process ends inside the loop
// (status 0) or on a fatal start-up failure (status 101).
[[noreturn]] void start_application();

}  // namespace mirodel
