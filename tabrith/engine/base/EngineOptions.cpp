/*
 * Keeps the one option set that nested scopes replace and restore.
 */
#include "tabrith/engine/base/EngineOptions.h"



EngineOptions& CurrentEngineOptions()
{
    static EngineOptions values;
    return values;
}

ScopedEngineOptions::ScopedEngineOptions(const EngineOptions& values)
    : m_saved(CurrentEngineOptions())
{
    // m_saved already holds the previous values here.
    CurrentEngineOptions() = values;
}

ScopedEngineOptions::~ScopedEngineOptions()
{
    CurrentEngineOptions() = m_saved;
}


