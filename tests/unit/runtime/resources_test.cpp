#include <gtest/gtest.h>

#include "resources.h"
#include "unit/support/app_fixture.h"

namespace {

using shell::DocumentRef;
using shell::ErrorCode;

// Has no data, because the table needs only something to hold. kind() supplies the word for the
// actual type in a mismatch message, as in "is a menu, not an image".
struct Image final : shell::Resource {
    std::string_view kind() const override { return "image"; }
};
struct Menu final : shell::Resource {
    std::string_view kind() const override { return "menu"; }
};

// The three references differ in one part at a time: k_other_page shares the web view "main" but
// not the id, k_other_view shares the id but not the web view. A table that compared only one of
// the two parts would let a stranger in and fail below.
const DocumentRef k_page{"main", std::string(32, 'a')};
const DocumentRef k_other_page{"main", std::string(32, 'b')};
const DocumentRef k_other_view{"side", std::string(32, 'a')};

TEST(ResourceTable, ResourcesBelongToTheDocumentThatMadeThem) {
    shell::ResourceTable table;
    auto id = table.add(k_page, std::make_shared<Image>());
    ASSERT_TRUE(id);
    EXPECT_TRUE(table.get(k_page, *id));
    // Another document, of the same web view or another, sees an unknown id.
    for (const auto& stranger : {k_other_page, k_other_view}) {
        auto seen = table.get(stranger, *id);
        ASSERT_FALSE(seen);
        EXPECT_EQ(seen.error().code, ErrorCode::NotFound);
        EXPECT_EQ(seen.error().message, "resource " + std::to_string(*id) + " not found");
        // A refused close must also leave the resource alone; the owner's close after the loop
        // succeeds only if it did.
        EXPECT_FALSE(table.close(stranger, *id));
    }
    EXPECT_TRUE(table.close(k_page, *id));
    EXPECT_FALSE(table.get(k_page, *id));
    EXPECT_FALSE(table.close(k_page, *id));
}

TEST(ResourceTable, IdsAreNeverReused) {
    shell::ResourceTable table;
    auto first = table.add(k_page, std::make_shared<Image>());
    ASSERT_TRUE(first);
    ASSERT_TRUE(table.close(k_page, *first));
    // Added after the close, when a table that recycles free slots would hand out the same number
    // again and a page still holding the old id would reach the new resource.
    auto second = table.add(k_page, std::make_shared<Image>());
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);
    EXPECT_GT(*first, 0u);
}

TEST(ResourceTable, TypedLookupNamesBothKinds) {
    shell::ResourceTable table;
    auto id = table.add(k_page, std::make_shared<Menu>());
    ASSERT_TRUE(id);
    EXPECT_TRUE(table.get_as<Menu>(k_page, *id, "menu"));
    // The caller owns this id, so the lookup finds it and fails on the type alone: BadArgument,
    // not NotFound.
    auto wrong = table.get_as<Image>(k_page, *id, "image");
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().code, ErrorCode::BadArgument);
    EXPECT_EQ(wrong.error().message, "resource " + std::to_string(*id) + " is a menu, not an image");
}

TEST(ResourceTable, DroppingAWebViewDropsOnlyItsDocuments) {
    shell::ResourceTable table;
    auto mine = table.add(k_page, std::make_shared<Image>());
    auto sibling = table.add(k_other_page, std::make_shared<Image>());
    auto elsewhere = table.add(k_other_view, std::make_shared<Image>());
    ASSERT_TRUE(mine && sibling && elsewhere);
    // Takes only the label, so both documents of "main" go although their ids differ, while the
    // one in "side" stays although its id equals that of k_page.
    table.drop_webview("main");
    EXPECT_FALSE(table.get(k_page, *mine));
    EXPECT_FALSE(table.get(k_other_page, *sibling));
    EXPECT_TRUE(table.get(k_other_view, *elsewhere));
    table.drop_document(k_other_view);
    EXPECT_EQ(table.size_of(k_other_view), 0u);
}

TEST(ResourceTable, ADocumentHoldsAtMostTheCap) {
    shell::ResourceTable table;
    shell::ResourceId last = 0;
    for (std::size_t i = 0; i < shell::k_max_resources_per_document; ++i) {
        auto id = table.add(k_page, std::make_shared<Image>());
        // Stops at the first refusal and prints i, the number of resources held by then. The loop
        // fills the table to exactly the cap, so the next add is the first one over it.
        ASSERT_TRUE(id) << i;
        last = *id;
    }
    auto over = table.add(k_page, std::make_shared<Image>());
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, ErrorCode::TooLarge);
    // The cap is per document, and closing one makes room.
    EXPECT_TRUE(table.add(k_other_page, std::make_shared<Image>()));
    ASSERT_TRUE(table.close(k_page, last));
    EXPECT_TRUE(table.add(k_page, std::make_shared<Image>()));
}

// The module over a running application: a page's document closes its own
// resource; bad input and strangers get errors that say what was wrong.
TEST(ResourcesModule, ClosesOnlyTheCallersResource) {
    auto app = test_support::make_app();
    auto page = *shell::url::parse(test_support::service_page());
    // Stored under k_page, whose web view and id the owner's calls below repeat; the two together
    // identify the caller.
    auto id = app.state()->resources->add(k_page, std::make_shared<Image>());
    ASSERT_TRUE(id);

    // Page, window and web view are the owner's; only the document id differs, so that alone must
    // cause the refusal.
    auto stranger = test_support::call(app, "plugin:resources|close", page, {{"id", *id}}, "main", "main",
                                       k_other_page.id);
    EXPECT_EQ(stranger.error, ErrorCode::NotFound);
    EXPECT_EQ(stranger.value, "resource " + std::to_string(*id) + " not found");

    struct Case {
        nlohmann::json args;
        std::string_view document;
        ErrorCode code;
        std::string text;
    };
    const Case cases[] = {
        {nlohmann::json::object(), k_page.id, ErrorCode::BadArgument,
         "Command close needs the argument id, a whole number from 0 to 9007199254740991"},
        {{{"id", "1"}},
         k_page.id,
         ErrorCode::BadArgument,
         "Command close needs the argument id, a whole number from 0 to 9007199254740991"},
        {{{"id", -1}},
         k_page.id,
         ErrorCode::BadArgument,
         "Command close needs the argument id, a whole number from 0 to 9007199254740991"},
        {{{"id", 1.5}},
         k_page.id,
         ErrorCode::BadArgument,
         "Command close needs the argument id, a whole number from 0 to 9007199254740991"},
        {{{"id", *id}},
         "",
         ErrorCode::BadArgument,
         "the request carries no document id; send it through the bridge's page script"},
        {{{"id", *id}},
         "not-hex",
         ErrorCode::BadArgument,
         "the request carries no document id; send it through the bridge's page script"},
    };
    for (const auto& c : cases) {
        auto answer =
            test_support::call(app, "plugin:resources|close", page, c.args, "main", "main", c.document);
        EXPECT_EQ(answer.error, c.code) << c.args.dump();
        EXPECT_EQ(answer.value, c.text) << c.args.dump();
    }

    // An argument the command doesn't know is ignored, and success answers null. The count
    // afterwards is read from the table itself, to show the resource is really gone.
    auto closed = test_support::call(app, "plugin:resources|close", page, {{"id", *id}, {"extra", true}},
                                     "main", "main", k_page.id);
    EXPECT_FALSE(closed.error);
    EXPECT_TRUE(closed.value.is_null());
    EXPECT_EQ(app.state()->resources->size_of(k_page), 0u);
}

}  // namespace
