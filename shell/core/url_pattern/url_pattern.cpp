#include "shell/url_pattern.h"

#include <array>

#include "canonicalize.h"
#include "component.h"
#include "constructor_string_parser.h"
#include "init_processing.h"
#include "shell/text.h"
#include "shell/url.h"

namespace shell::url_pattern {

using text::to_scalar_value_string;

struct UrlPattern::Impl {
    Component protocol, username, password, hostname, port, pathname, search, hash;

    // In component order, as the matcher walks them.
    std::array<const Component*, 8> components() const {
        return {&protocol, &username, &password, &hostname, &port, &pathname, &search, &hash};
    }
};

namespace {

// Inputs arrive as UTF-8 byte strings; the algorithms work on scalar values.
PatternInit to_scalar_values(const PatternInit& init) {
    PatternInit out;
    auto convert = [](const std::optional<std::string>& field) -> std::optional<std::string> {
        if (!field) return std::nullopt;
        return to_scalar_value_string(*field);
    };
    out.protocol = convert(init.protocol);
    out.username = convert(init.username);
    out.password = convert(init.password);
    out.hostname = convert(init.hostname);
    out.port = convert(init.port);
    out.pathname = convert(init.pathname);
    out.search = convert(init.search);
    out.hash = convert(init.hash);
    out.base_url = convert(init.base_url);
    return out;
}

bool hostname_pattern_is_ipv6_address(std::string_view input) {
    if (input.size() < 2) return false;
    if (input[0] == '[') return true;
    if (input[0] == '{' && input[1] == '[') return true;
    if (input[0] == '\\' && input[1] == '[') return true;
    return false;
}

Result<Component> compile_component(const char* name, const std::string& value, EncodingCallback callback,
                                    const CompileOptions& options) {
    auto component = Component::compile(value, callback, options);
    if (!component) return fail(component.error().code, std::string(name) + ": " + component.error().message);
    return component;
}

// A parsed URL's components as the matcher sees them: search and hash without
// their "?" and "#".
std::array<std::string_view, 8> url_components(const url::Url& u) {
    auto strip = [](std::string_view text, char prefix) {
        if (!text.empty() && text.front() == prefix) text.remove_prefix(1);
        return text;
    };
    return {u.scheme(), u.username(), u.password(),           u.hostname(),
            u.port(),   u.pathname(), strip(u.search(), '?'), strip(u.hash(), '#')};
}

std::array<std::string, 8> owned(const std::array<std::string_view, 8>& views) {
    std::array<std::string, 8> out;
    for (std::size_t i = 0; i < views.size(); ++i) out[i] = std::string(views[i]);
    return out;
}

ComponentResult make_component_result(const Component& component, std::string input, const Captures& captures) {
    ComponentResult result;
    result.input = std::move(input);
    for (std::size_t i = 0; i < component.group_names().size(); ++i) {
        result.groups[component.group_names()[i]] = captures[i];
    }
    return result;
}

}  // namespace

Result<UrlPattern> UrlPattern::create(std::string_view input, std::optional<std::string_view> base_url,
                                      Options options) {
    // 1. A string is read as a constructor string; without a base it must name a protocol.
    auto init = parse_constructor_string(to_scalar_value_string(input));
    if (!init) return fail(init.error());
    if (!base_url && !init->protocol) {
        return fail(ErrorCode::InvalidInput,
                    "pattern \"" + std::string(input) + "\" is relative and no base URL was given");
    }
    if (base_url) init->base_url = std::string(*base_url);
    return create(*init, options);
}

Result<UrlPattern> UrlPattern::create(const PatternInit& input, Options options) {
    // 2. Process the dictionary as pattern text.
    auto processed = process_init(to_scalar_values(input), InitType::Pattern, PatternInit{});
    if (!processed) return fail(processed.error());
    PatternInit& init = *processed;
    // 3. Components left out match anything.
    for (auto* field : {&init.protocol, &init.username, &init.password, &init.hostname, &init.port, &init.pathname,
                        &init.search, &init.hash}) {
        if (!*field) *field = "*";
    }
    // 4. A special scheme's default port is written as the empty port.
    if (auto port = url::default_port(*init.protocol); port && *init.port == std::to_string(*port)) init.port = "";

    auto impl = std::make_shared<Impl>();
    auto assign = [](Component& slot, Result<Component> compiled) -> Result<void> {
        if (!compiled) return fail(compiled.error());
        slot = std::move(*compiled);
        return {};
    };
    // 5. Compile each component with its own encoding and options.
    Result<void> step = assign(impl->protocol, compile_component("protocol", *init.protocol, canonicalize_protocol,
                                                                 k_default_options));
    if (step) step = assign(impl->username, compile_component("username", *init.username, canonicalize_username,
                                                              k_default_options));
    if (step) step = assign(impl->password, compile_component("password", *init.password, canonicalize_password,
                                                              k_default_options));
    if (step) {
        const EncodingCallback hostname_callback =
            hostname_pattern_is_ipv6_address(*init.hostname) ? canonicalize_ipv6_hostname : canonicalize_hostname;
        step = assign(impl->hostname,
                      compile_component("hostname", *init.hostname, hostname_callback, k_hostname_options));
    }
    if (step) step = assign(impl->port, compile_component("port", *init.port, canonicalize_port_callback,
                                                          k_default_options));
    CompileOptions compile_options = k_default_options;
    compile_options.ignore_case = options.ignore_case;
    if (step) {
        // 6. A pathname under a special scheme is a path of segments; any other is opaque.
        if (impl->protocol.matches_special_scheme()) {
            CompileOptions path_options = k_pathname_options;
            path_options.ignore_case = options.ignore_case;
            step = assign(impl->pathname,
                          compile_component("pathname", *init.pathname, canonicalize_pathname, path_options));
        } else {
            step = assign(impl->pathname, compile_component("pathname", *init.pathname, canonicalize_opaque_pathname,
                                                            compile_options));
        }
    }
    if (step) step = assign(impl->search, compile_component("search", *init.search, canonicalize_search,
                                                            compile_options));
    if (step) step = assign(impl->hash, compile_component("hash", *init.hash, canonicalize_hash, compile_options));
    if (!step) return fail(step.error());
    UrlPattern pattern;
    pattern.m_impl = std::move(impl);
    return pattern;
}

const std::string& UrlPattern::protocol() const { return m_impl->protocol.pattern_string(); }
const std::string& UrlPattern::username() const { return m_impl->username.pattern_string(); }
const std::string& UrlPattern::password() const { return m_impl->password.pattern_string(); }
const std::string& UrlPattern::hostname() const { return m_impl->hostname.pattern_string(); }
const std::string& UrlPattern::port() const { return m_impl->port.pattern_string(); }
const std::string& UrlPattern::pathname() const { return m_impl->pathname.pattern_string(); }
const std::string& UrlPattern::search() const { return m_impl->search.pattern_string(); }
const std::string& UrlPattern::hash() const { return m_impl->hash.pattern_string(); }

bool UrlPattern::has_regexp_groups() const {
    for (const Component* c : {&m_impl->protocol, &m_impl->username, &m_impl->password, &m_impl->hostname,
                               &m_impl->port, &m_impl->pathname, &m_impl->search, &m_impl->hash}) {
        if (c->has_regexp_groups()) return true;
    }
    return false;
}

std::vector<std::string> UrlPattern::regular_expressions() const {
    std::vector<std::string> out;
    for (const Component* c : {&m_impl->protocol, &m_impl->username, &m_impl->password, &m_impl->hostname,
                               &m_impl->port, &m_impl->pathname, &m_impl->search, &m_impl->hash}) {
        out.push_back(c->regular_expression());
    }
    return out;
}

Result<std::optional<MatchResult>> UrlPattern::match(const Input& input,
                                                     std::optional<std::string_view> base_url) const {
    std::array<std::string, 8> values;  // protocol, username, password, hostname, port, pathname, search, hash
    MatchResult result;
    result.inputs.push_back(input);
    if (const auto* init = std::get_if<PatternInit>(&input)) {
        // 1. A dictionary is processed as URL components; one that cannot be is no match.
        if (base_url) return fail(ErrorCode::InvalidInput, "a dictionary input takes no base URL argument");
        auto applied = process_init(to_scalar_values(*init), InitType::Url,
                                    PatternInit{"", "", "", "", "", "", "", "", std::nullopt});
        if (!applied) return std::optional<MatchResult>();
        values = {*applied->protocol, *applied->username, *applied->password, *applied->hostname,
                  *applied->port,     *applied->pathname, *applied->search,   *applied->hash};
    } else {
        // 2. A string is parsed as a URL, against the base if one is given.
        const std::string text = to_scalar_value_string(std::get<std::string>(input));
        std::optional<url::Url> base;
        if (base_url) {
            auto parsed_base = url::parse(to_scalar_value_string(*base_url));
            if (!parsed_base) return std::optional<MatchResult>();
            base = std::move(*parsed_base);
            result.inputs.emplace_back(std::string(*base_url));
        }
        auto parsed = url::parse(text, base ? &*base : nullptr);
        if (!parsed) return std::optional<MatchResult>();
        values = owned(url_components(*parsed));
    }
    return match_values(std::move(values), std::move(result));
}

Result<std::optional<MatchResult>> UrlPattern::match_values(std::array<std::string, 8> values,
                                                            MatchResult result) const {
    // 3. Every component must match.
    const std::array<const Component*, 8> components = m_impl->components();
    std::array<Captures, 8> captures;
    for (std::size_t i = 0; i < components.size(); ++i) {
        auto executed = components[i]->exec(values[i]);
        if (!executed) return fail(executed.error());
        if (!executed->has_value()) return std::optional<MatchResult>();
        captures[i] = std::move(**executed);
    }
    std::array<ComponentResult*, 8> slots = {&result.protocol, &result.username, &result.password, &result.hostname,
                                             &result.port,     &result.pathname, &result.search,   &result.hash};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        *slots[i] = make_component_result(*components[i], std::move(values[i]), captures[i]);
    }
    return std::optional<MatchResult>(std::move(result));
}

Result<bool> UrlPattern::test(std::string_view input, std::optional<std::string_view> base_url) const {
    auto matched = match(Input(std::string(input)), base_url);
    if (!matched) return fail(matched.error());
    return matched->has_value();
}

Result<bool> UrlPattern::test(const PatternInit& input, std::optional<std::string_view> base_url) const {
    auto matched = match(Input(input), base_url);
    if (!matched) return fail(matched.error());
    return matched->has_value();
}

Result<std::optional<MatchResult>> UrlPattern::exec(std::string_view input,
                                                    std::optional<std::string_view> base_url) const {
    return match(Input(std::string(input)), base_url);
}

Result<std::optional<MatchResult>> UrlPattern::exec(const PatternInit& input,
                                                    std::optional<std::string_view> base_url) const {
    return match(Input(input), base_url);
}

Result<bool> UrlPattern::test(const url::Url& input) const {
    // No match result is built: each component is matched in place.
    const std::array<std::string_view, 8> values = url_components(input);
    const std::array<const Component*, 8> components = m_impl->components();
    for (std::size_t i = 0; i < components.size(); ++i) {
        auto executed = components[i]->exec(values[i]);
        if (!executed) return fail(executed.error());
        if (!executed->has_value()) return false;
    }
    return true;
}

Result<std::optional<MatchResult>> UrlPattern::exec(const url::Url& input) const {
    MatchResult result;
    result.inputs.emplace_back(input.href());
    return match_values(owned(url_components(input)), std::move(result));
}

Result<PatternInit> split_constructor_string(std::string_view constructor_string) {
    return parse_constructor_string(to_scalar_value_string(constructor_string));
}

}  // namespace shell::url_pattern
