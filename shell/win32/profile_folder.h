#pragma once

#include <string>
#include <string_view>

namespace shell::win32 {

// <LocalAppData>\<identifier>, the web engine's profile folder; empty when the
// known folder cannot be resolved (the engine then uses its own default).
std::wstring profile_folder(std::string_view identifier);

}  // namespace shell::win32
