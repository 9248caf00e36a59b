#include "modules/path_module.h"

#include <filesystem>
#include <string>

#include "shell/module_commands.h"

namespace shell {

namespace {

namespace fs = std::filesystem;

fs::path from_utf8(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string to_utf8(const fs::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

Result<std::string> string_argument(const CommandCall& call, const char* key) {
    if (!call.args().is_object()) return fail(ErrorCode::BadArgument, "Command " + std::string(call.command()) + " takes an object of arguments");
    auto found = call.args().find(key);
    if (found == call.args().end() || !found->is_string())
        return fail(ErrorCode::BadArgument, "Command " + std::string(call.command()) + " needs the string argument " + key);
    return found->get<std::string>();
}

// A path without its trailing separators, unless it is only a root.
fs::path without_trailing_separators(fs::path path) {
    while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

// The lexically normal form; an empty result is ".".
fs::path normal(const fs::path& path) {
    auto normalised = path.lexically_normal();
    return normalised.empty() ? fs::path(".") : normalised;
}

Result<nlohmann::json> join(const CommandCall& call) {
    auto paths = call.args().is_object() ? call.args().find("paths") : call.args().end();
    if (paths == call.args().end() || !paths->is_array())
        return fail(ErrorCode::BadArgument, "Command join needs the argument paths, a list of strings");
    // Every part is appended, absolute or not, then the whole is normalised.
    std::string joined;
    for (const auto& part : *paths) {
        if (!part.is_string()) return fail(ErrorCode::BadArgument, "Command join needs the argument paths, a list of strings");
        const auto& text = part.get_ref<const std::string&>();
        if (text.empty()) continue;
        if (!joined.empty()) joined += static_cast<char>(fs::path::preferred_separator);
        joined += text;
    }
    return nlohmann::json(to_utf8(normal(from_utf8(joined))));
}

}  // namespace

PathModule::PathModule() : CommandModule("path", modules::k_path_commands) {}

Result<nlohmann::json> PathModule::run(const CommandCall& call) const {
    if (call.command() == "join") return join(call);
    if (call.command() == "resolve" || call.command() == "resolve_directory") return not_available(call.command());

    auto text = string_argument(call, "path");
    if (!text) return fail(text.error());
    const auto path = from_utf8(*text);

    if (call.command() == "normalize") return nlohmann::json(to_utf8(normal(path)));
    if (call.command() == "is_absolute") return nlohmann::json(path.is_absolute());

    const auto trimmed = without_trailing_separators(path);
    if (call.command() == "dirname") {
        auto parent = trimmed.has_filename() ? trimmed.parent_path() : trimmed;
        return nlohmann::json(to_utf8(parent.empty() ? fs::path(".") : parent));
    }
    if (call.command() == "extname") {
        auto extension = trimmed.filename().extension();
        return nlohmann::json(to_utf8(extension));
    }
    if (call.command() == "basename") {
        auto name = to_utf8(trimmed.filename());
        // An optional suffix to drop, as long as something is left.
        if (auto ext = call.args().find("ext"); ext != call.args().end() && ext->is_string()) {
            const auto& suffix = ext->get_ref<const std::string&>();
            if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix))
                name.resize(name.size() - suffix.size());
        }
        return nlohmann::json(name);
    }
    return not_available(call.command());
}

}  // namespace shell
