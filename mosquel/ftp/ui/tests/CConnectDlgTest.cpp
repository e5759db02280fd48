/*
 * Drives the site manager dialog through its own widgets and compares what the fields and the list
 * show, what the site file holds when read back, and which message boxes came up. A typical case
 * writes a site file into a temporary folder, opens the dialog on it, types and clicks, then reads
 * the file through a separate CSiteList. Where a box or a modal run is expected, its answer is set
 * beforehand, since the call that raises it takes the answer at once. Dialogs opened one after
 * another in a case share the fixture's registry, which carries the last selected row from one to
 * the next.
 */
#include "mosquel/ftp/ui/CConnectDlg.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/AppProfile.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempDir.h"
#include "testsupport/TempRegistry.h"

#include <gtest/gtest.h>

#include <functional>

#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

namespace {

using testsupport::DialogAnswers;
using testsupport::TempDir;

/// Each case with a registry of its own (the last selected site, the e-mail address).
class CConnectDlgTest : public ::testing::Test {
protected:
    // As a member of the fixture it is in place before a test body starts and outlives the dialogs
    // made there.
    testsupport::TempRegistry m_registry;
};

// The name by which answers are matched to message boxes; the site dialog itself is matched as
// "CConnectDlg".
const QString kMessageBox = QStringLiteral("CMessageBoxDialog");

// The default login and password differ from those of Fill() ("joe", "pw"), so a check can tell a
// stored site from a typed one.
CFtpSite Site(const QString& name, const QString& host, const QString& login = QStringLiteral("user"),
              const QString& password = QStringLiteral("secret"))
{
    CFtpSite site;
    site.m_strProfileName = name;
    site.m_strHost = host;
    site.m_strLogin = login;
    site.m_strPassword = password;
    return site;
}

/// A site list file holding sites, written through the list itself.
void WriteSites(const QString& path, const std::vector<CFtpSite>& sites)
{
    // A failed assert leaves only this helper, not the calling test. An empty list of sites adds
    // nothing.
    CSiteList list(path);
    for (const CFtpSite& site : sites)
        ASSERT_EQ(list.AddSite(site), CSiteList::Edit::Done) << qPrintable(list.errorText());
}

std::vector<CFtpSite> ReadSites(const QString& path)
{
    // Reads with a list of its own, so the result comes from the file and not from the dialog's
    // memory. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value; after a failure the sites read so far are still returned.
    CSiteList list(path);
    EXPECT_TRUE(list.SerializeSites(false)) << qPrintable(list.errorText());
    return list.sites();
}

// The texts come in the order shown, which is sorted and so may differ from the order in the file.
QStringList ListTexts(const CConnectDlg& dlg)
{
    QStringList texts;
    for (int row = 0; row < dlg.m_pSiteList->count(); ++row)
        texts << dlg.m_pSiteList->item(row)->text();
    return texts;
}

// Making the entry current also loads its site into the fields, which the callers rely on. With no
// match or several, the assert ends this helper and the selection stays as it was.
void SelectName(CConnectDlg& dlg, const QString& name)
{
    const QList<QListWidgetItem*> items = dlg.m_pSiteList->findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << qPrintable(name);
    dlg.m_pSiteList->setCurrentItem(items.first());
}

/// Types text into an edit as a user would (the edit's own signals fire).
void Type(QLineEdit* edit, const QString& text)
{
    // With the old text selected the first key replaces it. Typing an empty string would press no
    // key and leave the old text, so that case needs Delete.
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

// Sets just these four fields; port, retries, delay and cache size keep what the dialog held, so a
// test that wants other numbers types them itself.
void Fill(CConnectDlg& dlg, const QString& name, const QString& host, const QString& login = QStringLiteral("joe"),
          const QString& password = QStringLiteral("pw"))
{
    Type(dlg.m_pProfileName, name);
    Type(dlg.m_pHost, host);
    Type(dlg.m_pLogin, login);
    Type(dlg.m_pPassword, password);
}

TEST_F(CConnectDlgTest, AFreshDialogShowsItsBuiltInValues)
{
    TempDir dir;
    DialogAnswers answers;
    // The site file does not exist yet. That counts as an empty list and not as an error, which
    // the check for no messages at the end confirms.
    CConnectDlg dlg(QStringLiteral("/home/me/site"), nullptr, dir.file("SitesData.bin"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("FTP - Site Manager"));
    EXPECT_EQ(dlg.m_pSiteList->count(), 0);
    EXPECT_EQ(dlg.m_pRetries->text(), QStringLiteral("3"));
    EXPECT_EQ(dlg.m_pPort->text(), QStringLiteral("21"));
    EXPECT_EQ(dlg.m_pRetryDelay->text(), QStringLiteral("10"));
    EXPECT_EQ(dlg.m_pCacheSize->text(), QStringLiteral("10"));
    EXPECT_FALSE(dlg.m_pPassive->isChecked());
    EXPECT_FALSE(dlg.m_pAnonymous->isChecked());
    EXPECT_TRUE(dlg.m_pHost->text().isEmpty());
    EXPECT_EQ(dlg.m_strLocalFolder, QStringLiteral("/home/me/site"));
    EXPECT_TRUE(dlg.PasswordMasked());
    EXPECT_FALSE(dlg.m_pSave->isEnabled());
    EXPECT_FALSE(dlg.m_pRemove->isEnabled());
    EXPECT_FALSE(dlg.m_pConnect->isEnabled()) << "Connect needs a host";
    EXPECT_FALSE(dlg.m_pExtensions->isEnabled()) << "no extensions dialog is set in this program";
    Type(dlg.m_pHost, QStringLiteral("ftp.example.org"));
    EXPECT_TRUE(dlg.m_pConnect->isEnabled());
    EXPECT_TRUE(answers.seen().isEmpty());
}

TEST_F(CConnectDlgTest, AddedSitesAreSortedSavedAndKeepTheirDataAfterARemove)
{
    TempDir dir;
    const QString path = dir.file("SitesData.bin");
    DialogAnswers answers;
    {
        CConnectDlg dlg(QStringLiteral("/local"), nullptr, path);
        // Added as b, a, c so that the file order differs from the sorted list: row 0 shows the
        // site at file index 1. A mix-up of row and index would therefore show a wrong host.
        struct {
            const char* name;
            const char* host;
            const char* port;
        } const cases[] = {{"b", "hostb", "2121"}, {"a", "hosta", "21"}, {"c", "hostc", "990"}};
        for (const auto& c : cases) {
            // From the second round on, the site added before is still selected while its fields
            // are overwritten; Add must make a new site and leave that one as it was.
            Fill(dlg, QString::fromLatin1(c.name), QString::fromLatin1(c.host));
            Type(dlg.m_pPort, QString::fromLatin1(c.port));
            dlg.m_pAdd->click();
            EXPECT_EQ(dlg.m_pSiteList->selectedItems().value(0)->text(), QString::fromLatin1(c.name));
            EXPECT_EQ(dlg.m_pInfoBar->text(), QString::fromLatin1(c.name));
            EXPECT_FALSE(dlg.m_bModified) << "a save clears the modified flag";
        }
        EXPECT_EQ(ListTexts(dlg), (QStringList{"a", "b", "c"}));
        const std::vector<CFtpSite> stored = ReadSites(path);
        ASSERT_EQ(stored.size(), 3u);
        EXPECT_EQ(stored[0].m_strProfileName, QStringLiteral("b")) << "the file keeps the order of adding";
        EXPECT_EQ(stored[0].m_nPort, 2121);
        EXPECT_EQ(stored[0].m_strLocalFolder, QStringLiteral("/local"));
        // The field shows 10 and the site stores 10 * 1024 = 10240.
        EXPECT_EQ(stored[0].m_nCacheLimit, 10 * 1024);
        EXPECT_EQ(stored[0].m_strPassword, QStringLiteral("pw"));

        SelectName(dlg, QStringLiteral("a"));
        EXPECT_EQ(dlg.m_pHost->text(), QStringLiteral("hosta"));
        // Removing "a" takes out file index 1, so the index of "c" drops from 2 to 1. The loop
        // below checks that the list entries have followed.
        dlg.m_pRemove->click();
        EXPECT_EQ(ListTexts(dlg), (QStringList{"b", "c"}));
        // "b" comes last on purpose: the last selection is what the dialog opened further down
        // starts on.
        for (const char* name : {"c", "b"}) {
            SelectName(dlg, QString::fromLatin1(name));
            EXPECT_EQ(dlg.m_pHost->text(), QStringLiteral("host") + QString::fromLatin1(name))
                << "each remaining entry still names its own site";
            EXPECT_EQ(dlg.GetSite().m_strProfileName, QString::fromLatin1(name));
        }
        EXPECT_EQ(ReadSites(path).size(), 2u);
    }
    // A new dialog reads the file and opens on the last selected entry.
    CConnectDlg again(QString(), nullptr, path);
    EXPECT_EQ(ListTexts(again), (QStringList{"b", "c"}));
    EXPECT_EQ(again.m_pSiteList->selectedItems().value(0)->text(), QStringLiteral("b"));
    EXPECT_EQ(again.m_pHost->text(), QStringLiteral("hostb"));
    EXPECT_EQ(again.m_pPort->text(), QStringLiteral("2121"));
    EXPECT_TRUE(answers.seen().isEmpty());
}

TEST_F(CConnectDlgTest, ProfileNamesAreUniqueOnAddAndOnSave)
{
    TempDir dir;
    const QString path = dir.file("SitesData.bin");
    WriteSites(path, {Site(QStringLiteral("Home"), QStringLiteral("h1")), Site(QStringLiteral("Work"), QStringLiteral("h2"))});
    DialogAnswers answers;
    CConnectDlg dlg(QString(), nullptr, path);
    ASSERT_EQ(dlg.m_pSiteList->count(), 2);

    // Add with a name that differs only in case: refused, the name field emptied, no message.
    Fill(dlg, QStringLiteral("HOME"), QStringLiteral("h3"));
    dlg.m_pAdd->click();
    EXPECT_EQ(dlg.m_pSiteList->count(), 2);
    // The emptied name is also the setup for the next step, which presses Add with the field as it
    // is.
    EXPECT_TRUE(dlg.m_pProfileName->text().isEmpty());
    // Add without a name: refused.
    dlg.m_pAdd->click();
    EXPECT_EQ(dlg.m_pSiteList->count(), 2);

    // Save of "Work" under the name of "Home": refused, both sites unchanged in the file.
    SelectName(dlg, QStringLiteral("Work"));
    Type(dlg.m_pProfileName, QStringLiteral("home"));
    // The host is edited together with the refused name, so the file check below can show that a
    // refusal writes none of the fields, not even the valid ones.
    Type(dlg.m_pHost, QStringLiteral("changed"));
    ASSERT_TRUE(dlg.m_pSave->isEnabled());
    dlg.m_pSave->click();
    EXPECT_TRUE(dlg.m_pProfileName->text().isEmpty());
    EXPECT_EQ(ListTexts(dlg), (QStringList{"Home", "Work"}));
    std::vector<CFtpSite> stored = ReadSites(path);
    ASSERT_EQ(stored.size(), 2u);
    // Index 1 is "Work", as WriteSites() added it second.
    EXPECT_EQ(stored[1].m_strHost, QStringLiteral("h2"));

    // Save under a new name of its own (or its own name in another case) renames the entry.
    Type(dlg.m_pProfileName, QStringLiteral("Office"));
    dlg.m_pSave->click();
    EXPECT_EQ(ListTexts(dlg), (QStringList{"Home", "Office"}));
    EXPECT_EQ(dlg.m_pSiteList->selectedItems().value(0)->text(), QStringLiteral("Office"));
    EXPECT_FALSE(dlg.m_pSave->isEnabled()) << "saved: nothing modified any more";
    stored = ReadSites(path);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].m_strProfileName, QStringLiteral("Office"));
    // The host typed before the refusal was still in its field, so the save under the new name
    // stored it too.
    EXPECT_EQ(stored[1].m_strHost, QStringLiteral("changed"));
    // The search for a clash has to skip the site being saved; otherwise "OFFICE" would collide
    // with its own "Office".
    Type(dlg.m_pProfileName, QStringLiteral("OFFICE"));
    dlg.m_pSave->click();
    EXPECT_EQ(ReadSites(path)[1].m_strProfileName, QStringLiteral("OFFICE"));
    EXPECT_TRUE(answers.seen().isEmpty());
}

TEST_F(CConnectDlgTest, SaveIsEnabledByEditsOfASelectedSite)
{
    TempDir dir;
    const QString path = dir.file("SitesData.bin");
    WriteSites(path, {Site(QStringLiteral("one"), QStringLiteral("h1"))});
    CConnectDlg dlg(QString(), nullptr, path);
    // With no stored selection the dialog opens on row 0, so a site is already selected here. Save
    // depends on that as well as on an edit.
    ASSERT_EQ(dlg.SelectedSite(), 0);
    EXPECT_FALSE(dlg.m_pSave->isEnabled()) << "showing a site is no edit";
    EXPECT_TRUE(dlg.m_pRemove->isEnabled());
    for (QWidget* field : std::initializer_list<QWidget*>{dlg.m_pHost, dlg.m_pRetries, dlg.m_pPort, dlg.m_pInitialPath,
                                                          dlg.m_pRetryDelay, dlg.m_pPassword, dlg.m_pCacheSize,
                                                          dlg.m_pLogin, dlg.m_pProfileName}) {
        // Save is switched off again before each field. Without this the first edit would leave it
        // enabled and the later fields would prove nothing.
        dlg.m_bModified = false;
        dlg.UpdateCommands();
        // The key is typed without selecting the text first, so it is added to the value: the name
        // "one" becomes "one1", which the info bar check at the end expects.
        QTest::keyClicks(field, QStringLiteral("1"));
        EXPECT_TRUE(dlg.m_pSave->isEnabled()) << qPrintable(field->metaObject()->className());
    }
    dlg.m_bModified = false;
    dlg.m_pPassive->click();
    EXPECT_TRUE(dlg.m_pSave->isEnabled());
    EXPECT_EQ(dlg.m_pInfoBar->text(), QStringLiteral("one1")) << "the info bar follows the profile name";
}

TEST_F(CConnectDlgTest, OnlyAnAnonymousEmailAddressIsShownPlainly)
{
    TempDir dir;
    const QString path = dir.file("SitesData.bin");
    // The password is shown only when two conditions hold: the login is "anonymous" in any case,
    // and the password looks like an e-mail address. The second site fails the one condition, the
    // third fails the other.
    WriteSites(path, {Site(QStringLiteral("anon"), QStringLiteral("h"), QStringLiteral("ANONYMOUS"), QStringLiteral("me@example.org")),
                      Site(QStringLiteral("anonsecret"), QStringLiteral("h"), QStringLiteral("anonymous"), QStringLiteral("hunter2")),
                      Site(QStringLiteral("user"), QStringLiteral("h"), QStringLiteral("joe"), QStringLiteral("me@example.org"))});
    CConnectDlg dlg(QString(), nullptr, path);
    struct {
        const char* site;
        bool anonymous;
        bool masked;
    } const cases[] = {
        {"anon", true, false},      // an e-mail address for an anonymous server
        {"anonsecret", true, true}, // a real password stays hidden even for "anonymous"
        {"user", false, true},
    };
    for (const auto& c : cases) {
        SelectName(dlg, QString::fromLatin1(c.site));
        EXPECT_EQ(dlg.m_pAnonymous->isChecked(), c.anonymous) << c.site;
        EXPECT_EQ(dlg.PasswordMasked(), c.masked) << c.site;
    }

    // Typing another login masks the password and clears the box.
    SelectName(dlg, QStringLiteral("anon"));
    // One more letter makes the login something other than "anonymous" while the password stays an
    // e-mail address, so the login alone must bring the mask back.
    QTest::keyClicks(dlg.m_pLogin, QStringLiteral("x"));
    EXPECT_TRUE(dlg.PasswordMasked());
    EXPECT_FALSE(dlg.m_pAnonymous->isChecked());
}

TEST_F(CConnectDlgTest, TheAnonymousBoxSwapsTheLoginAndBack)
{
    TempDir dir;
    const QString path = dir.file("SitesData.bin");
    WriteSites(path, {Site(QStringLiteral("user"), QStringLiteral("h"), QStringLiteral("joe"), QStringLiteral("pw"))});
    // The address stored here is what the box puts into the password field, so it is written
    // before the dialog exists.
    ASSERT_TRUE(WriteProfileString(QStringLiteral("Settings"), QStringLiteral("EmailAddress"), QStringLiteral("joe@example.org")));
    CConnectDlg dlg(QString(), nullptr, path);
    ASSERT_EQ(dlg.SelectedSite(), 0);
    dlg.m_pAnonymous->click();
    EXPECT_EQ(dlg.m_pLogin->text(), QStringLiteral("anonymous"));
    EXPECT_EQ(dlg.m_pPassword->text(), QStringLiteral("joe@example.org"));
    EXPECT_FALSE(dlg.PasswordMasked());
    // The first click overwrote both fields, so the dialog must have kept "joe" and "pw" aside to
    // bring them back.
    dlg.m_pAnonymous->click();
    EXPECT_EQ(dlg.m_pLogin->text(), QStringLiteral("joe"));
    EXPECT_EQ(dlg.m_pPassword->text(), QStringLiteral("pw"));
    EXPECT_TRUE(dlg.PasswordMasked());
}

TEST_F(CConnectDlgTest, TheLastSelectedSite)
{
    TempDir dir;
    const QString path = dir.file("SitesData.bin");
    WriteSites(path, {Site(QStringLiteral("a"), QStringLiteral("ha")), Site(QStringLiteral("b"), QStringLiteral("hb"))});
    {
        CConnectDlg dlg(QString(), nullptr, path);
        EXPECT_EQ(dlg.m_pHost->text(), QStringLiteral("ha")) << "row 0 by default";
        // Selecting is enough to be remembered; no button is pressed before the dialog goes away.
        SelectName(dlg, QStringLiteral("b"));
    }
    // The row is stored, not the name: "b" is row 1 of the sorted list.
    EXPECT_EQ(GetProfileInt(QStringLiteral("Settings"), QStringLiteral("LastSelectedSite"), -1), 1);
    {
        CConnectDlg dlg(QString(), nullptr, path);
        EXPECT_EQ(dlg.m_pHost->text(), QStringLiteral("hb"));
    }
    // A stored row beyond the list: nothing selected, the built-in values.
    ASSERT_TRUE(WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("LastSelectedSite"), 7));
    CConnectDlg dlg(QStringLiteral("/l"), nullptr, path);
    // Row 7 of a list with two rows is not moved to the nearest one: nothing is selected, and
    // Remove is off because it has no site to act on.
    EXPECT_EQ(dlg.SelectedSite(), -1);
    EXPECT_TRUE(dlg.m_pHost->text().isEmpty());
    EXPECT_EQ(dlg.m_pRetries->text(), QStringLiteral("3"));
    EXPECT_FALSE(dlg.m_pRemove->isEnabled());
}

TEST_F(CConnectDlgTest, NumberFieldsAndThePortAreChecked)
{
    TempDir dir;
    const QString path = dir.file("SitesData.bin");
    struct {
        // A pointer to member lets one table drive different fields of a dialog that is built anew
        // for each case. message is null exactly for the accepted texts and otherwise a part of
        // the expected message.
        QLineEdit* CConnectDlg::*field;
        const char* text;
        bool accepted;
        const char* message;
    } const cases[] = {
        {&CConnectDlg::m_pPort, "65535", true, nullptr},
        {&CConnectDlg::m_pPort, "1", true, nullptr},
        {&CConnectDlg::m_pPort, "0", false, "port number"},
        {&CConnectDlg::m_pPort, "65536", false, "port number"},
        {&CConnectDlg::m_pPort, "65557", false, "port number"}, // would wrap to 21 in 16 bits
        {&CConnectDlg::m_pPort, "-21", false, "port number"},
        {&CConnectDlg::m_pPort, "21x", false, "integer"},
        {&CConnectDlg::m_pRetries, "", false, "integer"},
        {&CConnectDlg::m_pRetryDelay, "99999999999", false, "integer"},
        {&CConnectDlg::m_pCacheSize, " 20 ", true, nullptr},
        {&CConnectDlg::m_pRetries, "-1", true, nullptr}, // beyond the integer, no range is checked
    };
    // Counts the sites that should be in the file, which all the cases share.
    int added = 0;
    for (const auto& c : cases) {
        DialogAnswers answers;
        // The same box comes twice in a refused case, once from Add and once from OnConnect(), so
        // a standing answer is set.
        if (c.message)
            answers.always(IDOK, kMessageBox, QString::fromLatin1(c.message));
        CConnectDlg dlg(QString(), nullptr, path);
        // Accepted cases leave sites in the file, and the dialog may open on one of them. Clearing
        // the selection makes each case start without a current site.
        dlg.m_pSiteList->clearSelection();
        // Names must be free for Add to accept them. An accepted case raises the number, site100
        // then site101; a refused one stores nothing, so its name can be used again.
        Fill(dlg, QStringLiteral("site%1").arg(added + 100), QStringLiteral("host"));
        Type(dlg.*c.field, QString::fromLatin1(c.text));
        dlg.m_pAdd->click();
        EXPECT_EQ(answers.seen().size(), c.message ? 1 : 0) << c.text;
        if (c.accepted)
            ++added;
        // A refused number must keep the whole site out of the file, not just the one field.
        EXPECT_EQ(ReadSites(path).size(), size_t(added)) << c.text;
        // Connect checks the fields again by itself, so a bad number stops it even though Add has
        // already reported it. That makes the second message counted below.
        EXPECT_EQ(dlg.OnConnect(), c.accepted) << c.text;
        EXPECT_EQ(answers.seen().size(), c.message ? 2 : 0) << c.text;
    }
    // The last case of the table was accepted with -1 retries, and the file keeps the order of
    // adding, so it is the last site.
    EXPECT_EQ(ReadSites(path).back().m_nRetries, -1);
}

TEST_F(CConnectDlgTest, AFailedSaveIsReportedAndTheSiteKept)
{
    TempDir dir;
    // An ordinary file takes the place where the path below needs a folder, so every attempt to
    // save must fail.
    QFile blocker(dir.file("notafolder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DialogAnswers answers;
    // Three saves fail in this case, from Add, Save and Remove, and each brings its own message;
    // the counts 1, 2 and 3 below follow them.
    answers.always(IDOK, kMessageBox, QStringLiteral("could not be saved"));
    CConnectDlg dlg(QString(), nullptr, dir.file("notafolder/SitesData.bin"));
    Fill(dlg, QStringLiteral("mine"), QStringLiteral("host"));
    dlg.m_pAdd->click();
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(ListTexts(dlg), QStringList{"mine"}) << "the typed site stays for another try";
    EXPECT_EQ(dlg.SelectedSite(), 0);
    EXPECT_TRUE(dlg.m_pSave->isEnabled()) << "still modified: Save can try again";
    dlg.m_pSave->click();
    EXPECT_EQ(answers.seen().size(), 2);
    // The removal cannot be written either, yet the entry still leaves the list.
    dlg.m_pRemove->click();
    EXPECT_EQ(answers.seen().size(), 3);
    EXPECT_EQ(dlg.m_pSiteList->count(), 0);
    // The message texts must not carry the password that was typed into the dialog.
    for (const plat::DialogRequest& request : answers.seen())
        EXPECT_FALSE(request.text.contains(QStringLiteral("pw")));
}

TEST_F(CConnectDlgTest, AnUnreadableListIsReported)
{
    TempDir dir;
    const QString path = dir.file("SitesData.bin");
    WriteSites(path, {Site(QStringLiteral("a"), QStringLiteral("ha")), Site(QStringLiteral("b"), QStringLiteral("hb"))});
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() - 3)); // the last record cut short
    DialogAnswers answers;
    // Set before the dialog is built because the constructor reads the file and raises the message
    // there. The count of unused answers would stay at 1 if no message came.
    answers.answer(IDOK, kMessageBox, QStringLiteral("ends inside a site record"));
    CConnectDlg dlg(QString(), nullptr, path);
    EXPECT_EQ(answers.unusedAnswers(), 0);
    EXPECT_EQ(ListTexts(dlg), QStringList{"a"}) << "the sites before the broken record are shown";
}

TEST_F(CConnectDlgTest, ConnectEndsTheDialogWithTheTypedValues)
{
    TempDir dir;
    const QString path = dir.file("SitesData.bin");
    CFtpSite stored = Site(QStringLiteral("s"), QStringLiteral("ftp.example.org"));
    // No field is typed for this number below, so finding 77 again shows that the loaded site is
    // carried through and not built anew from the fields.
    stored.m_nReserved = 77;
    WriteSites(path, {stored});
    {
        DialogAnswers answers;
        // With this answer DoModal() returns IDOK without a user; the typing below is therefore
        // done before the call.
        answers.answer(IDOK, QStringLiteral("CConnectDlg"));
        CConnectDlg dlg(QStringLiteral("/l"), nullptr, path);
        Type(dlg.m_pCacheSize, QStringLiteral("25"));
        Type(dlg.m_pInitialPath, QStringLiteral("pub"));
        dlg.m_pPassive->click();
        EXPECT_EQ(dlg.DoModal(), IDOK);
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen()[0].id, 1146);
        EXPECT_FALSE(answers.seen()[0].text.contains(QStringLiteral("secret")));
        const CFtpSite site = dlg.GetSite();
        EXPECT_EQ(site.m_strHost, QStringLiteral("ftp.example.org"));
        EXPECT_EQ(site.m_strPassword, QStringLiteral("secret"));
        EXPECT_EQ(site.m_strInitialPath, QStringLiteral("pub"));
        EXPECT_EQ(site.m_nCacheLimit, 25 * 1024);
        EXPECT_EQ(site.m_bPassive, 1);
        EXPECT_EQ(site.m_nReserved, 77) << "the reserved number goes along unchanged";
        // The dialog's own member keeps the typed 25, while the site holds 25 * 1024 = 25600.
        EXPECT_EQ(dlg.m_nCacheSize, 25);
        EXPECT_EQ(ReadSites(path)[0].m_nCacheLimit, 25 * 1024) << "Connect stores the site shown";
        EXPECT_EQ(ReadSites(path)[0].m_nReserved, 77);
    }
    {
        DialogAnswers answers;
        answers.answer(IDCANCEL, QStringLiteral("CConnectDlg"));
        CConnectDlg dlg(QString(), nullptr, path);
        // Cancelling must come back as IDCANCEL, so a caller can tell it from Connect.
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
    {
        // A double click on an entry connects.
        CConnectDlg dlg(QString(), nullptr, path);
        QListWidgetItem* item = dlg.m_pSiteList->item(0);
        // The signal is sent directly and the dialog is never run, so the outcome is read from
        // result() and the member filled by the connect.
        emit dlg.m_pSiteList->itemDoubleClicked(item);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.m_strHost, QStringLiteral("ftp.example.org"));
    }
}

TEST_F(CConnectDlgTest, ConnectStoresTheSiteTheFieldsShowWhateverWasPressedBefore)
{
    // Each case gives the sites stored beforehand, the steps done in the dialog, and the name and
    // host that must be in the file afterwards.
    struct Case {
        const char* what;
        std::vector<CFtpSite> before;
        std::function<void(CConnectDlg&)> steps;
        QString name;
        QString host;
    } cases[] = {
        {"Add pressed before the fields were filled", {},
         [](CConnectDlg& dlg) {
             // Add is refused here because the name is still empty. The refusal must not keep
             // Connect from storing what is typed afterwards.
             dlg.m_pAdd->click();
             Fill(dlg, QStringLiteral("mine"), QStringLiteral("ftp.example.org"));
         },
         QStringLiteral("mine"), QStringLiteral("ftp.example.org")},
        {"no Add at all", {}, [](CConnectDlg& dlg) { Fill(dlg, QStringLiteral("mine"), QStringLiteral("ftp.example.org")); },
         QStringLiteral("mine"), QStringLiteral("ftp.example.org")},
        {"no profile name: the host names it", {},
         [](CConnectDlg& dlg) { Fill(dlg, QString(), QStringLiteral("ftp.example.org")); },
         QStringLiteral("ftp.example.org"), QStringLiteral("ftp.example.org")},
        {"a stored site edited without Save", {Site(QStringLiteral("s"), QStringLiteral("old.example.org"))},
         [](CConnectDlg& dlg) { Type(dlg.m_pHost, QStringLiteral("new.example.org")); },
         QStringLiteral("s"), QStringLiteral("new.example.org")},
        {"Add, then the host changed", {},
         [](CConnectDlg& dlg) {
             Fill(dlg, QStringLiteral("mine"), QStringLiteral("a.example.org"));
             // This Add stores the first host. Connect must then change that site and not add a
             // second one, as the check for a single entry below requires.
             dlg.m_pAdd->click();
             Type(dlg.m_pHost, QStringLiteral("b.example.org"));
         },
         QStringLiteral("mine"), QStringLiteral("b.example.org")},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const QString path = dir.file("SitesData.bin");
        WriteSites(path, c.before);
        // All cases run on one registry, so the row is set back to 0. For the case with a stored
        // site this also makes the dialog open on it, which its single typing step needs.
        WriteProfileInt(QStringLiteral("Settings"), QStringLiteral("LastSelectedSite"), 0);
        {
            DialogAnswers answers;
            answers.answer(IDOK, QStringLiteral("CConnectDlg"));
            CConnectDlg dlg(QString(), nullptr, path);
            c.steps(dlg);
            EXPECT_EQ(dlg.DoModal(), IDOK) << c.what;
            EXPECT_EQ(dlg.GetSite().m_strHost, c.host) << c.what;
            // The one request seen is the dialog's own modal run; a message box would make it two.
            EXPECT_EQ(answers.seen().size(), 1) << c.what << ": nothing but the dialog was asked";
        }
        // As after a restart: the list holds the site as it was shown.
        CConnectDlg again(QString(), nullptr, path);
        EXPECT_EQ(ListTexts(again), QStringList{c.name}) << c.what;
        const std::vector<CFtpSite> sites = ReadSites(path);
        ASSERT_EQ(sites.size(), 1u) << c.what;
        EXPECT_EQ(sites[0].m_strHost, c.host) << c.what;
        // Cases that begin without sites typed the login through Fill(), which gives "joe". The
        // stored site keeps the "user" from Site(), since only its host was edited.
        EXPECT_EQ(sites[0].m_strLogin, c.before.empty() ? QStringLiteral("joe") : QStringLiteral("user")) << c.what;
        EXPECT_EQ(sites[0].m_strPassword, c.before.empty() ? QStringLiteral("pw") : QStringLiteral("secret")) << c.what;
        EXPECT_EQ(again.m_pHost->text(), c.host) << c.what << ": the stored site is the one shown next time";
    }
}

TEST_F(CConnectDlgTest, TheExtensionsButtonOpensTheProgramsDialog)
{
    TempDir dir;
    int opened = 0;
    // The handler is static and belongs to the class, so it is set before the dialog is built,
    // which enables the button by it.
    CConnectDlg::SetExtensionsDialog([&](QWidget* parent) {
        ++opened;
        EXPECT_NE(parent, nullptr);
    });
    {
        CConnectDlg dlg(QString(), nullptr, dir.file("SitesData.bin"));
        ASSERT_TRUE(dlg.m_pExtensions->isEnabled());
        dlg.m_pExtensions->click();
    }
    // The handler refers to the local counter and would outlive it. Left in place it would also
    // enable the button in later tests, while the fresh dialog test expects it disabled.
    CConnectDlg::SetExtensionsDialog({});
    EXPECT_EQ(opened, 1);
}

TEST_F(CConnectDlgTest, TheInfoBarMeasuresItsText)
{
    CInfobarCtrl bar;
    // The size is fixed so that the rectangle can be checked in numbers. QRect counts its bottom
    // edge inclusively, so a bar 24 high ends at 23.
    bar.resize(300, 24);
    bar.SetText(QStringLiteral("My site"));
    EXPECT_EQ(bar.textRect().left(), 1);
    EXPECT_EQ(bar.textRect().top(), 1);
    EXPECT_EQ(bar.textRect().bottom(), 23);
    EXPECT_GT(bar.textRect().right(), 23);
    // Font widths differ between systems, so the two right edges are compared with each other and
    // not with a set number.
    const int shortRight = bar.textRect().right();
    bar.SetText(QStringLiteral("My site with a much longer profile name"));
    EXPECT_GT(bar.textRect().right(), shortRight);
    // grab() renders the widget into a pixmap, so the painting code runs without a window on the
    // screen.
    EXPECT_FALSE(bar.grab().isNull());
}

} // namespace
