#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image_corpus.h"
#include "shell/image_format.h"
#include "shell/platform.h"

namespace {

using nlohmann::json;

std::span<const std::uint8_t> corpus_file(std::string_view name) {
    std::string symbol = "k_";
    for (char c : name) symbol += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    for (const auto& [embedded, bytes] : image_corpus::k_embedded_files)
        if (embedded == symbol) return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    ADD_FAILURE() << "no corpus file " << name;
    return {};
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

shell::ErrorCode code_named(const std::string& name) {
    if (name == "InvalidInput") return shell::ErrorCode::InvalidInput;
    if (name == "TooLarge") return shell::ErrorCode::TooLarge;
    if (name == "Unsupported") return shell::ErrorCode::Unsupported;
    ADD_FAILURE() << "cases.json names an unknown error code " << name;
    return shell::ErrorCode::Failed;
}

// Every file of the corpus gives what cases.json says: the same pixels on
// every platform, or an error value of the same code.
TEST(ImageDecoding, CorpusGivesItsPixelsOrItsError) {
    auto backend = shell::platform_backend();
    auto cases = json::parse(std::string_view(image_corpus::k_cases_json));
    ASSERT_GT(cases.size(), 20u);
    for (const auto& [name, want] : cases.items()) {
        SCOPED_TRACE(name);
        auto got = backend->decode_image(corpus_file(name), shell::k_max_image_bytes);
        if (want.contains("error")) {
            if (got) {
                ADD_FAILURE() << "decoded to " << got->width << " x " << got->height;
                continue;
            }
            EXPECT_EQ(got.error().code, code_named(want["error"])) << got.error().message;
            EXPECT_FALSE(got.error().message.empty());
            continue;
        }
        if (!got) {
            ADD_FAILURE() << got.error().message;
            continue;
        }
        EXPECT_EQ(got->width, want["width"].get<std::uint32_t>());
        EXPECT_EQ(got->height, want["height"].get<std::uint32_t>());
        ASSERT_EQ(got->rgba.size(), std::size_t{got->width} * got->height * 4);
        if (want.contains("rgba")) {
            EXPECT_EQ(hex(got->rgba), want["rgba"].get<std::string>());
        }
    }
}

// A lossy image's pixels depend on the decoder: the gradient runs from red at
// the top to blue at the bottom, opaque.
TEST(ImageDecoding, JpegGradientRunsFromRedToBlue) {
    auto got = shell::platform_backend()->decode_image(corpus_file("gradient.jpg"), shell::k_max_image_bytes);
    ASSERT_TRUE(got) << got.error().message;
    auto pixel = [&](std::uint32_t x, std::uint32_t y) {
        return &got->rgba[(std::size_t{y} * got->width + x) * 4];
    };
    const std::uint8_t* top = pixel(0, 0);
    const std::uint8_t* bottom = pixel(got->width - 1, got->height - 1);
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_LT(bottom[0], 60);
    EXPECT_GT(bottom[2], 200);
    EXPECT_EQ(top[3], 255);
}

// The size limit holds at the boundary: an image of exactly the limit's bytes
// decodes; the limit one byte lower refuses it.
TEST(ImageDecoding, SizeLimitIsExact) {
    auto backend = shell::platform_backend();
    auto png = corpus_file("rgba.png");
    EXPECT_TRUE(backend->decode_image(png, 3 * 2 * 4));
    auto refused = backend->decode_image(png, 3 * 2 * 4 - 1);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, shell::ErrorCode::TooLarge);
}

}  // namespace
