/*
 * Lets the user edit a refresh period and passes on the accepted value. The constructor builds the
 * window and ties its buttons to OnOK and to a plain cancel, and DoModal runs it through the
 * platform's modal helper, giving it a callback that accepts in the same way. Both routes to
 * acceptance meet in OnOK, which updates m_nInterval, the stored setting and the frame; cancelling
 * changes none of them.
 */
#include "zandrel/view/AutoRefreshIntervalDlg.h"

#include "Common/registry/AppProfile.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/ui/DialogUnits.h"
#include "platform/ui/ModalDialog.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

TimerInterval::TimerInterval(QWidget* frame, unsigned interval, std::function<void(unsigned)> setInterval)
    : QDialog(frame), m_nInterval(static_cast<int>(interval)), m_wndInterval(new QLineEdit(this)),
      m_setInterval(std::move(setInterval))
{
    setWindowTitle(QStringLiteral("Auto-Refresh Interval"));
    m_wndInterval->setObjectName(QStringLiteral("interval"));   // 1022
    m_wndInterval->setText(QString::number(m_nInterval));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Refresh Interval"), this));
    row->addWidget(m_wndInterval);
    row->addWidget(new QLabel(QStringLiteral("seconds"), this));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(new QLabel(QStringLiteral("This is the interval used for Automatic Refresh."), this));
    auto* note = new QLabel(QStringLiteral("If you do mostly comparison without external file operation Or if there are "
                                           "lots of files whose sizes are big, \ndisable Auto-Refresh."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addLayout(buttons);
    setMinimumSize(DialogUnitsToPixels(font(), 264, 82));
}

int TimerInterval::DoModal()
{
    // Cleared on every run, so that an earlier OK on the same object does not count as acceptance
    // now.
    m_bTaken = false;
    return plat::execOkDialog(
        *this, plat::okCancelRequest(QStringLiteral("TimerInterval"), windowTitle(), 138, m_wndInterval->text()),
        m_bTaken, [this] {
            OnOK();
            return m_bTaken;
        });
}

void TimerInterval::OnOK()
{
    bool number = false;
    // Empty text, 12.5 or a number too big for an int leaves the flag false and gives 120. So 300
    // stays 300, while 45 and -5 become 120.
    const int typed = m_wndInterval->text().trimmed().toInt(&number);
    m_nInterval = number ? qMax(typed, 120) : 120;
    WriteProfileInt(QStringLiteral("Misc."), QStringLiteral("TimerIntervalInSecond"), m_nInterval);
    // Calling an empty std::function would throw, so a dialog without a setter only stores the
    // value.
    if (m_setInterval)
        m_setInterval(static_cast<unsigned>(m_nInterval));
    // Raised before done ends the dialog, so that it already holds when DoModal's callback or the
    // modal helper looks at it.
    m_bTaken = true;
    done(IDOK);
}
