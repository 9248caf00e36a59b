/*
 * Makes images for pages and answers questions about them. Pixels come straight from the page, or
 * from encoded bytes or a file that the backend decodes; the three ways end in keep(), which
 * stores the image as a resource of the calling document and answers its id. Later commands send
 * that id back as `rid`, and page_image() turns it into the image again.
 */
#include "modules/image_module.h"

#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "documents.h"
#include "modules/argument_values.h"
#include "modules/menu_bars.h"
#include "resources.h"
#include "shell/backend.h"
#include "shell/image_format.h"
#include "shell/module_commands.h"

namespace shell {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// One pixel takes 4 bytes, so a longer side would pass the byte limit even if the other side were
// 1. Bounding both sides first also keeps the product in make_new small enough to compare with the
// limit.
constexpr std::uint64_t k_max_side = k_max_image_bytes / 4;

Result<json> keep(const CommandCall& call, Image image) {
    SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
    SHELL_TRY_ASSIGN(auto id, call.app.state()->resources->add(
                                  document, std::make_shared<ImageResource>(std::move(image))));
    return json(id);
}

Result<json> make_new(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto width, args::integer(call, "width", k_max_side));
    SHELL_TRY_ASSIGN(auto height, args::integer(call, "height", k_max_side));
    if (width == 0 || height == 0)
        return fail(ErrorCode::BadArgument, "Command new: an image needs a width and a height of at least 1");
    // Checked before the pixels are read, so that a size over the limit is refused without copying
    // them.
    if (width * height * 4 > k_max_image_bytes)
        return fail(ErrorCode::TooLarge, "Command new: " + std::to_string(width) + " x " +
                                             std::to_string(height) + " pixels is more than the limit of " +
                                             std::to_string(k_max_image_bytes) + " bytes of RGBA");
    SHELL_TRY_ASSIGN(auto rgba, args::bytes(call, "rgba", k_max_image_bytes));
    // The pixels must fill the image exactly: 3 x 2 pixels need 24 bytes, and 23 or 25 are
    // refused.
    if (rgba.size() != width * height * 4)
        return fail(ErrorCode::BadArgument, "Command new: rgba holds " + std::to_string(rgba.size()) +
                                                " bytes, but " + std::to_string(width) + " x " +
                                                std::to_string(height) + " pixels need " +
                                                std::to_string(width * height * 4));
    return keep(
        call, Image{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::move(rgba)});
}

// The limit given to the backend is for the decoded pixels; the encoded input has its own, checked
// by the callers. A decoding error keeps its code and gets the command's name put before its text.
Result<json> decode(const CommandCall& call, std::span<const std::uint8_t> encoded) {
    auto image = call.app.state()->backend->decode_image(encoded, k_max_image_bytes);
    if (!image) {
        auto error = std::move(image).error();
        error.message = "Command " + std::string(call.command()) + ": " + error.message;
        return fail(std::move(error));
    }
    return keep(call, std::move(*image));
}

Result<json> from_bytes(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto encoded, args::bytes(call, "bytes", k_max_encoded_image_bytes));
    return decode(call, encoded);
}

// Errors leave here without the command's name, which from_path adds.
Result<std::vector<std::uint8_t>> read_image_file(const std::string& text) {
    // JSON text is UTF-8, and a path made from a u8string is read as such on every platform. From
    // a plain std::string, Windows would read it in the system's code page.
    const fs::path path(std::u8string(text.begin(), text.end()));
    const std::string named = "the file " + text;
    if (path.empty() || !path.is_absolute()) return fail(ErrorCode::BadArgument, "the path must be absolute");
    std::error_code error;
    auto status = fs::status(path, error);
    if (error) return fail(ErrorCode::NotFound, named + " cannot be read: " + error.message());
    // A pipe or a device could make the read block or never end.
    if (!fs::is_regular_file(status)) return fail(ErrorCode::BadArgument, named + " is not a regular file");
    // The size is checked before the buffer is made. It also caps the read, so bytes added to the
    // file after this point are left out.
    auto size = fs::file_size(path, error);
    if (error) return fail(ErrorCode::Failed, named + " cannot be read: " + error.message());
    if (size > k_max_encoded_image_bytes)
        return fail(ErrorCode::TooLarge,
                    named + " is larger than " + std::to_string(k_max_encoded_image_bytes) + " bytes");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(ErrorCode::Failed, named + " cannot be opened");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank meanwhile is decoded as far as it goes.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

Result<json> from_path(const CommandCall& call) {
    SHELL_TRY_ASSIGN(auto path, args::string(call, "path"));
    auto bytes = read_image_file(path);
    if (!bytes) {
        auto error = std::move(bytes).error();
        error.message = "Command from_path: " + error.message;
        return fail(std::move(error));
    }
    return decode(call, *bytes);
}

}  // namespace

// The lookup uses the calling document and the kind, so an id that names a menu is an error here.
// The result shares ownership of the pixels, so a menu icon can outlive the resource it came from.
Result<std::shared_ptr<const Image>> page_image(const CommandCall& call, std::uint64_t id) {
    SHELL_TRY_ASSIGN(auto document, calling_document(call.request));
    SHELL_TRY_ASSIGN(auto image, call.app.state()->resources->get_as<ImageResource>(document, id, "image"));
    return image->image;
}

ImageModule::ImageModule() : CommandModule("image", modules::k_image_commands) {}

Result<json> ImageModule::run(const CommandCall& call) const {
    if (call.command() == "new") return make_new(call);
    if (call.command() == "from_bytes") return from_bytes(call);
    if (call.command() == "from_path") return from_path(call);

    // The commands from here on work on an existing image; those above make one and have no `rid`.
    SHELL_TRY_ASSIGN(auto id, args::integer(call, "rid"));
    SHELL_TRY_ASSIGN(auto image, page_image(call, id));
    if (call.command() == "size") return json{{"width", image->width}, {"height", image->height}};
    // The page gets a JSON array with one number for each byte, so a 2 x 2 image gives 16 numbers.
    if (call.command() == "rgba") return json(image->rgba);
    return not_available(call.command());
}

}  // namespace shell
