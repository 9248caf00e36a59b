#pragma once

// The application's page permissions, as the shell holds them.

#include "shell/authority.h"

namespace mirodel {

// The grant table resolved from the capability rules, with its patterns
// compiled.
shell::GrantTable make_grant_table();

// The grant table, the empty refusal and scope tables, the application
// commands flag clear, and the permission manifests.
shell::Authority make_authority();

}  // namespace mirodel
