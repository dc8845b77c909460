#pragma once

#include "Canvas/UI/Native/accessibility/HResult.h"
#include "kvbase/util/String.h"

#include <cstdint>
#include <optional>
#include <utility>

// The in-process accessibility interface: the operations, argument kinds and
// result codes that assistive-technology clients know from the object model
// they speak, kept with the same meaning so that a bridge to a real client
// needs no translation of behaviour. Strings are UTF-8 `String`s; a string
// result without a value (a null string) is std::nullopt.
namespace UI::Native {

// The interfaces QueryInterface knows; anything else is Other.
enum class InterfaceId { Unknown, Dispatch, Accessible, Other };

// The object id a client asks a host window for; only the client area has a
// tree behind it.
constexpr std::int32_t OBJID_WINDOW = 0;
constexpr std::int32_t OBJID_CLIENT = -4;

// 0 names the server itself; the direct children are 1 to n.
constexpr std::int32_t CHILDID_SELF = 0;

class IAccessible;

// A child id, or an answer: empty, a number, or an object (which carries a
// reference for the receiver).
struct Variant {
    enum Type : std::uint16_t { VT_EMPTY = 0, VT_I4 = 3, VT_BSTR = 8, VT_DISPATCH = 9 };

    Type type = VT_EMPTY;
    std::int32_t lVal = 0;
    IAccessible* pdispVal = nullptr;

    static Variant i4(std::int32_t value) { return Variant{VT_I4, value, nullptr}; }
    static Variant self() { return i4(CHILDID_SELF); }
};

using BStr = std::optional<String>;

class IUnknown {
public:
    // Gives the object's IAccessible with one reference added for the
    // interfaces it implements.
    virtual HResult QueryInterface(InterfaceId iid, void** result) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    ~IUnknown() = default;
};

class IDispatch : public IUnknown {
public:
    virtual HResult GetTypeInfoCount(std::uint32_t* count) = 0;
    virtual HResult GetTypeInfo(std::uint32_t index, std::uint32_t locale, void** info) = 0;
    virtual HResult GetIDsOfNames() = 0;
    virtual HResult Invoke() = 0;

protected:
    ~IDispatch() = default;
};

class IAccessible : public IDispatch {
public:
    virtual HResult get_accParent(IAccessible** parent) = 0;
    virtual HResult get_accChildCount(std::int32_t* count) = 0;
    virtual HResult get_accChild(Variant childId, IAccessible** child) = 0;
    virtual HResult get_accName(Variant childId, BStr* name) = 0;
    virtual HResult get_accValue(Variant childId, BStr* value) = 0;
    virtual HResult get_accDescription(Variant childId, BStr* description) = 0;
    virtual HResult get_accRole(Variant childId, Variant* role) = 0;
    virtual HResult get_accState(Variant childId, Variant* state) = 0;
    virtual HResult get_accHelp(Variant childId, BStr* help) = 0;
    virtual HResult get_accHelpTopic(BStr* helpFile, Variant childId, std::int32_t* topic) = 0;
    virtual HResult get_accKeyboardShortcut(Variant childId, BStr* shortcut) = 0;
    virtual HResult get_accFocus(Variant* child) = 0;
    virtual HResult get_accSelection(Variant* children) = 0;
    virtual HResult get_accDefaultAction(Variant childId, BStr* action) = 0;
    virtual HResult accSelect(std::int32_t flags, Variant childId) = 0;
    virtual HResult accLocation(std::int32_t* left, std::int32_t* top, std::int32_t* width,
                                std::int32_t* height, Variant childId) = 0;
    virtual HResult accNavigate(std::int32_t direction, Variant start, Variant* end) = 0;
    virtual HResult accHitTest(std::int32_t x, std::int32_t y, Variant* child) = 0;
    virtual HResult accDoDefaultAction(Variant childId) = 0;
    virtual HResult put_accName(Variant childId, const String& name) = 0;
    virtual HResult put_accValue(Variant childId, const String& value) = 0;

protected:
    ~IAccessible() = default;
};

// One counted reference: taken on construction from a pointer (AddRef),
// given back on destruction (Release). adopt() takes over a reference the
// caller already owns.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    explicit ComPtr(T* object)
        : m_object(object) {
        if (m_object)
            m_object->AddRef();
    }
    static ComPtr adopt(T* object) {
        ComPtr p;
        p.m_object = object;
        return p;
    }
    ComPtr(const ComPtr& other)
        : ComPtr(other.m_object) {}
    ComPtr(ComPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (T* object = std::exchange(m_object, nullptr))
            object->Release();
    }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// Releases the object a Variant answer carries, and empties it.
inline void clearVariant(Variant& variant) {
    if (variant.type == Variant::VT_DISPATCH && variant.pdispVal)
        variant.pdispVal->Release();
    variant = Variant{};
}

} // namespace UI::Native
