#include "Common/text/StringTable.h"

#include <QtCore/QHash>

#include <mutex>

namespace {

// One line per text, in any order; the table test rejects a number that appears twice.
constexpr StringTableEntry kStrings[] = {
    // The folder compare program: folder pickers, expanding folders, sibling programs.
    {129, u"Select the FIRST folder."},
    {130, u"Select the SECOND folder."},
    {185, u"Reading folder(s)..."},
    {254, u"Setting GUI attributes..."},
    // The undo engine of the folder compare program: clean-up, the undo-list box, failures.
    {225, u"RENAME: none"},
    {226, u"COPY(DIR):"},
    {227, u"deleting %s"},
    {228, u"COPY(FILE):"},
    {229, u"DELETE(DIR):"},
    {230, u"deleting [0] %s"},
    {231, u"deleting [1] %s"},
    {232, u"DELETE(FILE):"},
    {233, u"Cleaning Next child (%d files) Undo records [#%d]..."},
    {234, u"Cleaning Next Undo records [#%d]..."},
    {235, u"Cleaning Undo records..."},
    {236, u"for each list"},
    {237, u"for main"},
    {238, u"There is no UNDO history."},
    {239, u"... and more ..."},
    {240, u"Undo list"},
    {241, u"Undo item will stay in the list."},
    {243, u"OP#[%.4d] 2/2 MoveFile from\n\"%s\"\nto\n\"%s\"\n&from\n\"%s\"\nto\n\"%s\"\nfailed.\n\n%s"},
    {245, u"OP#[%.4d] 1/1 MoveFile from\n\"%s\"\nto\n\"%s\"\nfailed.\n\n%s"},
    {248, u"OP#[%.4d] 1/%d Deletefolder\n\"%s\"\nfailed.\n\n%s"},
    {251, u"OP#[%.4d] 1/%d RemoveFile\n\"%s\"\nfailed.\n\n%s"},
    {253, u"OP#[%.4d] 2/2 MoveFile from\n\"%s\"\nto\n\"%s\"\nfailed.\n\n%s"},
    // The text report of the folder list.
    {322, u"\"%s\" has been successfully created...\nDo you want to view it?"},
    {323, u"Version: "},
    {324, u"Time: "},
    {325, u"Size: "},
    {326, u" bytes"},
    {327, u"No output created."},
    // The undo history dialog.
    {334, u"Last Action"},
    {335, u"# Files"},
    {336, u"File/Folder(s)"},
    {337, u"Delete (from "},
    {338, u"Copy (to "},
    {339, u"Rename (in "},
    {340, u"Both)"},
    {341, u"Left)"},
    {342, u"Right)"},
    {343, u"Undo items must start from the top and consecutive.\nPlease select the item(s) again."},
    {345, u"None of Undo item selected."},
    {347, u"Tolvery %s doesn't exist."},
    {348, u"Tolvery name is empty."},
    {349, u"Tabrith %s doesn't exist."},
    {350, u"Tabrith name is empty."},
    // The folder listings and the missing-files report.
    {7001, u"Processing \n%s..."},
    {7022, u"One or more directory below is not a directory\nor does not exist:\n%s\n%s"},
    {7023, u"There is no missing file!"},
    {7024, u"\nAdditional Files in %s:\n\n"},
    {7025, u"Reporting\n%s"},
    // The progress window's button.
    {7026, u"Cancel"},
    // The message box's buttons and its check box.
    {9001, u"&Ok"},
    {9002, u"&Cancel"},
    {9003, u"&Abort"},
    {9004, u"&Retry"},
    {9005, u"&Ignore"},
    {9006, u"Ignore &all"},
    {9007, u"&Yes"},
    {9008, u"Yes to &all"},
    {9009, u"&No"},
    {9010, u"No to a&ll"},
    {9011, u"&Continue"},
    {9012, u"&Skip"},
    {9013, u"Skip &all"},
    {9014, u"&Help"},
    {9015, u"Don't display this &message again during this session."},
    {9016, u"Don't ask this &question again during this session."},
    // The folder list's column headers.
    {9024, u"Filename"},
    {9025, u"Version"},
    {9026, u"Timestamp"},
    {9027, u"Size"},
    // Reading and comparing two folder trees.
    {9031, u"Processing"},
    {9032, u"skipped"},
    {9033, u"Assigning Diff status for\n%s"},
    {9034, u"Reading %s..."},
    // The editor's undo step names.
    {8619, u"Unknown"},
    {8620, u"Paste"},
    {8621, u"Delete Selection"},
    {8622, u"Cut"},
    {8623, u"Delete"},
    {8624, u"Typing"},
    {8625, u"Backspace"},
    {8626, u"Indent"},
    {8627, u"Drag And Drop"},
    {8628, u"Replace"},
    {8629, u"Auto Indent"},
    {9035, u"Setting Diff status and indent values..."},
    {9048, u"Assigning indent for\n%s"},
    {16816, u"Scanning files..."},
    {16818, u"Copying Left to Right"},
    {16819, u"Copying Right to Left"},
    // The search program's regular expressions: compile errors and the Find command's message.
    {1213, u"Out of memory"},
    {1214, u"closing brace was expected"},
    {1215, u"A closing parenthesis was expected"},
    {1216, u"A closing bracket was expected"},
    {1217, u"An unspecified fatal error occurred"},
    {1218, u"A range expression was empty"},
    {1219, u"A backreference was made to a group that did not exist"},
    {1220, u"An invalid range was specified"},
    {1221, u"A possibly empty * or + was detected"},
    {1222, u"The input string was invalid"},
    {1223, u"Search string containing regular expression is invalid:\n%s\n\nPlease correct it first."},
    // The search program's status line after a search.
    {1231, u"Searching complete (%d files found)"},
    {1233, u"Searching complete (%d matches in %d files found)"},
    {1236, u"\"Replace all\" complete (%d matches in %d files)"},
    {17237, u"Unable to backup original file:\n%1\n\nContinue anyway?"},
};

const QHash<int, QString>& table()
{
    static const QHash<int, QString> byId = [] {
        QHash<int, QString> h;
        h.reserve(int(std::size(kStrings)));
        for (const StringTableEntry& e : kStrings)
            h.insert(e.id, QString::fromUtf16(e.text));
        return h;
    }();
    return byId;
}

// Overrides exist only while a test holds one; the lock keeps lookups from worker threads safe.
std::mutex g_overrideMutex;
QHash<int, std::optional<QString>> g_overrides;

std::optional<QString> lookUp(int id)
{
    {
        std::lock_guard lock(g_overrideMutex);
        if (!g_overrides.isEmpty()) {
            auto it = g_overrides.constFind(id);
            if (it != g_overrides.constEnd())
                return *it;
        }
    }
    auto it = table().constFind(id);
    if (it == table().constEnd())
        return std::nullopt;
    return *it;
}

} // namespace

QString LoadResString(int id)
{
    return lookUp(id).value_or(QString());
}

QString LoadResString(int id, const QString& fallback)
{
    return lookUp(id).value_or(fallback);
}

bool HasResString(int id)
{
    return lookUp(id).has_value();
}

std::span<const StringTableEntry> StringTableEntries()
{
    return kStrings;
}

ScopedStringOverride::ScopedStringOverride(int id, std::optional<QString> text) : m_id(id)
{
    std::lock_guard lock(g_overrideMutex);
    auto it = g_overrides.find(id);
    if (it != g_overrides.end()) {
        m_hadPrevious = true;
        m_previous = *it;
    }
    g_overrides.insert(id, std::move(text));
}

ScopedStringOverride::~ScopedStringOverride()
{
    std::lock_guard lock(g_overrideMutex);
    if (m_hadPrevious)
        g_overrides.insert(m_id, m_previous);
    else
        g_overrides.remove(m_id);
}
