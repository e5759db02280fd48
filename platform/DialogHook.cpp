#include "DialogHook.h"

#include <mutex>

namespace plat {
namespace {
std::mutex g_hookMutex;
DialogAnswerHook g_hook;
}

DialogAnswerHook setDialogAnswerHook(DialogAnswerHook hook)
{
    std::lock_guard lock(g_hookMutex);
    DialogAnswerHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

bool hasDialogAnswerHook()
{
    std::lock_guard lock(g_hookMutex);
    return static_cast<bool>(g_hook);
}

std::optional<int> askDialogAnswerHook(const DialogRequest& request)
{
    DialogAnswerHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_hook;
    }
    if (!hook)
        return std::nullopt;
    return hook(request);
}

} // namespace plat
