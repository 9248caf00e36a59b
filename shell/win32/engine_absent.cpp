// The engine of a build without the WebView2 embedding: it cannot be created.
// Adding engine_webview2.cpp (which the build then picks instead) makes the
// web view work; nothing else changes.

#include "engine.h"

namespace shell::win32 {

Result<std::unique_ptr<Engine>> create_engine(EngineSettings) {
    return fail("this build carries no WebView2 embedding");
}

}  // namespace shell::win32
