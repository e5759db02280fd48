/*
 * Builds a dialog of Perforce connection fields and turns its values into a PerforceJob that runs
 * on a thread of its own. The m_str members are the working copy of the controls: ShowValues
 * writes them out and TakeValues reads them back. OnInitDialog has to run before the dialog is
 * used, as DoModal does, because the constructor leaves the fields empty. OnOK checks the values,
 * starts the job, saves the settings and sets m_bTaken, by which DoModal learns that the values
 * were accepted. The thread and its finished handler hold copies of what they need, so they don't
 * depend on the dialog staying alive.
 */
#include "perforce/ui/Perforce.h"

#include "Common/feedback/Messages.h"
#include "Common/log/ProgramLog.h"
#include "Common/ui/DialogUnits.h"
#include "platform/PathEncoding.h"
#include "platform/TempFolder.h"
#include "platform/ui/ModalDialog.h"

#include <QtCore/QThread>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// The object name is what findChild looks an edit up by; the parent owns the edit.
QLineEdit* editOf(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

Perforce::Perforce(QStringList files, bool checkOut, ViewFile viewOutput, QWidget* parent, int templateId)
    : QDialog(parent), m_bCheckOut(checkOut), m_files(std::move(files)), m_nTemplateId(templateId),
      m_viewOutput(std::move(viewOutput))
{
    setWindowTitle(QStringLiteral("Perforce Check-out & Check-in"));
    auto* intro = new QLabel(QStringLiteral("If you don't setup Perforce on your machine and you don't want to display "
                                            "Perforce menu, click the button next to it."),
                             this);
    intro->setWordWrap(true);
    auto* remove = new QPushButton(QStringLiteral("&Remove Perforce menus"), this);   // 380
    remove->setObjectName(QStringLiteral("removeMenusButton"));
    auto* note = new QLabel(QStringLiteral("The item(s) you selected must be in the same workspace. If not, click "
                                           "\"Cancel\" and select those who are in the same workspace and try it "
                                           "again.\n\nNOTE: Normally P4CLIENT is case-sensitive."),
                            this);
    note->setWordWrap(true);
    m_pWorkspace = new QComboBox(this);   // 381
    m_pWorkspace->setObjectName(QStringLiteral("workspace"));
    m_pWorkspace->setEditable(true);
    // Pressing Enter on a typed name adds nothing to the list; OnOK puts the name there itself,
    // after trimming it.
    m_pWorkspace->setInsertPolicy(QComboBox::NoInsert);
    m_pPort = editOf(this, "port");           // 382
    m_pUser = editOf(this, "user");           // 383
    m_pPassword = editOf(this, "password");   // 384
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pSubmitOptionsLabel = new QLabel(QStringLiteral("Additional \"p4 submit\" options:"), this);   // 389
    m_pSubmitOptions = editOf(this, "submitOptions");                                              // 385
    m_pSubmitDescriptionLabel = new QLabel(QStringLiteral("p4 submit description (-d):"), this);     // 390
    m_pSubmitDescription = editOf(this, "submitDescription");                                      // 386
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));

    auto* introRow = new QHBoxLayout;
    introRow->addWidget(intro, 1);
    introRow->addWidget(remove);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Workspace Name (i.e. P4CLIENT):"), m_pWorkspace);
    form->addRow(QStringLiteral("Perforce Port Name (i.e. P4PORT):"), m_pPort);
    form->addRow(QStringLiteral("Perforce User Name (i.e. P4USER):"), m_pUser);
    form->addRow(QStringLiteral("Perforce Password (i.e. P4PASSWD):"), m_pPassword);
    form->addRow(m_pSubmitOptionsLabel, m_pSubmitOptions);
    form->addRow(m_pSubmitDescriptionLabel, m_pSubmitDescription);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(introRow);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addLayout(buttons);
    setMinimumWidth(DialogUnitsToPixels(font(), 300, 10).width());

    connect(remove, &QPushButton::clicked, this, [this] { OnRemovePerforceMenus(); });
    // activated comes from the user's choice, not from setCurrentIndex, so the calls that select
    // item 0 in this class don't lead back into OnWorkspaceSelected.
    connect(m_pWorkspace, &QComboBox::activated, this, [this](int index) { OnWorkspaceSelected(index); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

int Perforce::DoModal()
{
    // Cleared on each call, so that an earlier accepted run of the same dialog doesn't count for
    // this one.
    m_bTaken = false;
    // Comes before the request is built: it fills the controls an answer may accept, and it sets
    // the check-out or check-in title that windowTitle() passes on.
    OnInitDialog();
    return plat::execOkDialog(*this, plat::okCancelRequest(QStringLiteral("Perforce"), windowTitle(), m_nTemplateId),
                              m_bTaken, [this] {
                                  OnOK();
                                  return m_bTaken;
                              });
}

bool Perforce::OnInitDialog()
{
    setWindowTitle(m_bCheckOut ? QStringLiteral("Perforce Check-out") : QStringLiteral("Perforce Check-in"));
    m_strWorkspaceEnv = PerforceEnvironmentValue(QStringLiteral("P4CLIENT"));
    m_strPortEnv = PerforceEnvironmentValue(QStringLiteral("P4PORT"));
    m_strUserEnv = PerforceEnvironmentValue(QStringLiteral("P4USER"));
    m_strPasswordEnv = PerforceEnvironmentValue(QStringLiteral("P4PASSWD"));

    const PerforceSettings settings = PerforceSettings::Load();
    m_pWorkspace->clear();
    m_pWorkspace->addItems(settings.workspaces);
    // The environment's workspace is offered only when no list is stored. With "a" and "b" stored
    // and P4CLIENT=from-env, the list is a, b and a is selected.
    if (m_pWorkspace->count() == 0 && !m_strWorkspaceEnv.isEmpty())
        m_pWorkspace->insertItem(0, m_strWorkspaceEnv);
    if (m_pWorkspace->count() > 0)
        m_pWorkspace->setCurrentIndex(0);
    m_strWorkspace = m_pWorkspace->currentText();
    // Port, user and password are each decided alone: a stored value wins, and the environment
    // fills in for one that is empty.
    m_strPort = !settings.port.isEmpty() ? settings.port : m_strPortEnv;
    m_strUser = !settings.user.isEmpty() ? settings.user : m_strUserEnv;
    m_strPassword = !settings.password.isEmpty() ? settings.password : m_strPasswordEnv;
    m_strSubmitOptions = settings.submitOptions;
    m_strSubmitDescription = settings.submitDescription;

    // The casts give the braced list one element type, which the loop needs to deduce it from
    // labels and edits. Each label is hidden with its edit, so a check-out shows no orphaned
    // caption.
    for (QWidget* widget : {static_cast<QWidget*>(m_pSubmitOptionsLabel), static_cast<QWidget*>(m_pSubmitOptions),
                            static_cast<QWidget*>(m_pSubmitDescriptionLabel), static_cast<QWidget*>(m_pSubmitDescription)})
        widget->setVisible(!m_bCheckOut);
    ShowValues();
    return true;
}

void Perforce::TakeValues()
{
    m_strWorkspace = m_pWorkspace->currentText();
    m_strPort = m_pPort->text();
    m_strUser = m_pUser->text();
    m_strPassword = m_pPassword->text();
    m_strSubmitOptions = m_pSubmitOptions->text();
    m_strSubmitDescription = m_pSubmitDescription->text();
}

void Perforce::ShowValues()
{
    // On an editable combo box this sets the text only; the list and the current index stay as
    // they are.
    m_pWorkspace->setCurrentText(m_strWorkspace);
    m_pPort->setText(m_strPort);
    m_pUser->setText(m_strUser);
    m_pPassword->setText(m_strPassword);
    m_pSubmitOptions->setText(m_strSubmitOptions);
    m_pSubmitDescription->setText(m_strSubmitDescription);
}

QStringList Perforce::workspaceList() const
{
    QStringList list;
    for (int i = 0; i < m_pWorkspace->count(); ++i)
        list.append(m_pWorkspace->itemText(i));
    return list;
}

void Perforce::OnRemovePerforceMenus()
{
    RemovePerforceMenus();
}

void Perforce::OnWorkspaceSelected(int index)
{
    // Taken first, because ShowValues at the end rewrites every field: without this, text typed
    // into the others since the last TakeValues would be lost.
    TakeValues();
    if (index < 0 || index >= m_pWorkspace->count())
        return;
    // Read before removeItem, after which the index means another entry. With a, b, c and index 2,
    // c is removed and inserted at 0, giving c, a, b.
    m_strWorkspace = m_pWorkspace->itemText(index);
    m_pWorkspace->removeItem(index);
    m_pWorkspace->insertItem(0, m_strWorkspace);
    m_pWorkspace->setCurrentIndex(0);
    PerforceSettings::SaveWorkspaces(workspaceList());
    ShowValues();
}

void Perforce::OnOK()
{
    TakeValues();
    m_strWorkspace = m_strWorkspace.trimmed();
    // The list holds the combo box's items, not the typed text, so a new name enters it only
    // through MoveWorkspaceToTop. A blank name is kept out and leaves the order as it was.
    QStringList workspaces = workspaceList();
    if (!m_strWorkspace.isEmpty())
        MoveWorkspaceToTop(workspaces, m_strWorkspace);
    // The combo box is rebuilt before the check for empty values, so it shows the new order even
    // if the dialog stays open.
    m_pWorkspace->clear();
    m_pWorkspace->addItems(workspaces);
    m_pWorkspace->setCurrentIndex(0);

    PerforceJob job;
    job.checkOut = m_bCheckOut;
    job.connection = {m_strWorkspace, m_strPort.trimmed(), m_strUser.trimmed(), m_strPassword.trimmed()};
    // The port is left out of the check on purpose of the rule here: it may be empty, while
    // workspace, user and password may not.
    bool missing = job.connection.workspace.isEmpty() || job.connection.user.isEmpty() || job.connection.password.isEmpty();
    if (!m_bCheckOut) {
        // The options and the description reach p4 as arguments: no quoting to add.
        m_strSubmitOptions = m_strSubmitOptions.trimmed();
        m_strSubmitDescription = m_strSubmitDescription.trimmed();
        // Tested after trimming, so a description of blanks alone counts as empty. A check-out
        // skips this, since its submit fields are hidden.
        missing = missing || m_strSubmitOptions.isEmpty() || m_strSubmitDescription.isEmpty();
        job.submitOptions = m_strSubmitOptions;
        job.submitDescription = m_strSubmitDescription;
    }
    if (missing) {
        AppMessageBox(QStringLiteral("At least one of the strings is empty. Cannot contiue!"), MB_ICONEXCLAMATION);
        // Leaves before anything is started or saved; m_bTaken stays false and the user can
        // correct the values and press OK again.
        return;
    }
    job.files = m_files;
    // Copied out because job is moved into startRun, while the trimmed connection is still needed
    // for the settings below.
    const PerforceConnection connection = job.connection;
    if (!job.files.isEmpty())
        startRun(std::move(job));

    PerforceSettings settings;
    settings.workspaces = workspaces;
    settings.port = connection.port;
    settings.user = connection.user;
    settings.password = connection.password;
    settings.submitOptions = m_strSubmitOptions;
    settings.submitDescription = m_strSubmitDescription;
    // The flag is true for a check-in only; a check-out doesn't write the submit options and
    // description.
    settings.Save(!m_bCheckOut);
    m_bTaken = true;
    done(IDOK);
}

void Perforce::startRun(PerforceJob job)
{
    QString error;
    // The file is made here, before the thread starts, so that its path can be given to both the
    // thread and the finished handler.
    const QString output = plat::createTempFile(QStringLiteral("p4-"), QStringLiteral(".txt"), {}, &error);
    if (output.isEmpty()) {
        LogPrintf("Perforce: no file for the output of p4: %s", error);
        return;
    }
    // Shared by the thread, which fills it, and the finished handler, which reads it. The handler
    // runs only after the thread's function has returned, so no lock is needed.
    auto results = std::make_shared<std::vector<PerforceCallResult>>();
    QThread* run = QThread::create([job = std::move(job), output, results] {
        // Opened by the thread itself and closed by it after the last call. If the open fails, no
        // command runs and the results stay empty, but the finished handler still follows.
        const int fd = ::open(plat::encodePath(output).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return;
        *results = RunPerforceCommands(job, fd);
        ::close(fd);
    });
    // Queued to this thread (the run object lives here) once the last call has ended.
    connect(run, &QThread::finished, run, [run, output, results, view = m_viewOutput] {
        LogPerforceResults(*results);
        if (view)
            view(output);
        // Deferred, because this handler is itself called for a signal of the object being
        // deleted. The thread has no parent, so nothing else deletes it.
        run->deleteLater();
    });
    // m_pRun is a QPointer: it doesn't own the thread and becomes null by itself once the thread
    // object is deleted.
    m_pRun = run;
    run->start();
}
