#pragma once
// Late-bound COM automation (IDispatch) for the Office applications the program drives.
// Plain C++ against the Windows headers, without Qt, so that it builds with any Windows
// compiler and can be checked by a cross-compiler.
#ifndef NOMINMAX // no min and max macros over std::min and std::max
#define NOMINMAX
#endif
#include <windows.h>
#include <oaidl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace com {

// What a failed call reports: its HRESULT (the application's own code when it raised an
// exception) and a text for people.
struct Error {
    std::int32_t code = 0;
    std::wstring text;
};

// RPC_E_CALL_REJECTED and RPC_E_SERVERCALL_RETRYLATER: the application is busy and
// refused the call; the same call may work a moment later.
inline constexpr std::int32_t CALL_REJECTED = std::int32_t(0x80010001u);
inline constexpr std::int32_t RETRY_LATER = std::int32_t(0x8001010Au);

// The system's text for an HRESULT followed by its code: "Invalid class string (0x800401F3)".
std::wstring hresult_text(HRESULT hr);

// Keeps the calling thread in a single-threaded apartment while the object lives. A
// thread that is already in an apartment (Qt's user-interface thread) stays as it is.
class Apartment {
public:
    Apartment();
    ~Apartment();
    Apartment(const Apartment&) = delete;
    Apartment& operator=(const Apartment&) = delete;

private:
    bool joined_ = false;
};

// An owned VARIANT.
class Variant {
public:
    Variant() { VariantInit(&v_); }
    ~Variant() { VariantClear(&v_); }
    Variant(const Variant& other);
    Variant& operator=(const Variant& other);
    Variant(Variant&& other) noexcept;
    Variant& operator=(Variant&& other) noexcept;

    static Variant boolean(bool value);
    static Variant integer(long value);
    static Variant text(const std::wstring& value);
    // A COM object; the variant takes its own reference.
    static Variant object(IDispatch* value);

    VARIANT& raw() { return v_; }
    const VARIANT& raw() const { return v_; }
    VARTYPE type() const { return v_.vt; }
    bool is_empty() const { return v_.vt == VT_EMPTY || v_.vt == VT_NULL; }

    // The value as text when it is one (or converts to one); false otherwise.
    bool to_text(std::wstring* out) const;

private:
    VARIANT v_;
};

// One argument of a call: positional when `name` is empty, else passed by name
// (Open(path, UpdateLinks:=0)). Named arguments follow the positional ones.
struct Arg {
    Arg(Variant v) : value(std::move(v)) {}
    Arg(const wchar_t* n, Variant v) : name(n), value(std::move(v)) {}
    std::wstring name;
    Variant value;
};
using Args = std::vector<Arg>;

// An owned IDispatch reference: an object of the application's object model.
class Dispatch {
public:
    Dispatch() = default;
    // Takes over the reference it is given.
    explicit Dispatch(IDispatch* owned) : p_(owned) {}
    ~Dispatch() { reset(); }
    Dispatch(const Dispatch& other);
    Dispatch& operator=(const Dispatch& other);
    Dispatch(Dispatch&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    Dispatch& operator=(Dispatch&& other) noexcept;

    explicit operator bool() const { return p_ != nullptr; }
    IDispatch* get() const { return p_; }
    void reset();

    // object.member(args): a method.
    bool call(const wchar_t* member, const Args& args, Variant* result, Error* error) const;
    // object.member or object.member(args): reading a property.
    bool get(const wchar_t* member, const Args& args, Variant* result, Error* error) const;
    bool get(const wchar_t* member, Variant* result, Error* error) const { return get(member, {}, result, error); }
    // object.member = value, or object.member(args) = value.
    bool put(const wchar_t* member, const Variant& value, Error* error, const Args& args = {}) const;

    // The same calls for members that give another object.
    Dispatch call_object(const wchar_t* member, const Args& args, Error* error) const;
    Dispatch get_object(const wchar_t* member, const Args& args, Error* error) const;
    Dispatch get_object(const wchar_t* member, Error* error) const { return get_object(member, {}, error); }

    // Shorthands for properties of a plain kind.
    bool get_text(const wchar_t* member, std::wstring* out, Error* error) const;
    bool get_long(const wchar_t* member, long* out, Error* error) const;

private:
    bool invoke(const wchar_t* member, WORD flags, const Args& args, const Variant* put_value, Variant* result,
                Error* error) const;

    IDispatch* p_ = nullptr;
};

// A new instance of the application registered under `prog_id`, in a process of its own
// where the application allows several ("Excel.Application"), or the running one where
// it is a single-instance application ("Outlook.Application").
Dispatch create_instance(const wchar_t* prog_id, Error* error);

// Makes `call` again while the application refuses it as busy (CALL_REJECTED or
// RETRY_LATER), up to
// `attempts` calls in all with `delay_ms` between them; any other failure ends at once.
bool retry_when_rejected(const std::function<bool(Error*)>& call, Error* error, int attempts, int delay_ms);

} // namespace com
