#pragma once
// An environment variable set for the life of a test.
#include <QtCore/QByteArray>

#include <cstdlib>

namespace testsupport {

/// Sets an environment variable for the life of a test and puts the old value (or its absence)
/// back after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_hadValue = old != nullptr;
        if (old)
            m_oldValue = old;
        ::setenv(name, value.constData(), 1);
    }
    ~ScopedEnv()
    {
        if (m_hadValue)
            ::setenv(m_name.constData(), m_oldValue.constData(), 1);
        else
            ::unsetenv(m_name.constData());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    QByteArray m_oldValue;
    bool m_hadValue = false;
};

} // namespace testsupport
