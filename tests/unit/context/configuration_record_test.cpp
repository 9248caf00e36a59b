#include <gtest/gtest.h>

#include "build_settings.h"
#include "context/generate_context.h"

namespace {

// Values as the product's configuration table gives them, written out here
// rather than taken from the code.
TEST(ConfigurationRecord, HoldsTheProductsIdentityAndNeutralValues) {
    auto record = mirodel::make_configuration_record();
    ASSERT_TRUE(record) << record.error().message;

    EXPECT_EQ(record->product_name, "ハルモリ");
    EXPECT_EQ(record->version, "0.1.8");
    EXPECT_EQ(record->identifier, "com.mirodel.desktop");

    EXPECT_TRUE(record->declared_windows.empty());
    EXPECT_FALSE(record->tray_icon.has_value());
    EXPECT_FALSE(record->expose_bridge_globally);

    EXPECT_FALSE(record->content_security_policy.has_value());
    EXPECT_FALSE(record->dev_content_security_policy.has_value());
    EXPECT_FALSE(record->freeze_object_prototype);
    EXPECT_TRUE(record->capability_names.empty());
    EXPECT_EQ(record->isolation, shell::Isolation::Plain);

    ASSERT_TRUE(record->frontend_address.has_value());
    auto* frontend = std::get_if<shell::url::Url>(&*record->frontend_address);
    ASSERT_NE(frontend, nullptr);
    // With the path "/", the frontend address serialises as the service URL itself.
    EXPECT_EQ(frontend->href(), mirodel::settings::k_service_url);
    EXPECT_EQ(frontend->scheme(), "https");
    EXPECT_EQ(frontend->pathname(), "/");
    EXPECT_FALSE(record->dev_server_url.has_value());

    const std::vector<std::string> icons = {
        "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico",
    };
    EXPECT_EQ(record->package_icons, icons);
    EXPECT_NE(record->webview_install_mode.kind, shell::WebviewInstallMode::Kind::FixedRuntime);
    EXPECT_TRUE(record->webview_install_mode.silent);

    EXPECT_TRUE(record->module_settings.empty());
}

TEST(PackageIdentity, HoldsTheProductsPackageValues) {
    auto identity = mirodel::make_package_identity();
    ASSERT_TRUE(identity) << identity.error().message;
    EXPECT_EQ(identity->display_name, "ハルモリ");
    EXPECT_EQ(identity->version.major(), 0u);
    EXPECT_EQ(identity->version.minor(), 1u);
    EXPECT_EQ(identity->version.patch(), 8u);
    EXPECT_TRUE(identity->version.pre_release().empty());
    EXPECT_TRUE(identity->version.build().empty());
    EXPECT_EQ(identity->version.to_string(), "0.1.8");
    EXPECT_EQ(identity->authors, "株式会社ORBEN");
    EXPECT_EQ(identity->description, "ハルモリ デスクトップアプリ");
    EXPECT_EQ(identity->package_name, "mirodel-desktop");
}

TEST(GeneratedContext, IsTheSameEveryTime) {
    auto first = mirodel::generate_context();
    auto second = mirodel::generate_context();
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(second) << second.error().message;

    EXPECT_EQ(first->record, second->record);
    EXPECT_TRUE(first->identity.version.identical(second->identity.version));
    EXPECT_EQ(first->identity.display_name, second->identity.display_name);
    EXPECT_EQ(first->identity.authors, second->identity.authors);
    EXPECT_EQ(first->identity.description, second->identity.description);
    EXPECT_EQ(first->identity.package_name, second->identity.package_name);
    EXPECT_EQ(first->default_icon, second->default_icon);
    EXPECT_TRUE(first->assets.empty());
    EXPECT_FALSE(first->module_page_scripts.has_value());

    const auto& a = first->authority.allowed();
    const auto& b = second->authority.allowed();
    ASSERT_EQ(a.size(), b.size());
    for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        EXPECT_EQ(ia->first, ib->first);
        EXPECT_EQ(ia->second.size(), ib->second.size());
    }
    EXPECT_EQ(first->authority.manifests().size(), second->authority.manifests().size());
}

}  // namespace
