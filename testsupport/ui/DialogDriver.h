#pragma once
// Fills in a modal dialog before it is answered: while installed, a request of the given kind
// finds the dialog (an unshown window of that class), lets the test set its controls or press
// its buttons, and answers with what the test returns. Requests of other kinds go on to the
// hook that was installed before (the fixture's scripted answers).
#include "platform/DialogHook.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <functional>

namespace zandreltest {

template <typename Dialog>
class DialogDriver {
public:
    DialogDriver(const QString& kind, std::function<int(Dialog&)> fill) : m_kind(kind), m_fill(std::move(fill))
    {
        m_previous = plat::setDialogAnswerHook([this](const plat::DialogRequest& request) -> std::optional<int> {
            if (request.kind == m_kind) {
                for (QWidget* window : QApplication::topLevelWidgets()) {
                    if (auto* dialog = dynamic_cast<Dialog*>(window)) {
                        ++m_runs;
                        return m_fill(*dialog);
                    }
                }
            }
            return m_previous ? m_previous(request) : std::nullopt;
        });
    }
    ~DialogDriver() { plat::setDialogAnswerHook(std::move(m_previous)); }
    DialogDriver(const DialogDriver&) = delete;
    DialogDriver& operator=(const DialogDriver&) = delete;

    /// How many times the dialog was filled in.
    int runs() const { return m_runs; }

private:
    QString m_kind;
    std::function<int(Dialog&)> m_fill;
    plat::DialogAnswerHook m_previous;
    int m_runs = 0;
};

} // namespace zandreltest
