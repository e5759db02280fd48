/*
 * Tests the dialog for extra extensions of the HTML, XML, INI and RC types by filling its four
 * edits from a scripted step and confirming. The results are read directly from the registry, and
 * a second run of the dialog shows what it reads back.
 */
#include "tabrith/dialogs/SimilarFileFormat.h"

#include "DialogTestSupport.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "editlib/syntax/TextTypes.h"
#include "platform/Registry.h"
#include "testsupport/TempRegistry.h"

#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using tabrithdialogs::ScriptedDialogs;

namespace {

QString Stored(const QString& name)
{
    plat::RegValue value;
    return plat::Registry::queryValue(plat::RegRoot::CurrentUser, UserExtensionsKeyPath(), name, value) == plat::RegOk
        ? value.text
        : QStringLiteral("<missing>");
}

class SimilarFileFormatTest : public ::testing::Test {
protected:
    int Run(const QStringList& texts, QStringList* shown = nullptr)
    {
        SimilarFileFormat dialog;
        dialogs.on("SimilarFileFormat", [&](const plat::DialogRequest& request) {
            EXPECT_EQ(request.title, "Assigining File Extensions to Similar File Format");
            // What the dialog loaded is copied before the edit is overwritten. A list shorter than
            // four fills the remaining edits with empty text.
            for (int i = 0; i < 4; ++i) {
                if (shown)
                    shown->append(dialog.Edit(i)->text());
                dialog.Edit(i)->setText(texts.value(i));
            }
            return IDOK;
        });
        return dialog.DoModal();
    }

    testsupport::TempRegistry registry;
    ScriptedDialogs dialogs;
};

TEST_F(SimilarFileFormatTest, ListsAreStoredAndReadBack)
{
    EXPECT_EQ(Run({"HHC,HHK", "", "cfg", "dlg, rc3"}), IDOK);
    EXPECT_EQ(Stored("HTML"), "HHC,HHK");
    // An emptied list is stored as an empty value, not left out.
    EXPECT_EQ(Stored("XML"), "");
    EXPECT_EQ(Stored("INI"), "cfg");
    // The blank after the comma is accepted and kept as typed.
    EXPECT_EQ(Stored("RC"), "dlg, rc3");

    QStringList shown;
    EXPECT_EQ(Run({"hhc", "", "", ""}, &shown), IDOK);
    EXPECT_EQ(shown, QStringList({"HHC,HHK", "", "cfg", "dlg, rc3"}));
    EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(SimilarFileFormatTest, AnItemThatIsNoExtensionIsRefused)
{
    ASSERT_EQ(Run({"hhc", "", "", ""}), IDOK);
    // The script answers IDOK, yet the refused list turns the result into IDCANCEL. Two lists are
    // wrong, but only the first is reported.
    EXPECT_EQ(Run({"hhc,*", "", "", "../../x"}), IDCANCEL);
    EXPECT_EQ(dialogs.messages(), QStringList({"\"*\" is not a file extension: use at most 16 letters, digits, \"_\", "
                                               "\"+\" or \"-\", without a dot."}));
    EXPECT_EQ(Stored("HTML"), "hhc") << "nothing stored";
    EXPECT_EQ(Stored("RC"), "");
}

} // namespace
