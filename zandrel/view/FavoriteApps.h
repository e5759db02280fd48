#pragma once
// CFavoriteApps: "My Favorite Applications", the short list of outside programs a listed file
// can be opened with. Each entry is a command template (platform/CommandTemplate.h): the
// program's path in double quotation marks, then its options, with "%1" standing for the file.
// The list lives in HKCU "Software\Varrick\Zandrel\FavoriteApps" as "App0" to "App9".
//
// DoModal asks the dialog answer hook first (kind "CFavoriteApps", id 136); an answer of IDOK
// picks the selected entry as OK does. IDOK means an entry was chosen: the owner's favourite
// command then holds it, always with "%1" in it.
#include <QtWidgets/QDialog>

class QListWidget;
class QPushButton;

class CFavoriteApps : public QDialog {
public:
    static constexpr int kMaxEntries = 10;

    /// favoriteCommand is the owner's text that receives the chosen entry (may be null); it is
    /// emptied when the dialog opens.
    CFavoriteApps(QWidget* owner, QString* favoriteCommand);

    int DoModal();

    /// Reads the stored entries (positions 0 to 9, gaps skipped) into the list.
    bool OnInitDialog();
    /// Add while fewer than ten entries; Delete and OK while an entry is selected.
    void EnableButtons();
    /// Replaces the stored list by the entries shown, numbered from 0 in list order.
    void SaveList();
    /// The file picker, then AddApplication with its choice.
    void OnAddApplication();
    /// Appends program (quoted) as a new selected entry. False with a message for an empty path
    /// or a program already listed (compared without regard to case).
    bool AddApplication(const QString& program);
    /// Edits the selected entry's options in the one-line edit dialog.
    void OnAddOptions();
    /// Replaces the selected entry by text as typed, keeps it selected and saves.
    void ReplaceSelectedEntry(const QString& text);
    void OnDeleteFromList();
    /// Picks the selected entry: its program must exist, else it is taken off the list shown.
    void OnOK();
    void OnHelp();

    QStringList Entries() const;
    QListWidget* List() const { return m_wndList; }
    QString ChosenCommand() const { return m_strChosen; }

    /// The program of an entry: its first argument; empty when the entry cannot be split.
    static QString ProgramOfEntry(const QString& entry);

private:
    QString* m_pFavoriteCommand;
    QString m_strChosen;
    QListWidget* m_wndList;
    QPushButton* m_btnAdd;
    QPushButton* m_btnOptions;
    QPushButton* m_btnDelete;
    QPushButton* m_btnOK;
    int m_nCount = 0;
    bool m_bTaken = false;
};

/// Starts a favourite command for the file at path, without a shell: the command is split by
/// the command-template rule, every "%1" in it is replaced by the path (which so stays one
/// argument, whatever it holds) and the program is started with that argument list. A path
/// that begins with "-" is passed as "./" + path, so it is never read as an option. False with
/// errorText when the command cannot be split, is empty, or the program did not start.
bool StartFavoriteCommand(const QString& command, const QString& path, QString* errorText = nullptr);
