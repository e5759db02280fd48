#include "DialogHook.h"

#include "ProcessHook.h"

#include <cstdio>
#include <cstdlib>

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
    return answerHook().isSet();
}

std::optional<int> askDialogAnswerHook(const DialogRequest& request)
{
    const DialogAnswerHook hook = answerHook().get();
    if (!hook)
        return std::nullopt;
    return hook(request);
}

std::optional<int> answerBeforeShowing(const DialogRequest& request)
{
    if (auto answer = askDialogAnswerHook(request))
        return answer;
    if (qEnvironmentVariableIsSet("ZANDREL_TESTING")) {
        std::fprintf(stderr, "Unanswered modal dialog under test: %s \"%s\": %s\n", qPrintable(request.kind),
                     qPrintable(request.title), qPrintable(request.text));
        std::abort();
    }
    return std::nullopt;
}

} // namespace plat
