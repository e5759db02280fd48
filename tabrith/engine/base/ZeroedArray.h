#pragma once
// A fixed-size array of zeroed values that takes memory only where it is written: a large one
// comes from the system as zero pages, so an entry never touched costs nothing. The engine's
// tables indexed by class or hash are sized for the worst case and mostly stay untouched when
// the files are nearly alike.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

template <typename T>
class ZeroedArray {
    static_assert(std::is_trivial_v<T>, "the entries start as zero bytes");

public:
    ZeroedArray() = default;
    /// Throws std::bad_alloc when the memory cannot be had.
    explicit ZeroedArray(std::size_t count)
        : m_data(static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T))))
    {
        if (!m_data)
            throw std::bad_alloc();
    }

    T& operator[](std::size_t i) { return m_data.get()[i]; }
    const T& operator[](std::size_t i) const { return m_data.get()[i]; }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T, Free> m_data;
};
