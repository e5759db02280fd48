#pragma once
// A run of bytes on the heap without Qt, for whole-file reads of the Qt-free layers: it grows
// like a string (with room kept at the end for what the caller appends), and copies share the
// bytes they hold, so that two sides of a compare can read one file's buffer. A buffer may also
// borrow bytes that something else owns (fromRawData); it never frees those.
//
// Copies share without copy-on-write: whoever writes through data() must be the only holder
// (the owner of a buffer fills it before handing out copies). Appending beyond the capacity
// moves the bytes to memory of their own and leaves the other holders with the old bytes.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace plat {

class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const char* bytes, std::size_t size) { append(bytes, size); }

    /// A buffer that reads bytes owned elsewhere (they must outlive it and its copies).
    static ByteBuffer fromRawData(const char* bytes, std::size_t size)
    {
        ByteBuffer b;
        b.m_data = const_cast<char*>(bytes);
        b.m_size = b.m_capacity = size;
        return b;
    }

    const char* constData() const { return m_data ? m_data : ""; }
    const char* data() const { return constData(); }
    char* data() { return m_data; }
    std::size_t size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    std::size_t capacity() const { return m_capacity; }
    char at(std::size_t i) const { return m_data[i]; }

    /// Empties the buffer and lets go of its bytes.
    void clear() { *this = ByteBuffer(); }
    /// Room for n bytes in all without moving them again. Throws std::bad_alloc.
    void reserve(std::size_t n)
    {
        if (n > m_capacity || !m_owner)
            grow(n > m_size ? n : m_size);
    }
    /// Sets the size; bytes added are left as they are (not zeroed), the capacity stays.
    void resize(std::size_t n)
    {
        if (n > m_capacity || (!m_owner && n > m_size))
            grow(n);
        m_size = n;
    }
    void append(const char* bytes, std::size_t n)
    {
        makeRoom(n);
        if (n > 0)
            std::memcpy(m_data + m_size, bytes, n);
        m_size += n;
    }
    void append(char c) { append(std::size_t(1), c); }
    void append(std::size_t count, char c)
    {
        makeRoom(count);
        std::memset(m_data + m_size, c, count);
        m_size += count;
    }

private:
    void makeRoom(std::size_t n)
    {
        if (m_size + n > m_capacity || !m_owner)
            grow(m_size + n > 2 * m_size ? m_size + n : 2 * m_size);
    }
    /// Moves the bytes into memory of their own with room for n bytes.
    void grow(std::size_t n)
    {
        if (n == 0)
            n = 1;
        std::shared_ptr<char> owner(static_cast<char*>(std::malloc(n)), [](char* p) { std::free(p); });
        if (!owner)
            throw std::bad_alloc();
        if (m_size > 0)
            std::memcpy(owner.get(), m_data, m_size);
        m_owner = std::move(owner);
        m_data = m_owner.get();
        m_capacity = n;
    }

    std::shared_ptr<char> m_owner;   ///< null for bytes borrowed (or none)
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace plat
