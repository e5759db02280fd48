#pragma once
// The owner of a file descriptor lives in the Qt-free base of the platform layer.
#include "platform/base/UniqueFd.h"
