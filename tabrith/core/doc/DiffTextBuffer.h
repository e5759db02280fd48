#pragma once
// One side of the compare document: a ghost-line buffer that knows how its file was encoded,
// reads it with the text engine and writes it back byte for byte where nothing was edited.
//
// A save never writes into the target itself: the text goes to a new file beside it, which is
// synced and renamed over the target only when every write and the close succeeded, so a
// failed save (a full disk, a refused write) leaves the target as it was and no stray file.
#include "editlib/buffer/GhostTextBuffer.h"
#include "editlib/buffer/TextBufferFile.h"
#include "platform/FileInfo.h"

class CTabrithDoc;

class CDiffTextBuffer : public CGhostTextBuffer {
public:
    CDiffTextBuffer(CTabrithDoc* owner, int left);
    ~CDiffTextBuffer() override;

    /// Reads the file. 0 not loaded (buffer emptied; errorText set when known), 1 loaded with
    /// at most one kind of line end, 2 with several. readOnly is set to 1 when characters had
    /// to be replaced, left alone otherwise.
    int ReadSideFile(const QString& path, int& readOnly, int crlfMode, int codePage, QString& errorText);
    /// Writes the real lines. writeDirectly: path itself (temporary copies); otherwise a new file
    /// beside path renamed over it. crlfMode -1: each line's own line end when mixed line ends
    /// are allowed, else the buffer's mode. newEncoding -1 keeps the encoding (and the mark
    /// state); another encoding is written with its mark. 0 written, 1 failed (GetLastWriteError()
    /// tells why; errorText gets the system message). A read-only target of the user's own is made
    /// writable only after a Yes; anything else refuses.
    /// expected (when given): the one file the save may replace (its stamp as the target's entry
    /// shows it; exists false: only while nothing stands there); anything else there fails with
    /// kSaveTargetChanged (Common/system/SaveTarget.h) and nothing written.
    int WriteSideFile(const QString& path, bool writeDirectly, QString& errorText, int crlfMode, bool clearModified,
                      int newEncoding, const plat::FileStamp* expected = nullptr);
    /// Writes the buffer as a compare input: Unicode sides as UCS-2 little-endian with its
    /// mark, so the engine never takes a markless Unicode side for binary data; with asUnicode
    /// an 8-bit side too. False when the copy could not be written whole.
    bool SaveTempCopy(const QString& path, bool asUnicode = false);
    /// The code page the compare sees the side's text in: that of 8-bit text, UTF-8 for a
    /// Unicode side (the engine reads its UCS-2 copy as UTF-8).
    int GetCompareCodePage() const;

    /// Removes the ghost lines and the difference flags of every line.
    void ClearDiffFlags();
    /// The line's characters with its line end.
    QString GetFullLineText(int line) const;
    /// Replaces a line and its line end by text (which may end in a line end), as one or two
    /// recorded edits of action.
    void ReplaceWholeLine(ITextBufferView* pane, int line, const QString& text, int action);
    void ReplaceLineText(ITextBufferView* pane, int line, QStringView text, int action);
    /// The line end at the end of text ("" when none).
    static QString GetTextEol(const QString& text);

    void SetModified(bool modified) override;
    bool InitNew(int crlfMode = 0) override;
    bool InsertText(ITextBufferView* view, int line, int ch, QStringView text, int& endLine, int& endChar,
                    int action = UndoActionNone, bool recordUndo = true) override;
    bool DeleteText(ITextBufferView* view, int startLine, int startChar, int endLine, int endChar,
                    int action = UndoActionNone, bool recordUndo = true) override;
    bool Undo(ITextBufferView* view, TextPosition& position) override;
    bool ApplyEolModeToAllLines() override;
    bool Redo(ITextBufferView* view, TextPosition& position) override;
    void OnLineEdited(int line) override;

    int IsLeft() const { return m_left; }
    void SetTempPath(const QString& folder) { m_tempPath = folder; }
    TextFileFormat GetFormat() const { return {m_encoding, m_codePage, m_markless}; }
    int GetEncoding() const { return m_encoding; }
    bool IsMarkless() const { return m_markless; }
    /// The file holds exactly what a temporary copy of the buffer would: 8-bit text read
    /// without loss, not modified since, and the file untouched since it was read (same inode,
    /// size and change times to the nanosecond).
    bool MatchesItsFile(const QString& path) const;
    /// The system error of the last failed write (0 after a success).
    int GetLastWriteError() const { return m_lastError; }
    /// The file as it was read or last saved (its stamp taken from the file written, not from
    /// what its path leads to afterwards).
    const plat::FileStamp& GetFileStamp() const { return m_fileStamp; }
    /// Grows with every change of the text (an edit, an undo, a load).
    quint64 GetGeneration() const { return m_generation; }

protected:
    void AddUndoRecord(bool insertion, TextPosition start, TextPosition end, QStringView text, int realLines,
                       int action) override;

private:
    CTabrithDoc* m_owner;
    int m_left;
    QString m_tempPath;
    int m_encoding = 0;
    int m_codePage = 0;
    bool m_markless = false;
    bool m_loadedMixed = false;
    bool m_fileMatches = false;
    /// What the file was when it was read or written.
    plat::FileStamp m_fileStamp;
    /// Counts the changes of the text; the temporary copy is rewritten only when it moved.
    quint64 m_generation = 1;
    quint64 m_tempCopyGeneration = 0;
    bool m_tempCopyAsUnicode = false;
    QString m_tempCopyPath;
    int m_lastError = 0;
};
