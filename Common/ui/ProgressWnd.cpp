#include "Common/registry/AppProfile.h"
#include "Common/ui/ProgressWnd.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/RegistryHelpers.h"
#include "Common/text/StringTable.h"
#include "platform/DialogHook.h"
#include "platform/PathEncoding.h"
#include "platform/ProcessHook.h"
#include "platform/Registry.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtGui/QFontMetrics>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <limits>
#include <time.h>

namespace {

plat::ProcessHook<std::function<qint64()>>& throttleClock()
{
    static plat::ProcessHook<std::function<qint64()>> clock;
    return clock;
}

// Read on every step of a long run (a step per listed file): the coarse clock costs a few
// nanoseconds and its resolution (a scheduler tick) is far below the repaint interval.
qint64 throttleNow()
{
    if (throttleClock().isSet()) {
        if (const std::function<qint64()> clock = throttleClock().get())
            return clock();
    }
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

constexpr int kEdge = 2; // the frame edge the layout leaves around the button and the bar
constexpr qint64 kScaledRange = qint64(1) << 32;
QPointer<QWidget> g_mainFrame;

QString settingsPath()
{
    return ProfileSectionPath(QStringLiteral("Settings"));
}

int readSettingsInt(const QString& name, int defaultValue)
{
    plat::RegValue value;
    if (plat::Registry::queryValue(plat::RegRoot::CurrentUser, settingsPath(), name, value) != plat::RegOk
        || value.type != plat::RegType::DWord)
        return defaultValue;
    return static_cast<int>(static_cast<quint32>(value.number));
}

void writeSettingsInt(const QString& name, int number)
{
    plat::Registry::setValue(plat::RegRoot::CurrentUser, settingsPath(), name,
                             plat::RegValue::fromDWord(static_cast<quint32>(number)));
}

// position * 100 / upper without overflowing for positions near the 64-bit limit.
qint64 percentOf(qint64 pos, qint64 upper)
{
    if (upper == 0)
        return 0;
    return static_cast<qint64>(static_cast<__int128>(pos) * 100 / upper);
}

// The base text ends its own line, so that the step text starts on the next one.
QString withLineEnd(const QString& text)
{
    return text.endsWith(u'\n') ? text : text + u'\n';
}

} // namespace

QWidget* GetMainFrame()
{
    if (!qApp || QThread::currentThread() != qApp->thread())
        return nullptr;
    if (g_mainFrame)
        return g_mainFrame;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMainWindow*>(widget))
            return widget;
    }
    return nullptr;
}

void SetMainFrame(QWidget* mainFrame)
{
    g_mainFrame = mainFrame;
}

std::function<qint64()> CProgressWnd::SetThrottleClock(std::function<qint64()> clock)
{
    return throttleClock().set(std::move(clock));
}

CProgressWnd::CProgressWnd(QWidget* parent, const QString& title, bool bSmooth, bool bEnableCancel)
{
    CommonConstruct();
    m_bEnableCancel = bEnableCancel;
    Create(parent, title, bSmooth);
}

CProgressWnd::~CProgressWnd()
{
    DestroyWindow();
}

void CProgressWnd::CommonConstruct()
{
    m_strUnit.clear();
    m_strScaledUnit.clear();
    m_bCountLine = false;
    m_bCancelled = false;
    m_bModal = false;
    m_bPersistantPosition = true;
    m_nPos = 0;
    m_nStep = 1;
    m_nScale = 1;
    m_nBarDivisor = 1;
    m_nUpper = 100;
    m_nLower = 0;
    m_nNumTextLines = 4;
    m_strCancelLabel = u' ' + LoadResString(7026, QStringLiteral("Cancel")) + u' ';
    m_strBaseText.clear();
}

bool CProgressWnd::Create(QWidget* parent, const QString& title, bool bSmooth)
{
    if (m_wnd)
        return true;
    if (!qApp)
        return false;
    m_parent = parent;
    m_strTitle = title;
    m_bSmooth = bSmooth;

    QWidget* owner = parent ? parent->window() : GetMainFrame();
    // The window has no parent widget: disabling or hiding the program's windows must not
    // reach it. It stays above its owner through the transient parent.
    auto* wnd = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                         | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    wnd->setObjectName(QStringLiteral("CProgressWnd"));
    wnd->setWindowTitle(plat::displayPath(title));
    wnd->setAttribute(Qt::WA_ShowWithoutActivating);
    wnd->setCursor(Qt::BusyCursor);
    wnd->setAutoFillBackground(true);
    QPalette palette = wnd->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    wnd->setPalette(palette);
    wnd->setFont(QApplication::font("QMessageBox"));
    wnd->installEventFilter(this);
    if (owner) {
        wnd->winId();
        if (wnd->windowHandle() && owner->windowHandle())
            wnd->windowHandle()->setTransientParent(owner->windowHandle());
    }

    m_pText = new QLabel(wnd);
    m_pText->setObjectName(QStringLiteral("progressText"));
    m_pText->setTextFormat(Qt::PlainText);
    m_pText->setWordWrap(false);
    m_pText->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_pBar = new QProgressBar(wnd);
    m_pBar->setObjectName(QStringLiteral("progressBar"));
    m_pBar->setTextVisible(false);

    m_pCancelButton = new QPushButton(m_strCancelLabel, wnd);
    m_pCancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_pCancelButton->installEventFilter(this);
    connect(m_pCancelButton, &QPushButton::clicked, this, &CProgressWnd::OnCancel);

    m_wnd = wnd;
    SetRange(m_nLower, m_nUpper, m_nStep);
    m_pBar->setValue(ToBar(m_nPos));
    ResizeToText(m_nNumTextLines, 390);
    if (m_bPersistantPosition) {
        RestorePosition();
    } else {
        const QRect around = owner ? owner->frameGeometry() : wnd->screen()->availableGeometry();
        wnd->move(around.center() - QPoint(wnd->width() / 2, wnd->height() / 2));
    }
    SetDisplay(m_strBaseText);
    PaintNow();
    return true;
}

bool CProgressWnd::DestroyWindow()
{
    if (!m_wnd)
        return false;
    if (m_bPersistantPosition)
        SavePosition();
    m_bModal = false;
    QWidget* wnd = m_wnd;
    m_wnd = nullptr;
    m_pText = nullptr;
    m_pBar = nullptr;
    m_pCancelButton = nullptr;
    wnd->removeEventFilter(this);
    wnd->hide();
    delete wnd;
    return true;
}

void CProgressWnd::EnableCancel(bool bEnable)
{
    m_bEnableCancel = bEnable;
}

void CProgressWnd::SetCountUnits(const QString& unit, const QString& scaledUnit)
{
    m_strUnit = unit;
    m_strScaledUnit = scaledUnit;
}

void CProgressWnd::Begin(qint64 upper, const QString& text, unsigned step, bool bCountLine)
{
    if (!m_wnd)
        return;
    m_bCountLine = bCountLine;
    if (upper == 0)
        upper = 1;
    if (upper == -1) {
        SetRange(0, 100, 1);
    } else {
        if (upper >= kScaledRange)
            m_nScale = 512;
        SetRange(0, upper, step);
    }
    if (!text.isEmpty()) {
        m_strBaseText = withLineEnd(text);
        SetDisplay(m_strBaseText);
        PaintNow();
    }
    m_bPaintNextStep = true;
    GoModal(QStringLiteral("Progress"), false);
}

QString CProgressWnd::CountLine(qint64 pos, qint64 upper) const
{
    if (!m_bCountLine)
        return {};
    // Scaled runs count in units of 1024 (twice the bar's scale of 512).
    const bool scaled = m_nScale != 1;
    const qint64 unit = scaled ? 2 * static_cast<qint64>(m_nScale) : 1;
    // The count format is written for two passes, the second taking the line as a format of its
    // own, so that "%%%%" ends as one "%"; the unit text is escaped for that second pass.
    QString unitText = scaled ? m_strScaledUnit : m_strUnit;
    unitText.replace(QStringLiteral("%"), QStringLiteral("%%"));
    const QString line = FormatText("%I64d / %I64d %s (%I64d %%%%) processed...", pos / unit, upper / unit,
                                    unitText, percentOf(pos, upper));
    return FormatText(line);
}

bool CProgressWnd::StepIt(const QString& text, qint64 delta)
{
    return StepTo(m_nPos + (delta == 0 ? static_cast<qint64>(m_nStep) : delta), text);
}

bool CProgressWnd::StepTo(qint64 pos, const QString& text)
{
    if (!m_wnd)
        return false;
    const bool wasFull = m_nPos >= m_nUpper;
    // The step text is shown as it is: it is never used as a format, so "%" needs no doubling.
    m_strStepText = text;
    m_bStepFormatted = false;
    return advanceStep(pos, wasFull);
}

bool CProgressWnd::StepItFormatted(const QString& format, const QString& argument)
{
    if (!m_wnd)
        return false;
    const bool wasFull = m_nPos >= m_nUpper;
    m_strStepFormat = format;
    m_strStepText = argument;
    m_bStepFormatted = true;
    return advanceStep(m_nPos + static_cast<qint64>(m_nStep), wasFull);
}

bool CProgressWnd::StepItBorrowed(const QString& format, const QString& borrowed)
{
    if (!m_wnd)
        return false;
    const bool wasFull = m_nPos >= m_nUpper;
    const qint64 pos = m_nPos + static_cast<qint64>(m_nStep);
    // The argument is copied only for a step whose text is painted or handed to the hook: most
    // steps of a load (a step per listed name) are neither, and keep the name copied last.
    const bool due = PaintDue();
    if (due || (!wasFull && ClampPos(pos) >= m_nUpper) || AnswerHookPolled()) {
        m_strStepFormat = format;
        m_strStepText = QString(borrowed.constData(), borrowed.size());
        m_bStepFormatted = true;
    }
    return advanceStep(pos, wasFull, due);
}

bool CProgressWnd::advanceStep(qint64 pos, bool wasFull, std::optional<bool> due)
{
    MovePos(pos);
    Show();
    if (!m_wnd)
        return false;
    // The step is put together with the count line only when it is shown or asked for: most
    // steps of a long run are never painted.
    m_nStepPos = m_nPos;
    m_nStepUpper = m_nUpper;
    m_bStepPending = true;
    m_bDisplayDirty = true;

    // Only the step that fills the bar is shown at once; steps on a bar that is already full
    // (a count that fell short) are throttled like any other.
    PumpIfDue((!wasFull && m_nPos >= m_nUpper) || due.value_or(false), due.has_value());
    return m_bCancelled;
}

bool CProgressWnd::ReportFileBytes(const QString& /*name*/, qint64 /*done*/, qint64 /*total*/)
{
    if (m_wnd)
        PumpIfDue(false, false);
    return m_bCancelled;
}

bool CProgressWnd::PaintDue() const
{
    return m_bPaintNextStep || m_nLastPaintMs < 0 || throttleNow() - m_nLastPaintMs >= kRepaintIntervalMs;
}

void CProgressWnd::PumpIfDue(bool force, bool decided)
{
    if (force || (!decided && PaintDue())) {
        m_bPaintNextStep = false;
        PaintNow();
        PumpMessages(false);
    } else {
        PollAnswerHook();
    }
}

void CProgressWnd::ShowFormattedText(const QString& formatted)
{
    SetDisplay(m_strBaseText + formatted.left(kMaxFormattedText));
}

void CProgressWnd::SetDisplay(const QString& text)
{
    m_strDisplay = text;
    m_bStepPending = false;
    m_bDisplayDirty = true;
}

const QString& CProgressWnd::DisplayText() const
{
    if (m_bStepPending) {
        m_bStepPending = false;
        m_strDisplay = m_strBaseText
                       + ((m_bStepFormatted ? FormatText(m_strStepFormat, m_strStepText) : m_strStepText) + u'\n'
                          + CountLine(m_nStepPos, m_nStepUpper))
                             .left(kMaxFormattedText);
    }
    return m_strDisplay;
}

bool CProgressWnd::SetText(const QString& text)
{
    if (text.isEmpty() || !m_wnd)
        return false;
    m_strBaseText = withLineEnd(text);
    SetDisplay(m_strBaseText);
    PaintNow();
    return true;
}

void CProgressWnd::PaintNow()
{
    m_nLastPaintMs = throttleNow();
    if (!m_wnd)
        return;
    if (m_bDisplayDirty) {
        m_pText->setText(plat::displayPath(DisplayText()));
        m_bDisplayDirty = false;
    }
    UpdateBar();
}

int CProgressWnd::ToBar(qint64 value) const
{
    return static_cast<int>(value / m_nBarDivisor);
}

void CProgressWnd::SetRange(qint64 lower, qint64 upper, quint32 step)
{
    m_nLower = lower;
    m_nUpper = upper;
    m_nStep = step;
    // The bar counts in int: beyond the scale, halve until both bounds fit.
    m_nBarDivisor = m_nScale;
    while (upper / m_nBarDivisor > std::numeric_limits<int>::max()
           || lower / m_nBarDivisor < std::numeric_limits<int>::min())
        m_nBarDivisor *= 2;
    if (m_pBar)
        m_pBar->setRange(ToBar(lower), ToBar(upper));
}

qint64 CProgressWnd::ClampPos(qint64 pos) const
{
    return pos > m_nUpper ? (m_bCountLine ? m_nUpper : 0) : pos;
}

qint64 CProgressWnd::MovePos(qint64 pos)
{
    pos = ClampPos(pos);
    const qint64 previous = m_pBar ? m_pBar->value() : m_nPos;
    m_nPos = pos;
    return previous;
}

void CProgressWnd::UpdateBar()
{
    if (m_pBar)
        m_pBar->setValue(ToBar(m_nPos));
}

qint64 CProgressWnd::SetPos(qint64 pos)
{
    if (!m_wnd)
        return m_nPos;
    Show();
    const qint64 previous = MovePos(pos);
    UpdateBar();
    return previous;
}

qint64 CProgressWnd::OffsetPos(qint64 delta)
{
    return SetPos(m_nPos + (delta == 0 ? static_cast<qint64>(m_nStep) : delta));
}

void CProgressWnd::RewindBytes(qint64 bytes)
{
    if (!m_wnd || bytes <= 0)
        return;
    SetPos(bytes >= m_nPos ? 0 : m_nPos - bytes);
}

void CProgressWnd::Restart(const QString& text)
{
    if (!m_wnd)
        return;
    if (!text.isEmpty()) {
        m_strBaseText = withLineEnd(text);
        SetDisplay(m_strBaseText);
    }
    m_bCancelled = false;
    m_bPaintNextStep = true;
    SetPos(0);
    UpdateCancelButton();
    PaintNow();
    m_wnd->repaint();
}

void CProgressWnd::UpdateCancelButton()
{
    // Asked on every step: the button is touched only when its state changes.
    const bool enabled = m_bEnableCancel && !m_bCancelled;
    if (m_pCancelButton && m_pCancelButton->testAttribute(Qt::WA_ForceDisabled) == enabled)
        m_pCancelButton->setEnabled(enabled);
}

void CProgressWnd::Show()
{
    if (!m_wnd)
        return;
    UpdateCancelButton();
    if (!m_wnd->isVisible()) {
        m_wnd->show();
        m_wnd->update();
    }
}

void CProgressWnd::MakeInvisible()
{
    if (m_wnd)
        m_wnd->hide();
}

void CProgressWnd::Hide()
{
    if (!m_wnd)
        return;
    m_wnd->hide();
    if (m_bModal)
        DestroyWindow();
    if (QWidget* main = GetMainFrame()) {
        main->raise();
        main->activateWindow();
    }
}

bool CProgressWnd::GoModal(const QString& title, bool bSmooth)
{
    if (!m_wnd && !Create(m_parent, title, bSmooth))
        return false;
    // Application modality keeps input away from the program's other windows while the run
    // goes on; it takes effect when the window is (re-)shown.
    if (m_wnd->windowModality() != Qt::ApplicationModal) {
        const bool visible = m_wnd->isVisible();
        if (visible)
            m_wnd->hide();
        m_wnd->setWindowModality(Qt::ApplicationModal);
        if (visible)
            m_wnd->show();
    }
    m_wnd->setEnabled(true);
    m_bModal = true;
    return true;
}

bool CProgressWnd::AnswerHookPolled() const
{
    return plat::hasDialogAnswerHook() && m_bEnableCancel && !m_bCancelled;
}

void CProgressWnd::PollAnswerHook()
{
    if (!AnswerHookPolled())
        return;
    plat::DialogRequest request;
    request.kind = QStringLiteral("CProgressWnd");
    request.title = m_strTitle;
    request.text = DisplayText();
    request.buttons = QStringList{m_strCancelLabel.trimmed()};
    if (plat::askDialogAnswerHook(request) == IDCANCEL)
        OnCancel();
}

void CProgressWnd::PumpMessages(bool bEscCancels)
{
    if (!m_wnd)
        return;
    if (m_bModal && !m_bCancelled && m_wnd->isVisible()) {
        QWidget* active = QApplication::activeWindow();
        if (active && active != m_wnd)
            m_wnd->activateWindow();
    }
    PollAnswerHook();
    if (m_bCancelled)
        return;
    // A quit asked for during the pump is kept by the application's own event loop, which
    // ends as soon as control returns to it; nothing here swallows it.
    m_bEscCancels = bEscCancels;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_bEscCancels = false;
}

void CProgressWnd::OnCancel()
{
    m_bCancelled = true;
    if (m_pCancelButton)
        m_pCancelButton->setEnabled(false);
}

bool CProgressWnd::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            if (m_bEscCancels && m_bEnableCancel)
                OnCancel();
            return true; // Esc never closes the window
        }
    } else if (event->type() == QEvent::Close && watched == m_wnd) {
        event->ignore(); // only Hide and DestroyWindow end the window
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void CProgressWnd::RestorePosition()
{
    if (!m_wnd)
        return;
    const int x = readSettingsInt(QStringLiteral("X_Progress"), -1);
    const int y = readSettingsInt(QStringLiteral("Y_Progress"), -1);
    const QScreen* screen = m_wnd->screen() ? m_wnd->screen() : QGuiApplication::primaryScreen();
    const QRect desk = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    if (x < 0 || y < 0 || x >= desk.width() || y >= desk.height()) {
        const QRect area = screen ? screen->availableGeometry() : desk;
        m_wnd->move(area.center() - QPoint(m_wnd->width() / 2, m_wnd->height() / 2));
        return;
    }
    m_wnd->move(x, y);
}

void CProgressWnd::SavePosition()
{
    if (!m_wnd)
        return;
    const QPoint topLeft = m_wnd->frameGeometry().topLeft();
    plat::RegistryBatch batch; // both coordinates or neither
    writeSettingsInt(QStringLiteral("X_Progress"), topLeft.x());
    writeSettingsInt(QStringLiteral("Y_Progress"), topLeft.y());
}

void CProgressWnd::ResizeToText(int lines, int width)
{
    if (!m_wnd)
        return;
    m_nNumTextLines = lines;
    const QFontMetrics fm(m_wnd->font());
    QStringList probe;
    for (int i = 0; i < qMax(1, lines); ++i)
        probe << QStringLiteral("M");
    const int textHeight = fm.boundingRect(QRect(0, 0, width, 10000), Qt::AlignLeft, probe.join(u'\n')).height();
    const QRect textRect(10, 10, width, textHeight);

    const QSize caption = fm.size(Qt::TextSingleLine, m_strCancelLabel + QStringLiteral("  "));
    const int buttonWidth = caption.width() + 4 * kEdge;
    // The button keeps at least the height its style needs to show the caption whole.
    const int buttonHeight = qMax(caption.height() + 3 * kEdge, m_pCancelButton->sizeHint().height());
    const QRect buttonRect(textRect.right() + 1 - buttonWidth, textRect.bottom() + 1 + 10, buttonWidth, buttonHeight);
    const QRect barRect(QPoint(textRect.left(), buttonRect.top() + kEdge),
                        QPoint(buttonRect.left() - 10 - 1, buttonRect.bottom() - kEdge));

    m_pText->setGeometry(textRect);
    m_pCancelButton->setGeometry(buttonRect);
    m_pBar->setGeometry(barRect);
    m_wnd->setFixedSize(width + 20, textHeight + buttonHeight + 30);
}
