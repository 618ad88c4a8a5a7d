/*
 * Turns calls by member name into IDispatch calls and COM failures into an Error with a code and a
 * text. The property, method and object calls of Dispatch meet in invoke, which looks up the ids,
 * lays out the arguments and reads the outcome; Variant and Dispatch own the values and references
 * that pass through it. Failures are written through report, so an Error is left alone when a call
 * succeeds. An Apartment has to exist on the thread before objects are created there, and must
 * outlive the Dispatch and Variant objects that hold references.
 */
#include "platform/windows/com_dispatch.h"

#include <cstdio>
#include <utility>

namespace com {

namespace {

Error failure(HRESULT hr) { return Error{std::int32_t(hr), hresult_text(hr)}; }

// A null `error` means the caller does not want the reason; the call's result still tells it that
// the call failed.
void report(Error* error, Error e)
{
    if (error)
        *error = std::move(e);
}

// The application's own exception: its code and description when it gave them.
Error exception_error(EXCEPINFO& info)
{
    // An application may put off filling in the texts; this callback completes the structure, so
    // it has to run before any field is read.
    if (info.pfnDeferredFillIn)
        info.pfnDeferredFillIn(&info);
    // The structure carries either an scode or a wCode. A wCode is packed into a failure HRESULT
    // so that callers see one kind of number: 1004 (0x3EC) becomes 0x800403EC. With neither, the
    // general exception code stands in.
    const HRESULT code = info.scode != 0 ? info.scode : info.wCode != 0 ? MAKE_HRESULT(1, FACILITY_ITF, info.wCode)
                                                                         : DISP_E_EXCEPTION;
    Error e;
    e.code = std::int32_t(code);
    if (info.bstrDescription && SysStringLen(info.bstrDescription) > 0)
        e.text.assign(info.bstrDescription, SysStringLen(info.bstrDescription));
    else
        e.text = hresult_text(code);
    // The caller of Invoke owns these three strings. The description is freed only after its text
    // was copied; null strings are allowed here.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    return e;
}

} // namespace

std::wstring hresult_text(HRESULT hr)
{
    wchar_t* buffer = nullptr;
    // The system allocates the buffer, hence the LocalFree below. Inserts are ignored because no
    // arguments are passed for placeholders such as %1 in a message.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, DWORD(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
    if (buffer)
        LocalFree(buffer);
    // System messages usually end in a full stop and a line break, which would separate the text
    // from the code appended to it.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(hr));
    return text.empty() ? code : text + L" (" + code + L")";
}

Apartment::Apartment()
{
    // S_FALSE: this thread was in a single-threaded apartment already, which still needs
    // the matching uninitialise. RPC_E_CHANGED_MODE: it is in another kind of apartment,
    // where the objects work as well; nothing to undo then.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    joined_ = SUCCEEDED(hr);
}

Apartment::~Apartment()
{
    // Only a successful CoInitializeEx, S_FALSE included, is balanced, and this has to happen on
    // the thread that made the object.
    if (joined_)
        CoUninitialize();
}

Variant::Variant(const Variant& other)
{
    // VariantCopy clears its target first, so the target must already be a valid empty variant.
    VariantInit(&v_);
    VariantCopy(&v_, const_cast<VARIANT*>(&other.v_));
}

Variant& Variant::operator=(const Variant& other)
{
    if (this != &other) {
        VariantClear(&v_);
        VariantCopy(&v_, const_cast<VARIANT*>(&other.v_));
    }
    return *this;
}

Variant::Variant(Variant&& other) noexcept
{
    v_ = other.v_;
    // The bits were copied, so both variants name the same string or object; emptying the source
    // leaves one owner to free it.
    VariantInit(&other.v_);
}

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        VariantClear(&v_);
        v_ = other.v_;
        VariantInit(&other.v_);
    }
    return *this;
}

Variant Variant::boolean(bool value)
{
    Variant v;
    v.v_.vt = VT_BOOL;
    v.v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::integer(long value)
{
    Variant v;
    v.v_.vt = VT_I4;
    v.v_.lVal = value;
    return v;
}

Variant Variant::text(const std::wstring& value)
{
    Variant v;
    v.v_.vt = VT_BSTR;
    // Copies by length, so embedded null characters survive. The string must come from the
    // SysAlloc family because VariantClear frees it.
    v.v_.bstrVal = SysAllocStringLen(value.data(), UINT(value.size()));
    return v;
}

Variant Variant::object(IDispatch* value)
{
    Variant v;
    v.v_.vt = VT_DISPATCH;
    v.v_.pdispVal = value;
    if (value)
        value->AddRef();
    return v;
}

bool Variant::to_text(std::wstring* out) const
{
    if (v_.vt == VT_BSTR) {
        out->assign(v_.bstrVal ? v_.bstrVal : L"", v_.bstrVal ? SysStringLen(v_.bstrVal) : 0);
        return true;
    }
    // Numbers, dates and the like are converted into a temporary. That one holds a BSTR, so the
    // call below takes the first branch and goes no deeper.
    Variant converted;
    if (FAILED(VariantChangeType(&converted.v_, const_cast<VARIANT*>(&v_), 0, VT_BSTR)))
        return false;
    return converted.to_text(out);
}

Dispatch::Dispatch(const Dispatch& other) : p_(other.p_)
{
    if (p_)
        p_->AddRef();
}

Dispatch& Dispatch::operator=(const Dispatch& other)
{
    if (this != &other) {
        // The new reference is taken before the old one is dropped: if both sides hold the same
        // object, releasing first could destroy it.
        if (other.p_)
            other.p_->AddRef();
        reset();
        p_ = other.p_;
    }
    return *this;
}

Dispatch& Dispatch::operator=(Dispatch&& other) noexcept
{
    if (this != &other) {
        reset();
        p_ = other.p_;
        other.p_ = nullptr;
    }
    return *this;
}

void Dispatch::reset()
{
    if (p_)
        p_->Release();
    // Cleared so that a later reset or the destructor does not release again.
    p_ = nullptr;
}

bool Dispatch::invoke(const wchar_t* member, WORD flags, const Args& args, const Variant* put_value, Variant* result,
                      Error* error) const
{
    if (!p_) {
        report(error, failure(E_POINTER));
        return false;
    }
    // The member's id, and the ids of the arguments passed by name.
    std::vector<std::wstring> names{member};
    std::vector<const Arg*> positional;
    std::vector<const Arg*> named;
    for (const Arg& a : args) {
        if (a.name.empty()) {
            positional.push_back(&a);
        } else {
            named.push_back(&a);
            names.push_back(a.name);
        }
    }
    // Pointers are taken once `names` is complete, since a growing vector moves its strings. The
    // member comes first, so ids[0] is the member and ids[i + 1] belongs to named[i].
    std::vector<LPOLESTR> name_pointers;
    for (std::wstring& n : names)
        name_pointers.push_back(n.data());
    std::vector<DISPID> ids(names.size());
    HRESULT hr = p_->GetIDsOfNames(IID_NULL, name_pointers.data(), UINT(names.size()), LOCALE_USER_DEFAULT, ids.data());
    if (FAILED(hr)) {
        report(error, failure(hr));
        return false;
    }

    // Invoke wants the named arguments first, then the positional ones last to first; the
    // value of a property being set is the first named one.
    std::vector<VARIANTARG> values;
    std::vector<DISPID> named_ids;
    if (put_value) {
        values.push_back(put_value->raw());
        named_ids.push_back(DISPID_PROPERTYPUT);
    }
    // For Open(path, UpdateLinks:=0) the values become {0, path} and named_ids {ids[1]}, giving
    // cArgs 2 and cNamedArgs 1. The values are plain bit copies that own nothing; `args` and
    // `put_value` keep the contents alive during the call.
    for (std::size_t i = 0; i < named.size(); ++i) {
        values.push_back(named[i]->value.raw());
        named_ids.push_back(ids[i + 1]);
    }
    for (auto it = positional.rbegin(); it != positional.rend(); ++it)
        values.push_back((*it)->value.raw());

    DISPPARAMS params{};
    params.rgvarg = values.empty() ? nullptr : values.data();
    params.cArgs = UINT(values.size());
    params.rgdispidNamedArgs = named_ids.empty() ? nullptr : named_ids.data();
    params.cNamedArgs = UINT(named_ids.size());

    Variant ignored;
    Variant& out = result ? *result : ignored;
    // Invoke overwrites the result without freeing what it held, so a reused variant is emptied
    // first.
    VariantClear(&out.raw());
    EXCEPINFO info{};
    UINT bad_argument = 0;
    hr = p_->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &out.raw(), &info, &bad_argument);
    if (hr == DISP_E_EXCEPTION) {
        report(error, exception_error(info));
        return false;
    }
    if (FAILED(hr)) {
        report(error, failure(hr));
        return false;
    }
    return true;
}

bool Dispatch::call(const wchar_t* member, const Args& args, Variant* result, Error* error) const
{
    return invoke(member, DISPATCH_METHOD, args, nullptr, result, error);
}

bool Dispatch::get(const wchar_t* member, const Args& args, Variant* result, Error* error) const
{
    return invoke(member, DISPATCH_PROPERTYGET, args, nullptr, result, error);
}

bool Dispatch::put(const wchar_t* member, const Variant& value, Error* error, const Args& args) const
{
    return invoke(member, DISPATCH_PROPERTYPUT, args, &value, nullptr, error);
}

namespace {
// The object a call gave, or an empty Dispatch with the reason.
Dispatch object_of(bool done, Variant& result, Error* error)
{
    if (!done)
        return {};
    // A member that gives no object, or a null one, counts as a failure here although the call
    // itself succeeded.
    if (result.type() != VT_DISPATCH || !result.raw().pdispVal) {
        report(error, failure(DISP_E_TYPEMISMATCH));
        return {};
    }
    IDispatch* p = result.raw().pdispVal;
    // `result` releases its own reference when the caller returns, so the Dispatch needs one of
    // its own.
    p->AddRef();
    return Dispatch(p);
}
} // namespace

Dispatch Dispatch::call_object(const wchar_t* member, const Args& args, Error* error) const
{
    Variant result;
    const bool done = call(member, args, &result, error);
    return object_of(done, result, error);
}

Dispatch Dispatch::get_object(const wchar_t* member, const Args& args, Error* error) const
{
    Variant result;
    const bool done = get(member, args, &result, error);
    return object_of(done, result, error);
}

bool Dispatch::get_text(const wchar_t* member, std::wstring* out, Error* error) const
{
    Variant result;
    if (!get(member, &result, error))
        return false;
    if (result.to_text(out))
        return true;
    report(error, failure(DISP_E_TYPEMISMATCH));
    return false;
}

bool Dispatch::get_long(const wchar_t* member, long* out, Error* error) const
{
    Variant result;
    if (!get(member, &result, error))
        return false;
    // Automation often gives whole numbers as doubles; 3.0 arrives as 3. `out` is written only
    // after the conversion worked.
    Variant converted;
    const HRESULT hr = VariantChangeType(&converted.raw(), &result.raw(), 0, VT_I4);
    if (FAILED(hr)) {
        report(error, failure(hr));
        return false;
    }
    *out = converted.raw().lVal;
    return true;
}

Dispatch create_instance(const wchar_t* prog_id, Error* error)
{
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(prog_id, &clsid);
    if (FAILED(hr)) {
        report(error, failure(hr));
        return {};
    }
    IDispatch* p = nullptr;
    // Asks for a server in a separate process. The reference returned passes to the Dispatch
    // without another AddRef.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&p));
    if (FAILED(hr) || !p) {
        report(error, failure(FAILED(hr) ? hr : E_NOINTERFACE));
        return {};
    }
    return Dispatch(p);
}

bool retry_when_rejected(const std::function<bool(Error*)>& call, Error* error, int attempts, int delay_ms)
{
    Error last;
    for (int attempt = 1;; ++attempt) {
        // Starts each attempt clean, so an earlier busy code cannot cause another retry.
        last = {};
        if (call(&last))
            return true;
        const bool busy = last.code == CALL_REJECTED || last.code == RETRY_LATER;
        // With `attempts` 3 there are up to three calls and two waits, none after the last. The
        // call is made once even when `attempts` is 0. Sleep blocks the calling thread.
        if (!busy || attempt >= attempts)
            break;
        Sleep(DWORD(delay_ms));
    }
    report(error, std::move(last));
    return false;
}

} // namespace com
