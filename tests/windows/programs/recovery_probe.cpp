// The Win32 window code over a fake web engine that reports what a real one
// would: a failed navigation, the web content process ending twice, and
// downloads. Checks what the window then asks of the engine (our error page,
// the retry after a second, one reload), which download files exist, and the
// notice of a saved download above the web view. Prints "ok" or the
// problems; the exit status is 0 only when all held.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/url.h"
#include "shell/window.h"
#include "win32_text.h"

namespace {

namespace fs = std::filesystem;
using shell::win32::narrow;

const std::wstring k_start = L"https://booking.example.test/";
constexpr UINT k_step_ms = 100;
constexpr int k_step_limit = 100;  // 10 s for any one step

struct Recorded {
    std::vector<std::wstring> navigations;
    std::vector<std::wstring> pages;  // show_html
    RECT bounds{};
    shell::win32::EngineEvents events;
};
Recorded g_recorded;
std::vector<std::string> g_problems;

void expect(bool held, const std::string& what) {
    if (!held) g_problems.push_back(what);
}

class FakeEngine final : public shell::win32::Engine {
public:
    shell::Result<void> add_document_start_script(const std::wstring&) override { return {}; }
    shell::Result<void> navigate(const std::wstring& url) override {
        g_recorded.navigations.push_back(url);
        return {};
    }
    void set_bounds(RECT bounds) override { g_recorded.bounds = bounds; }
    shell::Result<void> print() override { return {}; }
    shell::Result<void> open_devtools() override { return {}; }
    void set_visible(bool) override {}
    void focus() override {}
    void parent_moved() override {}
    shell::Result<void> show_html(const std::wstring& html) override {
        g_recorded.pages.push_back(html);
        // As the engine does: the string's page completes as a navigation.
        g_recorded.events.on_navigation_completed(
            {"about:blank", true, 0, shell::LoadFailureKind::Other, ""});
        return {};
    }
};

HWND main_window() {
    return FindWindowW(L"mirodel-window", nullptr);
}

bool contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

// The steps, each run when the one before has seen what it waited for.
struct Step {
    std::string waiting_for;
    std::function<bool()> done;  // checked every k_step_ms
    std::function<void()> then;  // the next event
};
std::vector<Step> g_steps;
std::size_t g_step = 0;
int g_polls = 0;
fs::path g_folder;

void finish() {
    if (g_problems.empty()) std::puts("ok");
    for (const auto& problem : g_problems) std::printf("problem: %s\n", problem.c_str());
    std::fflush(stdout);
    std::error_code ignored;
    fs::remove_all(g_folder, ignored);
    // Closing the last window ends the run with status 0.
    if (!g_problems.empty()) ExitProcess(1);
    PostMessageW(main_window(), WM_CLOSE, 0, 0);
}

void CALLBACK poll(HWND, UINT, UINT_PTR id, DWORD) {
    if (g_step == g_steps.size()) {
        KillTimer(nullptr, id);
        finish();
        return;
    }
    Step& step = g_steps[g_step];
    if (!step.done()) {
        if (++g_polls < k_step_limit) return;
        g_problems.push_back("timed out waiting for " + step.waiting_for);
        KillTimer(nullptr, id);
        finish();
        return;
    }
    g_polls = 0;
    ++g_step;
    if (step.then) step.then();
}

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::wstring notice_text() {
    HWND text = FindWindowExW(main_window(), nullptr, L"STATIC", nullptr);
    wchar_t buffer[512]{};
    if (text && IsWindowVisible(text)) GetWindowTextW(text, buffer, 512);
    return buffer;
}

void plan_steps() {
    auto& events = g_recorded.events;
    auto navigations = [] { return g_recorded.navigations.size(); };
    auto pages = [] { return g_recorded.pages.size(); };

    // The service cannot be reached: our page, then the retry after a second.
    events.on_navigation_completed(
        {narrow(k_start), false, 0, shell::LoadFailureKind::Network, "ERR_CONNECTION_REFUSED"});
    g_steps.push_back({"the error page", [=] { return pages() == 1; },
                       [] {
                           expect(contains(g_recorded.pages[0], L"The service cannot be reached."),
                                  "the error page does not say the service cannot be reached");
                           expect(contains(g_recorded.pages[0], L"ERR_CONNECTION_REFUSED"),
                                  "the error page does not give the engine's reason");
                       }});
    g_steps.push_back({"the retry", [=] { return navigations() == 2; },
                       [=] {
                           expect(g_recorded.navigations[1] == k_start, "the retry loaded another address");
                           // The service answers; a minute later nothing else happened.
                           g_recorded.events.on_navigation_completed(
                               {narrow(k_start), true, 200, shell::LoadFailureKind::Other, ""});
                           g_recorded.events.on_process_failed("the renderer exited");
                       }});
    // The web content process ended: one reload, and a second end within a
    // minute shows the error page instead.
    g_steps.push_back({"the reload after the process ended", [=] { return navigations() == 3; },
                       [=] {
                           expect(g_recorded.navigations[2] == k_start, "the reload loaded another address");
                           g_recorded.events.on_navigation_completed(
                               {narrow(k_start), true, 200, shell::LoadFailureKind::Other, ""});
                           g_recorded.events.on_process_failed("the renderer exited");
                       }});
    g_steps.push_back({"the error page after a second end", [=] { return pages() == 2; },
                       [=] {
                           expect(contains(g_recorded.pages[1], L"The page stopped working."),
                                  "the second end's page does not say the page stopped working");
                       }});
    g_steps.push_back(
        {"a quiet second and a half", [] { return ++g_polls >= 15; },
         [=] { expect(navigations() == 3, "the window reloaded by itself after the second end"); }});

    // Downloads: an existing file stays, the new one gets the next free name;
    // a frame's download gets nothing.
    g_steps.push_back(
        {"the downloads", [] { return true; },
         [] {
             wchar_t temp[MAX_PATH]{};
             GetTempPathW(MAX_PATH, temp);
             g_folder = fs::path(temp) / ("recovery-probe-" + std::to_string(GetCurrentProcessId()));
             fs::create_directories(g_folder);
             std::ofstream(g_folder / "notes.txt", std::ios::binary) << "the user's notes\n";
             auto& events = g_recorded.events;
             auto refused = events.on_download_starting(
                 {"https://other.example.test/notes.txt", (g_folder / "notes.txt").wstring(), false, true});
             expect(!refused, "a frame's download was given a file");
             auto silent = events.on_download_starting(
                 {narrow(k_start) + "notes.txt", (g_folder / "notes.txt").wstring(), true, false});
             expect(!silent, "a download without a gesture was given a file");
             auto given = events.on_download_starting(
                 {narrow(k_start) + "notes.txt", (g_folder / "notes.txt").wstring(), true, true});
             expect(given && fs::path(*given) == g_folder / "notes (1).txt",
                    "the download's file is " + (given ? narrow(*given) : std::string("none")));
             expect(read(g_folder / "notes.txt") == "the user's notes\n", "the user's file changed");
             int files = 0;
             for ([[maybe_unused]] auto& entry : fs::directory_iterator(g_folder)) ++files;
             expect(files == 2, std::to_string(files) + " files in the folder, want 2");
             if (given) events.on_download_ended(*given, true, false, "");
         }});
    g_steps.push_back({"the notice of the saved download", [] { return !notice_text().empty(); },
                       [] {
                           expect(contains(notice_text(), L"notes (1).txt"),
                                  "the notice says " + narrow(notice_text()));
                           expect(g_recorded.bounds.top > 0, "the web view still starts at the top");
                       }});
}

}  // namespace

namespace shell::win32 {

Result<std::unique_ptr<Engine>> create_engine(EngineSettings settings) {
    g_recorded.events = std::move(settings.events);
    return std::unique_ptr<Engine>(std::make_unique<FakeEngine>());
}

}  // namespace shell::win32

// The runtime check before the engine is made: a runtime version registered
// for this run (the fake engine needs none).
const wchar_t* const k_runtime_client =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

int wmain() {
    const wchar_t version[] = L"120.0.2210.91";
    RegSetKeyValueW(HKEY_CURRENT_USER, k_runtime_client, L"pv", REG_SZ, version, sizeof version);
    std::atexit([] { RegDeleteTreeW(HKEY_CURRENT_USER, k_runtime_client); });
    shell::AppBuilder builder(shell::platform_backend());
    builder.setup([](shell::App& app) -> shell::Result<void> {
        auto address = shell::url::parse(narrow(k_start));
        if (!address) return shell::fail(address.error());
        shell::WindowBuilder window(app, "main", std::move(*address));
        window.title("ハルモリ").inner_size(1280, 800);
        auto built = std::move(window).build();
        if (!built) return shell::fail(built.error());
        plan_steps();
        SetTimer(nullptr, 0, k_step_ms, poll);
        return {};
    });
    shell::Context context;
    context.record.identifier = "com.mirodel.desktop";
    context.record.product_name = "ハルモリ";
    auto ran = std::move(builder).run(std::move(context));
    if (!ran) {
        std::printf("run failed: %s\n", ran.error().message.c_str());
        return 1;
    }
    return 1;
}
