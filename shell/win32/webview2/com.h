#pragma once

// Small COM helpers for the WebView2 embedding and its test runtime: an owning
// interface pointer, a reference-counted object that implements IUnknown for
// a list of interfaces, and wide-string copies the engine frees.

#include <windows.h>

#include <objbase.h>
#include <unknwn.h>

#include <atomic>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace shell::win32::webview2 {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference on `raw`.
    explicit ComPtr(T* raw) : m_raw(raw) {
        if (m_raw) m_raw->AddRef();
    }
    ComPtr(const ComPtr& other) : ComPtr(other.m_raw) {}
    ComPtr(ComPtr&& other) noexcept : m_raw(std::exchange(other.m_raw, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_raw, other.m_raw);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Adopts a reference that the caller already owns.
    static ComPtr adopt(T* raw) {
        ComPtr pointer;
        pointer.m_raw = raw;
        return pointer;
    }

    void reset() {
        if (auto* raw = std::exchange(m_raw, nullptr)) raw->Release();
    }
    T* get() const { return m_raw; }
    T* operator->() const { return m_raw; }
    explicit operator bool() const { return m_raw != nullptr; }
    // For out-parameters: releases what it holds and lends its slot.
    T** put() {
        reset();
        return &m_raw;
    }

    // QueryInterface for an interface that names its IID as `iid`.
    template <class U>
    ComPtr<U> query() const {
        ComPtr<U> other;
        if (m_raw) m_raw->QueryInterface(U::iid, reinterpret_cast<void**>(other.put()));
        return other;
    }

private:
    T* m_raw = nullptr;
};

// IUnknown for an object that implements `Interfaces` (each with an `iid`).
// Made with `new`, starting at one reference; deleted at the last Release.
template <class... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject() = default;
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;
    virtual ~ComObject() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(id, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(static_cast<first_interface*>(this));
        } else {
            ((IsEqualIID(id, Interfaces::iid) ? (*out = static_cast<Interfaces*>(this), true) : false) ||
             ...);
            if (!*out) return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

private:
    using first_interface = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    std::atomic<ULONG> m_references{1};
};

// Wraps a new ComObject in an owning pointer to interface `T`.
template <class T, class Object, class... Args>
ComPtr<T> make_com(Args&&... args) {
    return ComPtr<T>::adopt(static_cast<T*>(new Object(std::forward<Args>(args)...)));
}

// A string the engine hands out, freed with CoTaskMemFree.
class CoString {
public:
    CoString() = default;
    CoString(const CoString&) = delete;
    CoString& operator=(const CoString&) = delete;
    ~CoString() { CoTaskMemFree(m_text); }
    LPWSTR* put() {
        CoTaskMemFree(m_text);
        m_text = nullptr;
        return &m_text;
    }
    std::wstring_view view() const { return m_text ? std::wstring_view(m_text) : std::wstring_view(); }
    bool empty() const { return !m_text; }

private:
    LPWSTR m_text = nullptr;
};

// A copy of `text` that the receiver frees with CoTaskMemFree.
inline HRESULT co_copy(std::wstring_view text, LPWSTR* out) {
    if (!out) return E_POINTER;
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (!copy) return E_OUTOFMEMORY;
    text.copy(copy, text.size());
    copy[text.size()] = L'\0';
    *out = copy;
    return S_OK;
}

}  // namespace shell::win32::webview2
