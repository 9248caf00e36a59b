#pragma once

#include "shell/context.h"
#include "shell/result.h"

namespace mirodel {

// The application's configuration record, from the build settings.
shell::Result<shell::ConfigurationRecord> make_configuration_record();

// The package identity, from the build settings.
shell::Result<shell::PackageIdentity> make_package_identity();

// Materialises the whole generated context. Takes nothing, reads nothing at
// run time and always builds the same values; fails only when a build setting
// does not parse.
shell::Result<shell::Context> generate_context();

}  // namespace mirodel
