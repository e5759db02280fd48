#pragma once
// Where the compare view of the FTP compare program sends a file or a file pair that the user
// opens, decided without widgets, and the check that keeps an edited copy of a remote file from
// silently overwriting a file that changed on the site meanwhile.
//
// A remote file exists here only as its copy in the connection's cache folder. A text pair with
// a cached side goes to a text compare job (the text compare program is waited for and the
// cached copies it saved are uploaded back); a text pair of local files goes to the text compare
// program at once. A non-text pair goes to the document viewer or the hex program (left file
// first), or, when neither is there, to the checksum verdict. A single non-text file goes to the
// desktop's opener or to the chosen sibling program, by a setting of its own; the opener never
// gets an executable without a question asked every time (the view asks).
#include "zandrel/view/Launcher.h"

#include <QtCore/QString>

enum class LaunchRoute {
    Nothing,        ///< no program for it (the text compare program is not installed)
    TextCompareJob, ///< a job: fetch the cached sides, wait for the program, upload the saved ones
    TextCompareNow, ///< start (the text compare program on local files) and do not wait
    Viewer,         ///< start the document viewer
    Hex,            ///< start the hex program
    Checksum,       ///< show the checksum verdict of the pair
    NativeApp,      ///< open the one file with the desktop's opener
};

struct LaunchInput {
    QString left;           ///< full path, empty when the item has no left side
    QString right;          ///< full path (a cache path), empty when none
    bool leftBinary = false;
    bool rightBinary = false;
    bool leftInCache = false;
    bool rightInCache = false;
    QString tabrithPath;    ///< empty when not installed
    QString tolveryPath;
    QString brisnalPath;
    int viewNonTextWith = 0;   ///< 0 the document viewer, 1 the hex program
    int singleNonTextWith = 0; ///< one non-text file: 0 the desktop's opener, 1 the sibling program
};

struct LaunchPlan {
    LaunchRoute route = LaunchRoute::Nothing;
    ProgramStart start;   ///< the program and its arguments, for the routes that start one
};

LaunchPlan PlanLaunch(const LaunchInput& input);

/// The state of a remote file as the site reports it (size and modification time); -1 where
/// the site did not say. missing: the site has no such file.
struct RemoteFileState {
    qint64 size = -1;
    qint64 modified = -1;
    bool missing = false;
};

/// True when the site's file is not the one the copy was taken from: it is gone, or its size
/// or time differ where both reports carry them. A report without any fact counts as changed.
bool RemoteChangedMeanwhile(const RemoteFileState& before, const RemoteFileState& now);
/// The question asked before such a file is overwritten by the edited copy.
QString ChangedMeanwhileQuestion(const QString& remotePath);
/// The size question before a big remote file is downloaded to be opened (5,000,000 bytes and
/// more).
QString BigDownloadQuestion(qint64 size);
inline constexpr qint64 kBigDownloadSize = 5000000;
