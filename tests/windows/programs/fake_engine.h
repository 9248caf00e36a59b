#pragma once

// A web engine for the Win32 window code's checks: it records what the window
// asks of it and keeps the window's engine events, so that a probe can play
// the engine's part. Include it in one file of a probe: it defines the
// create_engine that the window code calls.

#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"

namespace probe {

struct EngineRecord {
    std::vector<std::wstring> scripts;
    std::vector<std::wstring> navigations;
    std::wstring profile_folder;
    shell::win32::EngineEvents events;
    int prints = 0;
    int devtools = 0;
    std::function<void(shell::PredefinedAction)> on_editing;  // called for each editing command
};
inline EngineRecord engine;

class FakeEngine final : public shell::win32::Engine {
public:
    shell::Result<void> add_document_start_script(const std::wstring& source) override {
        engine.scripts.push_back(source);
        return {};
    }
    shell::Result<void> navigate(const std::wstring& url) override {
        engine.navigations.push_back(url);
        return {};
    }
    void set_bounds(RECT) override {}
    shell::Result<void> print() override {
        ++engine.prints;
        return {};
    }
    shell::Result<void> editing_command(shell::PredefinedAction action) override {
        if (engine.on_editing) engine.on_editing(action);
        return {};
    }
    shell::Result<void> open_devtools() override {
        ++engine.devtools;
        return {};
    }
    void set_visible(bool) override {}
    void focus() override {}
    void parent_moved() override {}
};

// One line on standard output, at once.
inline void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace probe

namespace shell::win32 {

Result<std::unique_ptr<Engine>> create_engine(EngineSettings settings) {
    probe::engine.profile_folder = settings.profile_folder;
    probe::engine.events = std::move(settings.events);
    return std::unique_ptr<Engine>(std::make_unique<probe::FakeEngine>());
}

}  // namespace shell::win32
