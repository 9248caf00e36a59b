#pragma once

// One result type for the whole tree: a value or an error with a code and a
// text. Callers decide on the code; the text is for people. It mirrors the member names of std::expected so that code reads the same,
// and it compiles with clang and libstdc++ (needed for the fuzzers), which
// std::expected does not.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace shell {

// What kind of failure an error is. The bridge turns codes into what the page
// sees in one place; tests compare codes, not texts.
enum class ErrorCode {
    Failed,            // nothing more specific: a platform call failed, say
    InvalidInput,      // a text that does not parse: a URL, a pattern, a version
    Unsupported,       // valid input that this implementation refuses
    TooLarge,          // over a documented size limit
    TooComplex,        // over a documented depth or step limit
    MalformedRequest,  // a bridge request that lacks one of its own parts
    NotAllowed,        // refused by the grant check
    NotFound,          // no such command, module or resource
    NotAvailable,      // a known command that this platform does not carry out
    BadArgument,       // a command's argument is missing or of the wrong type
};

struct Error {
    ErrorCode code = ErrorCode::Failed;
    std::string message;

    friend bool operator==(const Error&, const Error&) = default;
};

template <class E>
struct Unexpected {
    E m_error;
};

// Makes the failure side of any Result: `return shell::fail("text");`, or
// with a code, `return shell::fail(ErrorCode::NotFound, "text");`.
inline Unexpected<Error> fail(std::string message) { return {Error{ErrorCode::Failed, std::move(message)}}; }
inline Unexpected<Error> fail(ErrorCode code, std::string message) { return {Error{code, std::move(message)}}; }
inline Unexpected<Error> fail(Error error) { return {std::move(error)}; }

template <class T>
class [[nodiscard]] Result {
public:
    using value_type = T;

    template <class U = T>
        requires std::is_constructible_v<T, U&&>
    Result(U&& value) : m_state(std::in_place_index<0>, std::forward<U>(value)) {}
    Result(Unexpected<Error> failure) : m_state(std::in_place_index<1>, std::move(failure.m_error)) {}

    bool has_value() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return has_value(); }

    T& value() & { return std::get<0>(m_state); }
    const T& value() const& { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <class U>
    T value_or(U&& fallback) const& {
        return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

    const Error& error() const& { return std::get<1>(m_state); }
    Error&& error() && { return std::get<1>(std::move(m_state)); }

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    using value_type = void;

    Result() = default;
    Result(Unexpected<Error> failure) : m_error(std::move(failure.m_error)), m_failed(true) {}

    bool has_value() const noexcept { return !m_failed; }
    explicit operator bool() const noexcept { return has_value(); }
    void value() const {}

    const Error& error() const& { return m_error; }
    Error&& error() && { return std::move(m_error); }

private:
    Error m_error;
    bool m_failed = false;
};

}  // namespace shell

// Forwarding a failure in one line. SHELL_TRY(expr) returns the error of a
// failed Result from the enclosing function; SHELL_TRY_ASSIGN(decl, expr)
// does the same, else declares `decl` from the value:
//     SHELL_TRY_ASSIGN(auto url, url::parse(text));
#define SHELL_TRY_CONCAT_(a, b) a##b
#define SHELL_TRY_CONCAT(a, b) SHELL_TRY_CONCAT_(a, b)
#define SHELL_TRY(expr)                                                     \
    if (auto SHELL_TRY_CONCAT(shell_try_, __LINE__) = (expr);               \
        !SHELL_TRY_CONCAT(shell_try_, __LINE__))                            \
    return ::shell::fail(std::move(SHELL_TRY_CONCAT(shell_try_, __LINE__)).error())
#define SHELL_TRY_ASSIGN(decl, expr)                                                       \
    auto SHELL_TRY_CONCAT(shell_try_, __LINE__) = (expr);                                  \
    if (!SHELL_TRY_CONCAT(shell_try_, __LINE__))                                           \
        return ::shell::fail(std::move(SHELL_TRY_CONCAT(shell_try_, __LINE__)).error());   \
    decl = std::move(*SHELL_TRY_CONCAT(shell_try_, __LINE__))
