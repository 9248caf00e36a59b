#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/image_format.h"
#include "unit/support/app_fixture.h"

namespace {

using nlohmann::json;
using enum shell::ErrorCode;
using test_support::FakeBackend;

struct ImagePage {
    shell::AppHandle app = test_support::make_app();
    shell::url::Url page = *shell::url::parse(test_support::service_page());
    FakeBackend& backend() { return static_cast<FakeBackend&>(*app.state()->backend); }
    // As the bridge hands it on: the arguments parsed from JSON text.
    test_support::Answer call(std::string_view command, const json& args) {
        return test_support::call(app, "plugin:image|" + std::string(command), page, json::parse(args.dump()),
                                  "main", "main", "0123456789abcdef0123456789abcdef");
    }
};

json pixels(std::size_t count, std::uint8_t value = 7) {
    return json(std::vector<std::uint8_t>(count, value));
}

TEST(ImageModule, NewKeepsPixelsAndSize) {
    ImagePage page;
    json rgba = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    auto made = page.call("new", {{"rgba", rgba}, {"width", 3}, {"height", 2}});
    ASSERT_FALSE(made.error) << made.value.dump();
    EXPECT_EQ(page.call("size", {{"rid", made.value}}).value, (json{{"width", 3}, {"height", 2}}));
    EXPECT_EQ(page.call("rgba", {{"rid", made.value}}).value, rgba);
}

TEST(ImageModule, NewRefusesWrongPixelsAndSizes) {
    ImagePage page;
    const std::size_t side = 1024;  // side * side * 4 is the limit exactly
    struct Case {
        const char* name;
        json args;
        shell::ErrorCode want;
    };
    const Case cases[] = {
        {"too few bytes", {{"rgba", pixels(7)}, {"width", 1}, {"height", 2}}, BadArgument},
        {"too many bytes", {{"rgba", pixels(9)}, {"width", 1}, {"height", 2}}, BadArgument},
        {"zero width", {{"rgba", json::array()}, {"width", 0}, {"height", 2}}, BadArgument},
        {"negative height", {{"rgba", pixels(4)}, {"width", 1}, {"height", -1}}, BadArgument},
        {"fractional width", {{"rgba", pixels(4)}, {"width", 0.5}, {"height", 1}}, BadArgument},
        {"width as text", {{"rgba", pixels(4)}, {"width", "1"}, {"height", 1}}, BadArgument},
        {"no rgba", {{"width", 1}, {"height", 1}}, BadArgument},
        {"a byte over 255", {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}}, BadArgument},
        {"a negative byte", {{"rgba", {1, 2, 3, -1}}, {"width", 1}, {"height", 1}}, BadArgument},
        {"rgba as text", {{"rgba", "AAAA"}, {"width", 1}, {"height", 1}}, BadArgument},
        // Refused from the size alone, before the pixels are looked at.
        {"over the limit", {{"rgba", json::array()}, {"width", side}, {"height", side + 1}}, TooLarge},
        {"sides whose product is past 32 bits",
         {{"rgba", json::array()}, {"width", 65536}, {"height", 65536}},
         TooLarge},
        {"a side past any limit",
         {{"rgba", json::array()}, {"width", 1ull << 40}, {"height", 1}},
         BadArgument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = page.call("new", c.args);
        EXPECT_EQ(answer.error, c.want) << answer.value.dump();
    }
    EXPECT_FALSE(
        page.call("new", {{"rgba", pixels(side * side * 4)}, {"width", side}, {"height", side}}).error);
}

TEST(ImageModule, DecodedImagesComeFromTheBackend) {
    ImagePage page;
    page.backend().decoded = shell::Image{1, 1, {9, 8, 7, 6}};
    auto made = page.call("from_bytes", {{"bytes", {0x89, 'P', 'N', 'G'}}});
    ASSERT_FALSE(made.error) << made.value.dump();
    ASSERT_EQ(page.backend().decode_inputs.size(), 1u);
    EXPECT_EQ(page.backend().decode_inputs[0], (std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(page.call("rgba", {{"rid", made.value}}).value, (json{9, 8, 7, 6}));

    // The decoder's refusal reaches the page with its code and names the command.
    page.backend().decoded = shell::fail(InvalidInput, "truncated");
    auto refused = page.call("from_bytes", {{"bytes", {1, 2, 3}}});
    EXPECT_EQ(refused.error, InvalidInput);
    EXPECT_EQ(refused.value, "Command from_bytes: truncated");

    // An image over the limit is refused by the decoder's size check.
    page.backend().decoded = shell::Image{1024, 1025, {}};
    EXPECT_EQ(page.call("from_bytes", {{"bytes", {1}}}).error, TooLarge);
    EXPECT_EQ(page.call("from_bytes", {{"bytes", "iVBOR"}}).error, BadArgument);
}

TEST(ImageModule, FromPathReadsOnlyRegularFiles) {
    ImagePage page;
    page.backend().decoded = shell::Image{1, 1, {1, 1, 1, 1}};
    auto folder = std::filesystem::temp_directory_path() /
                  ("image-module-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    auto file = folder / "icon.png";
    std::ofstream(file, std::ios::binary) << "PNGDATA";
    auto big = folder / "big.png";
    {
        std::ofstream(big, std::ios::binary).close();
        std::filesystem::resize_file(big, shell::k_max_encoded_image_bytes + 1);
    }

    auto made = page.call("from_path", {{"path", file.string()}});
    ASSERT_FALSE(made.error) << made.value.dump();
    EXPECT_EQ(page.backend().decode_inputs.back(),
              (std::vector<std::uint8_t>{'P', 'N', 'G', 'D', 'A', 'T', 'A'}));

    struct Case {
        const char* name;
        json path;
        shell::ErrorCode want;
    };
    std::vector<Case> cases = {
        {"missing", (folder / "absent.png").string(), NotFound},
        {"a folder", folder.string(), BadArgument},
        {"relative", "icon.png", BadArgument},
        {"over the limit", big.string(), TooLarge},
        {"not a string", 5, BadArgument},
    };
#ifndef _WIN32
    // Reading a pipe would wait for a writer that never comes.
    auto fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"a pipe", fifo.string(), BadArgument});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page.call("from_path", {{"path", c.path}}).error, c.want);
    }
    std::filesystem::remove_all(folder);
}

TEST(ImageModule, UnknownIdsAndOtherResourcesAreRefused) {
    ImagePage page;
    auto menu = test_support::call(page.app, "plugin:menu|new", page.page, {{"kind", "menu"}}, "main", "main",
                                   "0123456789abcdef0123456789abcdef");
    ASSERT_FALSE(menu.error);
    EXPECT_EQ(page.call("size", {{"rid", 4242}}).error, NotFound);
    EXPECT_EQ(page.call("size", {{"rid", menu.value["rid"]}}).error, BadArgument);
    EXPECT_EQ(page.call("rgba", {}).error, BadArgument);
}

TEST(ImageFormat, SniffsTheFormatsItAccepts) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<shell::EncodedFormat> want;
    };
    const Case cases[] = {
        {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}, shell::EncodedFormat::Png},
        {"png signature cut short", {0x89, 'P', 'N', 'G'}, std::nullopt},
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, shell::EncodedFormat::Jpeg},
        {"ico", {0, 0, 1, 0, 1, 0}, shell::EncodedFormat::Ico},
        {"cursor, not icon", {0, 0, 2, 0, 1, 0}, std::nullopt},
        {"bmp", {'B', 'M', 0, 0}, shell::EncodedFormat::Bmp},
        {"gif", {'G', 'I', 'F', '8', '9', 'a'}, shell::EncodedFormat::Gif},
        {"svg", {'<', 's', 'v', 'g'}, std::nullopt},
        {"empty", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sniffed = shell::sniff_format(c.bytes);
        if (c.want) {
            ASSERT_TRUE(sniffed);
            EXPECT_EQ(*sniffed, *c.want);
        } else {
            EXPECT_FALSE(sniffed);
        }
    }
}

}  // namespace
