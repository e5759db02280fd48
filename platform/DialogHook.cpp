/*
 * Lets code answer a modal dialog in place of a user, and turns text fields into a one-line form
 * and back. The hook functions share one holder; answerBeforeShowing asks the hook first and looks
 * at the environment only when no answer came. The two field functions use no shared state.
 */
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
    // The call runs on this local object, so the function stays alive even if it installs another
    // hook meanwhile.
    const DialogAnswerHook hook = answerHook().get();
    if (!hook)
        return std::nullopt;
    return hook(request);
}

std::optional<int> answerBeforeShowing(const DialogRequest& request)
{
    if (auto answer = askDialogAnswerHook(request))
        return answer;
    // Only presence counts: a variable set to "0" or to nothing still leads to the abort.
    if (qEnvironmentVariableIsSet("ZANDREL_TESTING")) {
        std::fprintf(stderr, "Unanswered modal dialog under test: %s \"%s\": %s\n", qPrintable(request.kind),
                     qPrintable(request.title), qPrintable(request.text));
        std::abort();
    }
    return std::nullopt;
}

QString escapeRecordField(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString unescapeRecordField(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        // A lone backslash at the end has nothing to escape and is kept.
        if (c != u'\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const QChar next = field.at(++i);
        // Any other escaped character stands for itself, which is also how a doubled backslash
        // becomes one.
        out += next == u't' ? QChar(u'\t') : next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
    }
    return out;
}

} // namespace plat
