// The option dialogs: what they refuse, what OK stores and what Cancel leaves alone.
#include "pellusk/app/OptionDialogs.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "Common/registry/AppProfile.h"
#include "platform/Registry.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/TempRegistry.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTreeWidget>
#include <gtest/gtest.h>

namespace pellusk {
namespace {

// The dialogs are driven from code: a test sets their controls, queues the answer to a message box
// it expects, calls OnOK() or reject() and then reads the dialog's members or the stored profile.
// The temporary registry is a member, so it is in place before SetUp empties the cache and still
// there when TearDown empties it again; values cached by one test don't reach the next.
class OptionDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
        QCoreApplication::setApplicationName(QStringLiteral("Pellusk"));
        plat::Registry::resetCache();
    }
    void TearDown() override { plat::Registry::resetCache(); }
    testsupport::TempRegistry registry;
    testsupport::DialogAnswers answers;
};

TEST(ExclusionTest, ANameIsRefusedWhenItOrItsParentOrChildIsListed)
{
    // Names are compared without regard to case and by whole folders: "Build" equals "build" and
    // "build/out" lies below it, but "buildx" merely begins with the same letters and may be
    // added.
    const QStringList rows{"src/lib", "build"};
    const struct {
        QString name, refusal;
    } cases[] = {
        {"Build", "The sub-folder \"Build\" already exists."},
        {"src", "The current sub-folder \"src\" is a parent of the existing \"src/lib\",\nso it can't be added.\n\nIt "
                "can be added once the existing parent is removed first."},
        {"build/out", "The parent of the he current sub-folder \"build/out\" already exists.\nIts parent is \"build\"."},
        {"docs", ""},
        {"buildx", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExclusionAddRefusal(rows, c.name), c.refusal) << c.name.toStdString();
    EXPECT_EQ(SplitTypedFolderNames(QStringLiteral(" a ,b;; c,")), QStringList({"a", "b", "c"}));
    EXPECT_EQ(NormalizedSkipExtensions(QStringLiteral("DLL, Exe ,pdf")), "dll,exe,pdf");
}

TEST_F(OptionDialogsTest, ExceptDirOkStoresTheListAndCancelKeepsIt)
{
    {
        CExceptDir dialog(nullptr, QStringLiteral("/w"), {QStringLiteral("old")}, false);
        ASSERT_TRUE(dialog.AddFolderName(QStringLiteral("new")));
        // The answer is queued first because the box opens inside AddFolderName(). "NEW" clashes
        // with the "new" added a moment ago, so the check covers names that OK has not stored yet.
        answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("already exists"));
        EXPECT_FALSE(dialog.AddFolderName(QStringLiteral("NEW")));
        dialog.reject();
        EXPECT_EQ(dialog.m_arrFolders, QStringList({"old"})) << "cancel changes nothing";
    }
    CExceptDir dialog(nullptr, QStringLiteral("/w"), {QStringLiteral("old")}, false);
    dialog.AddFolderName(QStringLiteral("new"));
    dialog.m_pImmediateOnly->setChecked(true);
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(dialog.m_arrFolders, QStringList({"old", "new"}));
    EXPECT_TRUE(dialog.m_bExclImmedOnly);
    EXPECT_EQ(GetLatestExclusionEntry(), "old;new");
    CExceptDir list(nullptr, QStringLiteral("/a|/b"), {}, true);
    EXPECT_FALSE(list.m_pImmediateOnly->isEnabled()) << "a folder list has no immediate folders";
}

TEST_F(OptionDialogsTest, SkipListIsStoredWithoutBlanksInLowerCase)
{
    Extensions2Skip dialog(nullptr);
    dialog.m_pEdit->setText(QStringLiteral("DLL, Exe"));
    ASSERT_TRUE(dialog.OnOK());
    // Reading the profile instead of the edit box shows that OnOK() stored the changed text.
    EXPECT_EQ(GetProfileString(kOptionsSection, QStringLiteral("SkipFileExtensions")), "dll,exe");
}

TEST_F(OptionDialogsTest, FileCriteriaOkChecksThenStores)
{
    AdvSearchOptions dialog(nullptr, CriteriaChoice{});
    dialog.m_pSizeRange->setChecked(true);
    dialog.m_pMinSize->setText(QStringLiteral("2"));
    dialog.m_pMinUnit->setCurrentIndex(1);
    dialog.m_pMaxSize->setText(QStringLiteral("0"));
    answers.answer(IDOK, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Maximum filesize cannot be 0."));
    EXPECT_FALSE(dialog.OnOK());
    // A refused OK leaves the dialog usable: the same object accepts the request once the maximum
    // is corrected.
    dialog.m_pMaxSize->setText(QStringLiteral("1"));
    dialog.m_pMaxUnit->setCurrentIndex(2);
    ASSERT_TRUE(dialog.OnOK());
    EXPECT_EQ(FormatCriteriaSummary(dialog.m_criteria), "(Date: Any, Size: 2 KB - 1 MB)");
    // The minimum was typed as 2 with unit index 1, which is KB, so it comes to 2 * 1024 = 2048
    // bytes.
    EXPECT_EQ(dialog.m_criteria.ToFileCriteria().nMinSizeBytes, 2048);

    AdvSearchOptions any(nullptr, CriteriaChoice{});
    any.m_pSizeRange->setChecked(true);
    any.m_pMinSize->setText(QStringLiteral("0"));
    any.m_pMaxSize->setText(QStringLiteral("-1"));
    // Answering No is no refusal: OnOK() still succeeds, but the typed range is dropped.
    answers.answer(IDNO, QStringLiteral("CMessageBoxDialog"), QStringLiteral("Do you want to specify its range?"));
    ASSERT_TRUE(any.OnOK());
    EXPECT_EQ(any.m_criteria.nSizeMode, 0) << "No goes back to any size";
    // Both queued boxes must have opened; one that failed to appear would leave its answer unused.
    EXPECT_EQ(answers.unusedAnswers(), 0);
}

} // namespace
} // namespace pellusk
