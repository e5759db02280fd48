#pragma once
// Checks of a file before it is opened (with the user's messages), existence, size and time
// queries, splitting of paths at their last separator, and the paths of the running program
// and of the module that holds the calling code. Paths use "/"; a file in the root has the
// folder "/".
#include <QtCore/QString>

#include <cstdint>

/// Results of ValidateFilePath.
enum ValidateFileResult : int {
    VFP_OK = 0,
    VFP_MISSING = -1,        // "\"%s\" doesn't eixst."
    VFP_NOT_A_FILE = -2,     // "\"%s\" is not a file."
    VFP_EMPTY = -4,          // "Empty filename..."
    VFP_ACCESS_DENIED = -7,  // "\"%s\":\nAccess denied."
};

/// Checks, in this order, that the path is not empty, that something is there (a link that
/// leads nowhere counts as missing), that it is not a folder and that it opens for reading.
/// The first failure returns its code and, with showMessages, shows its text in an error box.
int ValidateFilePath(const QString& path, bool showMessages);
/// True when the path (through a link) exists and is not a folder.
bool IsExistingFile(const QString& path);
/// size = 0 first. False for an empty path or one that is not there (or does not open for
/// another reason than a denied access); true for a folder and for a file whose reading is
/// denied (size 0); else true with the low 32 bits of the file's size.
bool GetFileSize32IfExists(const QString& path, std::uint32_t& size);
/// False when the path does not exist (PathExists); otherwise true, with time set to the
/// modification time in seconds since 1970 when the status can be read.
bool GetFileModifyTime(const QString& path, std::int64_t& time);
/// True when the path's status can be read and it carries read-only (no user write bit);
/// statusRead, when given, tells whether the status could be read at all.
bool IsReadOnlyEx(const QString& path, bool* statusRead = nullptr);

/// The text before the last "/" ("/" for a name in the root); "" for an empty path or one
/// without "/".
QString GetFolderFromPath(const QString& path);
/// Splits at the last "/": folder (as GetFolderFromPath) and name. Without "/" both become
/// empty and the result is false.
bool SplitPathAtLastSeparator(const QString& path, QString& folder, QString& name);
/// The path lower-cased and split: returns the folder (as GetFolderFromPath; "" when there is
/// none, and then the name part is the whole path); extension is the text after the name
/// part's last "." and name the name part without it; without a "." in the name part, name is
/// the whole name part and extension "".
QString SplitPathLower(const QString& path, QString& name, QString& extension);

/// Full path of the running program file, and its folder.
QString GetModulePath();
QString GetModuleFolder();
/// Full path of the module that holds this code (the program, or the shared library it is
/// linked into), and its folder.
QString GetModuleInstancePath();
QString GetModuleInstanceFolder();

/// A new empty file with a unique name in the private temporary folder, created exclusively
/// (mode 0600) and left in place for the caller. Returns its full path; folder becomes the
/// temporary folder and name the file's name. "" (both outputs empty) on failure.
QString MakeTempFileParts(QString& folder, QString& name);
