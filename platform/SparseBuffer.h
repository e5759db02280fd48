#pragma once
// The sparse buffer lives in the Qt-free base of the platform layer.
#include "platform/base/SparseBuffer.h"
