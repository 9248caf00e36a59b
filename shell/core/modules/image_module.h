#pragma once

// The image module: RGBA images that pages make from pixels, from encoded
// bytes or from a file, held as page resources for menus to show.

#include "modules/command_module.h"

namespace shell {

class ImageModule final : public CommandModule {
public:
    ImageModule();
    Result<nlohmann::json> run(const CommandCall& call) const override;
};

// The image `id` of the calling page.
Result<std::shared_ptr<const Image>> page_image(const CommandCall& call, std::uint64_t id);

}  // namespace shell
