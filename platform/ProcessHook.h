#pragma once
// A function that a program or a test puts in place for the whole process: the dialog answer
// hook, the platform log sink, the application's message box. Any thread may install or read
// it. A caller gets a copy and calls it outside the lock, so that the function may itself
// install another one or reach code that reads the hook again. Reading a hook that is not
// installed takes no lock: hot paths (a progress step per listed file) ask every time.
#include <atomic>
#include <mutex>
#include <utility>

namespace plat {

template <typename Function>
class ProcessHook {
public:
    /// Installs function (an empty one removes the hook); returns the one it replaces.
    Function set(Function function)
    {
        std::lock_guard lock(m_mutex);
        std::swap(m_function, function);
        m_installed.store(static_cast<bool>(m_function), std::memory_order_release);
        return function;
    }
    /// Whether a function is installed, without copying it.
    bool isSet() const { return m_installed.load(std::memory_order_acquire); }
    /// A copy of the installed function; empty when there is none.
    Function get() const
    {
        if (!isSet())
            return {};
        std::lock_guard lock(m_mutex);
        return m_function;
    }

private:
    mutable std::mutex m_mutex;
    Function m_function;
    std::atomic<bool> m_installed{false};
};

} // namespace plat
