// A string in the layout of the Windows x64 release std::basic_string: a 16-byte union of the
// short buffer and the heap pointer, then the size, then the capacity (both counting units, the
// terminating NUL not included); the text lies in the short buffer while the capacity is at
// most 16 / sizeof(C) - 1. On Windows the interface's records hold their texts in this layout,
// so a GCC client and the component fill and read the same bytes as a client of the
// platform's compiler does with std::wstring and std::string.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace VKM {

template <typename C>
class PlatformString {
public:
    using value_type = C;
    using size_type = std::size_t;
    static constexpr size_type npos = static_cast<size_type>(-1);
    // The largest capacity of the short buffer: its last unit holds the terminating NUL.
    static constexpr size_type kShortCapacity = 16 / sizeof(C) - 1;

    PlatformString() noexcept { m_u.buf[0] = C(); }
    PlatformString(const C* p) : PlatformString() {
        if (p) Assign(p, std::char_traits<C>::length(p));
    }
    PlatformString(const C* p, size_type n) : PlatformString() { Assign(p, n); }
    PlatformString(std::basic_string_view<C> s) : PlatformString() { Assign(s.data(), s.size()); }
    template <typename Traits, typename Alloc>
    PlatformString(const std::basic_string<C, Traits, Alloc>& s) : PlatformString() {
        Assign(s.data(), s.size());
    }
    PlatformString(const PlatformString& other) : PlatformString() {
        const std::basic_string_view<C> v = other.view();
        Assign(v.data(), v.size());
    }
    PlatformString(PlatformString&& other) noexcept : PlatformString() { Swap(other); }
    ~PlatformString() { Release(); }

    PlatformString& operator=(const PlatformString& other) {
        if (this != &other) {
            const std::basic_string_view<C> v = other.view();
            Assign(v.data(), v.size());
        }
        return *this;
    }
    PlatformString& operator=(PlatformString&& other) noexcept {
        Swap(other);
        return *this;
    }

    // The text as the layout says. A string whose size exceeds its capacity, or whose capacity
    // says heap with a null pointer, is not followed: it reads as empty. Only the fields are
    // read; the string is never written through this.
    std::basic_string_view<C> view() const noexcept {
        if (m_nSize > m_nCapacity) return {kEmpty, 0};
        if (m_nCapacity <= kShortCapacity) return {m_u.buf, m_nSize};
        if (m_u.ptr == nullptr) return {kEmpty, 0};
        return {m_u.ptr, m_nSize};
    }
    operator std::basic_string_view<C>() const noexcept { return view(); }
    std::basic_string<C> str() const { return std::basic_string<C>(view()); }

    const C* data() const noexcept { return view().data(); }
    // NUL-terminated for every string this class made; a client's string is read by size.
    const C* c_str() const noexcept { return data(); }
    size_type size() const noexcept { return view().size(); }
    size_type length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    size_type capacity() const noexcept { return m_nCapacity; }
    size_type find(C c, size_type pos = 0) const noexcept { return view().find(c, pos); }

    friend bool operator==(const PlatformString& a, const PlatformString& b) noexcept {
        return a.view() == b.view();
    }
    friend bool operator==(const PlatformString& a, const C* b) noexcept {
        return b != nullptr && a.view() == std::basic_string_view<C>(b);
    }

private:
    static constexpr C kEmpty[1] = {};

    void Assign(const C* p, size_type n) {
        if (p == nullptr) n = 0;
        if (n <= kShortCapacity) {
            C buf[kShortCapacity + 1] = {};
            for (size_type i = 0; i < n; ++i) buf[i] = p[i];  // p may lie in this string's own text
            Release();
            std::memcpy(m_u.buf, buf, sizeof buf);
            m_nSize = n;
            return;
        }
        if (n >= static_cast<size_type>(-1) / sizeof(C)) throw std::bad_alloc();
        C* q = static_cast<C*>(::operator new((n + 1) * sizeof(C)));
        for (size_type i = 0; i < n; ++i) q[i] = p[i];
        q[n] = C();
        Release();
        m_u.ptr = q;
        m_nSize = n;
        m_nCapacity = n;
    }

    void Release() noexcept {
        if (m_nCapacity > kShortCapacity && m_u.ptr != nullptr) ::operator delete(m_u.ptr);
        m_u.buf[0] = C();
        m_nSize = 0;
        m_nCapacity = kShortCapacity;
    }

    void Swap(PlatformString& other) noexcept {
        std::swap(m_u, other.m_u);
        std::swap(m_nSize, other.m_nSize);
        std::swap(m_nCapacity, other.m_nCapacity);
    }

    union {
        C buf[kShortCapacity + 1];
        C* ptr;
    } m_u;
    size_type m_nSize = 0;
    size_type m_nCapacity = kShortCapacity;
};

static_assert(sizeof(void*) != 8 ||
                  (sizeof(PlatformString<char>) == 32 && sizeof(PlatformString<char16_t>) == 32 &&
                   sizeof(PlatformString<wchar_t>) == 32),
              "PlatformString layout");

}  // namespace VKM
