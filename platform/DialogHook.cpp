#include "DialogHook.h"

#include "ProcessHook.h"

namespace plat {
namespace {

ProcessHook<DialogAnswerHook>& answerHook()
{
    static ProcessHook<DialogAnswerHook> hook;
    return hook;
}

} // namespace

DialogAnswerHook setDialogAnswerHook(DialogAnswerHook hook)
{
    return answerHook().set(std::move(hook));
}

bool hasDialogAnswerHook()
{
    return static_cast<bool>(answerHook().get());
}

std::optional<int> askDialogAnswerHook(const DialogRequest& request)
{
    const DialogAnswerHook hook = answerHook().get();
    if (!hook)
        return std::nullopt;
    return hook(request);
}

} // namespace plat
