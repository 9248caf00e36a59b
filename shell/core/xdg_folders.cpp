#include "shell/xdg_folders.h"

namespace shell::xdg {

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::string join(std::string_view base, std::string_view name) {
    std::string path(base);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// An XDG_*_HOME variable counts only when it holds an absolute path.
std::string base(const Environment& environment, std::string_view variable, const std::string& home,
                 std::string_view fallback) {
    if (auto value = environment.variable(variable); value && value->starts_with('/')) return *value;
    return join(home, fallback);
}

}  // namespace

std::optional<std::string> user_dir(std::string_view file, std::string_view key, std::string_view home) {
    std::optional<std::string> found;
    while (!file.empty()) {
        auto end = file.find('\n');
        std::string_view line = trim(file.substr(0, end));
        file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        auto equals = line.find('=');
        if (equals == std::string_view::npos || trim(line.substr(0, equals)) != key) continue;
        std::string_view value = trim(line.substr(equals + 1));
        // The value is a double-quoted path, "$HOME/..." or absolute.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        std::string path;
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            path = std::string(home) + std::string(value.substr(5));
        } else if (value.starts_with('/')) {
            path = std::string(value);
        } else {
            continue;
        }
        // Backslash escapes, as the file's writer makes them.
        std::string unescaped;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (path[i] == '\\' && i + 1 < path.size()) ++i;
            unescaped += path[i];
        }
        found = std::move(unescaped);  // the last assignment wins
    }
    return found;
}

Result<std::string> folder(Folder which, std::string_view identifier, const Environment& environment) {
    if (which == Folder::Temp) {
        auto tmp = environment.variable("TMPDIR");
        return tmp && tmp->starts_with('/') ? *tmp : std::string("/tmp");
    }
    if (which == Folder::Executable) return environment.executable_folder();

    auto home_value = environment.variable("HOME");
    if (!home_value || !home_value->starts_with('/'))
        return fail(ErrorCode::Failed, "the home folder is unknown: HOME is not set to an absolute path");
    const std::string home = *home_value;

    const std::string id(identifier);
    switch (which) {
        case Folder::AppData:
        case Folder::AppLocalData:
            return join(base(environment, "XDG_DATA_HOME", home, ".local/share"), id);
        case Folder::AppConfig:
            return join(base(environment, "XDG_CONFIG_HOME", home, ".config"), id);
        case Folder::AppCache:
            return join(base(environment, "XDG_CACHE_HOME", home, ".cache"), id);
        case Folder::AppLog:
            return join(join(base(environment, "XDG_STATE_HOME", home, ".local/state"), id), "logs");
        case Folder::Home:
            return home;
        default:
            break;
    }

    const char* key = nullptr;
    switch (which) {
        case Folder::Desktop:
            key = "XDG_DESKTOP_DIR";
            break;
        case Folder::Documents:
            key = "XDG_DOCUMENTS_DIR";
            break;
        case Folder::Downloads:
            key = "XDG_DOWNLOAD_DIR";
            break;
        case Folder::Pictures:
            key = "XDG_PICTURES_DIR";
            break;
        case Folder::Music:
            key = "XDG_MUSIC_DIR";
            break;
        case Folder::Videos:
            key = "XDG_VIDEOS_DIR";
            break;
        case Folder::Public:
            key = "XDG_PUBLICSHARE_DIR";
            break;
        case Folder::Templates:
            key = "XDG_TEMPLATES_DIR";
            break;
        default:
            return fail(ErrorCode::Failed, "no rule for this folder");
    }
    std::string config = base(environment, "XDG_CONFIG_HOME", home, ".config");
    if (auto text = environment.read_file(join(config, "user-dirs.dirs")))
        if (auto path = user_dir(*text, key, home)) return *path;
    // Without an entry, a user folder is the home folder itself, except the
    // desktop, which is $HOME/Desktop.
    return which == Folder::Desktop ? join(home, "Desktop") : home;
}

}  // namespace shell::xdg
