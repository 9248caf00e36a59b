/*
 * Decides page locality, splits command names and authorises requests, then compares each outcome
 * with a fixed expectation. The fixture builds an authority from small grant and refusal tables
 * and sends one request at a time through it. Tests pass the page locality in by hand, so a wrong
 * classification cannot hide a wrong authorisation, or the reverse. An authorised request yields a
 * list of grants, which may be empty, while a refused one yields the error NotAllowed. The last
 * test puts the same kind of request to the application's real permissions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/remote_pattern.h"
#include "shell/authority.h"
#include "unit/support/app_fixture.h"

namespace {

// A failed parse marks the test as failed but does not stop it: the caller gets an empty Url and
// carries on. The error message is read only on failure, because the streamed part of a gtest
// expectation is not evaluated when it holds.
shell::url::Url parse(std::string_view text) {
    auto url = shell::url::parse(text);
    EXPECT_TRUE(url) << text << ": " << url.error().message;
    return url ? std::move(*url) : shell::url::Url{};
}

TEST(ClassifyPage, LocalByInternalAddressFrontendOrCustomScheme) {
    shell::LocalOrigins local;
    local.frontend = parse("https://booking.example.test/");
    local.custom_schemes = {"asset"};
    struct Case {
        const char* page;
        shell::PageLocality want;
    };
    using enum shell::PageLocality;
    // The rows ending in .evil.test guard against prefix matching: a host that merely starts with
    // a local one must be Remote. An explicit :443 equals the https default, so that row stays
    // Local. The internal address is accepted on any of the ports tried, but only over http or
    // https, hence ws is Remote.
    const Case cases[] = {
        {"https://booking.example.test/", Local},
        {"https://booking.example.test:443/deep/path?q=1#f", Local},
        {"https://user:pw@booking.example.test/x", Local},
        {"https://BOOKING.example.test/", Local},  // hosts are lower-cased by the parser
        {"http://booking.example.test/", Remote},
        {"https://booking.example.test:8443/", Remote},
        {"https://booking.example.test.evil.test/", Remote},
        {"https://other.example.test/", Remote},
        {"http://app.localhost/", Local},
        {"https://app.localhost/", Local},
        {"http://app.localhost:9000/", Local},
        {"ws://app.localhost/", Remote},
        {"https://app.localhost.evil.test/", Remote},
        {"http://asset.localhost/file.png", Local},
        {"https://asset.localhost/file.png", Local},
        {"http://unregistered.localhost/", Remote},
        {"asset://localhost/file.png", Remote},
        {"about:blank", Remote},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(shell::classify_page(parse(c.page), local), c.want);
    }
}

// The same booking address that is local in the test above turns remote here, because a default
// LocalOrigins has no frontend to compare it with.
TEST(ClassifyPage, WithoutAFrontendOnlyTheInternalAddressIsLocal) {
    const shell::LocalOrigins local;
    EXPECT_EQ(shell::classify_page(parse("http://app.localhost/"), local), shell::PageLocality::Local);
    EXPECT_EQ(shell::classify_page(parse("https://booking.example.test/"), local), shell::PageLocality::Remote);
}

// The prefix "plugin:" is case-sensitive, and a name without it is an application command kept
// whole. The command ends at the second bar: "plugin:window|title|extra|more" gives "title", and
// "plugin:a||b" gives an empty command because nothing stands between its bars. Malformed names
// still split, with empty parts, rather than fail.
TEST(SplitCommandName, TakesModuleAndCommandBetweenTheBars) {
    struct Case {
        const char* name;
        shell::CommandName::Kind kind;
        const char* module;
        const char* command;
    };
    using enum shell::CommandName::Kind;
    const Case cases[] = {
        {"plugin:window|title", Module, "window", "title"},
        {"plugin:window|title|extra|more", Module, "window", "title"},
        {"plugin:window", Module, "window", ""},
        {"plugin:|x", Module, "", "x"},
        {"plugin:a||b", Module, "a", ""},
        {"save_booking", Application, "", "save_booking"},
        {"Plugin:window|title", Application, "", "Plugin:window|title"},
        {"", Application, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto split = shell::split_command_name(c.name);
        EXPECT_EQ(split.kind, c.kind);
        EXPECT_EQ(split.module, c.module);
        EXPECT_EQ(split.command, c.command);
    }
}

// A hand-made table: a command granted to local pages of window "main",
// one granted to remote pages of one origin by web-view label, and one
// the refusal table takes back from remote pages.
class HandMadeAuthority : public ::testing::Test {
protected:
    static shell::Glob glob(std::string_view pattern) {
        auto compiled = shell::Glob::compile(pattern);
        EXPECT_TRUE(compiled);
        return std::move(*compiled);
    }
    // Keeps the source text beside its compiled form. If the pattern does not compile, the
    // expectation has already failed the test and the context carries a null pattern.
    static shell::RemoteContext remote(std::string_view source) {
        auto pattern = shell::compile_remote_pattern(source);
        EXPECT_TRUE(pattern) << pattern.error().message;
        return {std::string(source), pattern ? std::make_shared<const shell::url_pattern::UrlPattern>(std::move(*pattern))
                                             : nullptr};
    }

    // Each entry lists its scope, window globs, web-view globs and context in that order. An entry
    // may leave one of the label lists empty and match by the other. The flag decides whether
    // application commands from local pages need an entry too.
    shell::Authority make(bool app_commands_need_grant = false) const {
        shell::GrantTable allowed;
        allowed["plugin:doc|save"].push_back({std::nullopt, {glob("main")}, {}, shell::LocalContext{}});
        // The scope 7 marks this entry, so a test can tell from the returned grant which one was
        // kept.
        allowed["plugin:doc|save"].push_back({7, {}, {glob("editor-*")}, remote("https://partner.example.test/*")});
        allowed["plugin:doc|open"].push_back({std::nullopt, {glob("main")}, {}, shell::LocalContext{}});
        allowed["plugin:doc|open"].push_back({std::nullopt, {glob("*")}, {}, remote("https://partner.example.test/*")});
        // This name has no "plugin:" prefix, so it is the one application command with a grant,
        // needed to test the strict setting.
        allowed["sync"].push_back({std::nullopt, {glob("main")}, {}, shell::LocalContext{}});
        shell::GrantTable denied;
        // No request uses the label "never", yet a page under /private/ in window "main" is
        // expected to be refused. A refusal therefore goes by the page's context, not by its
        // labels.
        denied["plugin:doc|open"].push_back({std::nullopt, {glob("never")}, {}, remote("https://partner.example.test/private/*")});
        return shell::Authority(std::move(allowed), std::move(denied),
                                app_commands_need_grant ? shell::AppCommandsNeedGrant::Yes : shell::AppCommandsNeedGrant::No,
                                {});
    }

    // The grants of one request. The view reads the request it was made for,
    // so the fixture keeps the last one.
    shell::Result<shell::Grants> check(const shell::Authority& authority, std::string_view command, std::string_view page,
                                       shell::PageLocality locality, std::string_view window = "main",
                                       std::string_view webview = "main") {
        // The page is replaced first because the new request is built from it. Each call discards
        // the previous page and request, so read the grants of one check before making the next.
        m_page = std::make_unique<shell::url::Url>(parse(page));
        m_request = std::make_unique<shell::CommandRequest>(shell::CommandRequest{
            command, shell::split_command_name(command), window, webview, *m_page, locality, m_args});
        return authority.authorise(*m_request);
    }

private:
    // Members are destroyed in reverse order, so the request goes before the page and the
    // arguments it was built from. Keep it declared last.
    const nlohmann::json m_args = nlohmann::json::object();
    std::unique_ptr<shell::url::Url> m_page;
    std::unique_ptr<shell::CommandRequest> m_request;
};

TEST_F(HandMadeAuthority, KeepsOnlyMatchingEntriesInTableOrder) {
    const auto authority = make();
    using enum shell::PageLocality;

    auto local = check(authority, "plugin:doc|save", "https://booking.example.test/", Local);
    ASSERT_TRUE(local);
    // The size is asserted before front() is called, since front() on an empty list is undefined.
    // One of the two table entries is left: the remote one does not apply to a local page.
    ASSERT_EQ(local->size(), 1u);
    EXPECT_TRUE(std::holds_alternative<shell::LocalContext>(local->front().context));

    // The remote entry is kept for its origin and its web-view label, and only then.
    auto remote = check(authority, "plugin:doc|save", "https://partner.example.test/a?b#c", Remote, "other", "editor-1");
    ASSERT_TRUE(remote);
    ASSERT_EQ(remote->size(), 1u);
    EXPECT_EQ(remote->front().scope, std::optional<std::uint64_t>(7));

    struct Refused {
        const char* page;
        shell::PageLocality locality;
        const char* window;
        const char* webview;
    };
    // Starting from the accepted request above, the rows break the label, protocol, port or
    // locality condition of the remote entry. None may fall back to the local entry either.
    const Refused refused[] = {
        {"https://partner.example.test/a", Remote, "other", "viewer"},    // no label matches
        {"https://partner.example.test/a", Remote, "main", "main"},       // main holds only the local entry
        {"http://partner.example.test/a", Remote, "other", "editor-1"},   // protocol
        {"https://partner.example.test:444/", Remote, "other", "editor-1"},  // port
        {"https://booking.example.test/", Local, "other", "editor-1"},    // local never matches remote
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(r.page) + " " + r.window + "/" + r.webview);
        auto outcome = check(authority, "plugin:doc|save", r.page, r.locality, r.window, r.webview);
        ASSERT_FALSE(outcome);
        EXPECT_EQ(outcome.error().code, shell::ErrorCode::NotAllowed);
    }
}

TEST_F(HandMadeAuthority, RefusalTableWinsOverAGrant) {
    const auto authority = make();
    using enum shell::PageLocality;
    EXPECT_TRUE(check(authority, "plugin:doc|open", "https://partner.example.test/public/1", Remote));
    auto refused = check(authority, "plugin:doc|open", "https://partner.example.test/private/1", Remote);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, shell::ErrorCode::NotAllowed);
    // The refusal's context is remote, so local pages keep their grant.
    EXPECT_TRUE(check(authority, "plugin:doc|open", "https://booking.example.test/private/1", Local));
}

TEST_F(HandMadeAuthority, ApplicationCommandsFromLocalPagesNeedAGrantOnlyWhenTheFlagIsSet) {
    using enum shell::PageLocality;
    const auto open = make(false);
    const auto strict = make(true);
    // The command is in neither table and the window has no grant, yet the check succeeds with an
    // empty list. Callers must not take an empty list for a refusal.
    auto unchecked = check(open, "anything", "https://booking.example.test/", Local, "other");
    ASSERT_TRUE(unchecked);
    EXPECT_TRUE(unchecked->empty());

    EXPECT_FALSE(check(strict, "anything", "https://booking.example.test/", Local));
    auto granted = check(strict, "sync", "https://booking.example.test/", Local);
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->size(), 1u);
    // Being listed is not enough under the strict setting: the window label must match the entry
    // as well.
    EXPECT_FALSE(check(strict, "sync", "https://booking.example.test/", Local, "other"));
}

// The command is in neither table, the page is remote and the labels match no specific entry, so
// only an exemption for this one command can let it pass. The grants are empty because no entry
// was consulted for them.
TEST_F(HandMadeAuthority, ChannelFetchPassesWithoutAGrant) {
    const auto authority = make();
    auto fetched = check(authority, shell::k_channel_fetch_command, "https://anywhere.example.test/",
                         shell::PageLocality::Remote, "any", "any");
    ASSERT_TRUE(fetched);
    EXPECT_TRUE(fetched->empty());
}

// The real table holds a local and a remote entry that could both fit this page. Exactly one grant
// must come back, chosen by the request's locality.
TEST(GrantedPrint, ServiceOriginIsDecidedByTheLocalEntry) {
    const auto authority = mirodel::make_authority();
    auto page = parse(test_support::service_page("print?id=1"));
    const nlohmann::json args = nlohmann::json::object();
    constexpr std::string_view name = "plugin:webview|print";
    shell::CommandRequest request{name, shell::split_command_name(name), "main", "main", page,
                                  shell::PageLocality::Local, args};
    auto grants = authority.authorise(request);
    ASSERT_TRUE(grants) << grants.error().message;
    ASSERT_EQ(grants->size(), 1u);
    EXPECT_TRUE(std::holds_alternative<shell::LocalContext>(grants->front().context));

    // Were such a page judged remote, the remote entry alone would match it.
    request.locality = shell::PageLocality::Remote;
    auto remote = authority.authorise(request);
    ASSERT_TRUE(remote) << remote.error().message;
    ASSERT_EQ(remote->size(), 1u);
    EXPECT_TRUE(std::holds_alternative<shell::RemoteContext>(remote->front().context));
}

}  // namespace
