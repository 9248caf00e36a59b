/*
 * Answers the path commands by turning UTF-8 text into a filesystem path, working on it lexically
 * and turning it back. run first sends the commands with their own argument shapes, a list or a
 * folder name, to helpers; the rest share one `path` string, read once. resolve normalises before
 * it trims trailing separators, since normalising can leave one: on POSIX `a/b/..` becomes `a/`.
 * Two answers depend on more than their arguments: resolve may read the current folder, and
 * resolve_directory asks the backend for its base.
 */
#include "modules/path_module.h"

#include <array>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "modules/arguments.h"
#include "shell/backend.h"
#include "shell/module_commands.h"

namespace shell {

namespace {

namespace fs = std::filesystem;

// The char8_t string makes the path read the bytes as UTF-8; a plain char string would be read in
// the platform's native narrow encoding, which on Windows need not be UTF-8.
fs::path from_utf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string to_utf8(const fs::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A path without its trailing separators, unless it is only a root.
fs::path without_trailing_separators(fs::path path) {
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    // On POSIX `/a/b//` ends as `/a/b`, while `/` has no relative part and stops the loop at once.
    return path;
}

// The lexically normal form; an empty result is ".".
fs::path normal(const fs::path& path) {
    auto normalised = path.lexically_normal();
    return normalised.empty() ? fs::path(".") : normalised;
}

Result<nlohmann::json> join(const CommandCall& call) {
    const auto* paths = args::find(call, "paths");
    if (!paths || !paths->is_array()) return args::bad(call, "paths", "a list of strings");
    // Every part is appended, absolute or not, then the whole is normalised.
    std::string joined;
    // Joined as text because the path operator `/` would drop what stands before an absolute part:
    // on POSIX `a` and `/b` give `a/b` here, not `/b`. An empty list gives `.`.
    for (const auto& part : *paths) {
        if (!part.is_string()) return args::bad(call, "paths", "a list of strings");
        const auto& text = part.get_ref<const std::string&>();
        if (text.empty()) continue;
        if (!joined.empty()) joined += static_cast<char>(fs::path::preferred_separator);
        joined += text;
    }
    return nlohmann::json(to_utf8(normal(from_utf8(joined))));
}

// Like a shell's resolve: from the last path back to the first absolute one,
// then the current folder in front if none was absolute; normalised, without
// a trailing separator.
Result<nlohmann::json> resolve(const CommandCall& call) {
    const auto* paths = args::find(call, "paths");
    if (!paths || !paths->is_array()) return args::bad(call, "paths", "a list of strings");
    fs::path resolved;
    for (auto part = paths->rbegin(); part != paths->rend(); ++part) {
        if (!part->is_string()) return args::bad(call, "paths", "a list of strings");
        const auto& text = part->get_ref<const std::string&>();
        if (text.empty()) continue;
        resolved = resolved.empty() ? from_utf8(text) : from_utf8(text) / resolved;
        // On POSIX the list `/a`, `/b`, `c` builds `c`, then `/b/c`, and stops; `/a` is not looked
        // at, not even for its type.
        if (resolved.is_absolute()) break;
    }
    // Also entered with nothing to resolve, when the answer is the current folder itself.
    if (!resolved.is_absolute()) {
        std::error_code error;
        fs::path current = fs::current_path(error);
        if (error) return fail(ErrorCode::Failed, "the current folder cannot be read: " + error.message());
        resolved = resolved.empty() ? current : current / resolved;
    }
    return nlohmann::json(to_utf8(without_trailing_separators(normal(resolved))));
}

// The folder names that resolve_directory knows, sorted.
constexpr std::array<std::pair<std::string_view, Folder>, 16> k_folders = {{
    {"app_cache", Folder::AppCache},
    {"app_config", Folder::AppConfig},
    {"app_data", Folder::AppData},
    {"app_local_data", Folder::AppLocalData},
    {"app_log", Folder::AppLog},
    {"desktop", Folder::Desktop},
    {"documents", Folder::Documents},
    {"downloads", Folder::Downloads},
    {"executable", Folder::Executable},
    {"home", Folder::Home},
    {"music", Folder::Music},
    {"pictures", Folder::Pictures},
    {"public", Folder::Public},
    {"temp", Folder::Temp},
    {"templates", Folder::Templates},
    {"videos", Folder::Videos},
}};

// A folder by name, with an optional relative path below it that may not
// climb out of it. Computes the path only: nothing is created or looked at.
Result<nlohmann::json> resolve_directory(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto name, args::string(call, "directory"));
    auto known = std::ranges::find(k_folders, name, &std::pair<std::string_view, Folder>::first);
    if (known == k_folders.end()) {
        std::string text = "unknown directory `" + name + "`; the names are:";
        for (const auto& [folder, which] : k_folders) text += " " + std::string(folder);
        return fail(ErrorCode::BadArgument, std::move(text));
    }
    SHELL_TRY_ASSIGN(auto relative, args::optional_string(call, "path"));
    fs::path below;
    if (relative && !relative->empty()) {
        below = from_utf8(*relative);
        // On Windows `C:x` and `\x` are not absolute, yet appending one can replace part or all of
        // the base, so root names and root directories are refused too.
        if (below.is_absolute() || below.has_root_name() || below.has_root_directory())
            return fail(ErrorCode::BadArgument, "the path `" + *relative + "` is not relative");
        below = below.lexically_normal();
        // Normalising a relative path leaves any remaining `..` at the front, so the first part
        // decides: `a/../../b` becomes `../b` and fails, `a/../b` becomes `b` and passes.
        if (!below.empty() && *below.begin() == "..")
            return fail(ErrorCode::BadArgument, "the path `" + *relative + "` leaves the folder " + name);
        // `a/..` normalises to `.`; cleared, it gives the folder itself with no `/.` at the end.
        if (below == ".") below.clear();
    }
    SHELL_TRY_ASSIGN(auto base,
                     call.app.state()->backend->folder(known->second, call.app.context().record.identifier));
    fs::path folder = from_utf8(base);
    if (!below.empty()) folder /= below;
    return nlohmann::json(to_utf8(without_trailing_separators(folder)));
}

}  // namespace

PathModule::PathModule() : CommandModule("path", modules::k_path_commands) {}

Result<nlohmann::json> PathModule::run(const CommandCall& call) const {
    if (call.command() == "join") return join(call);
    if (call.command() == "resolve") return resolve(call);
    if (call.command() == "resolve_directory") return resolve_directory(call);

    SHELL_TRY_ASSIGN(auto text, args::string(call, "path"));
    const auto path = from_utf8(text);

    if (call.command() == "normalize") return nlohmann::json(to_utf8(normal(path)));
    if (call.command() == "is_absolute") return nlohmann::json(path.is_absolute());

    const auto trimmed = without_trailing_separators(path);
    if (call.command() == "dirname") {
        // Without a file name only a root or an empty path is left. A root is its own parent, and
        // an empty result becomes `.`, as for `a`.
        auto parent = trimmed.has_filename() ? trimmed.parent_path() : trimmed;
        return nlohmann::json(to_utf8(parent.empty() ? fs::path(".") : parent));
    }
    if (call.command() == "extname") {
        // The dot belongs to the extension: `a.tar.gz` gives `.gz`, and `.profile` gives an empty
        // string.
        auto extension = trimmed.filename().extension();
        return nlohmann::json(to_utf8(extension));
    }
    if (call.command() == "basename") {
        auto name = to_utf8(trimmed.filename());
        // An optional suffix to drop, as long as something is left.
        SHELL_TRY_ASSIGN(auto suffix, args::optional_string(call, "ext"));
        if (suffix && !suffix->empty() && name.size() > suffix->size() && name.ends_with(*suffix))
            name.resize(name.size() - suffix->size());
        return nlohmann::json(name);
    }
    return not_available(call.command());
}

}  // namespace shell
