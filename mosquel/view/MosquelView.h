#pragma once
// CMosquelView: the compare view of the FTP compare program. It is the folder compare's view
// (CZandrelView) with the FTP form of the record: the left side is a local folder, the right
// side the local cache of a folder on an FTP site, each read through its own file system
// (MosquelSideFileSystem), compared by the FTP rule (MosquelStatusRule.h) and drawn with the
// FTP images and the colour of pairs that are not compared. It owns the FTP session (the main
// connection, the cache folder, the protocol trace) and lists a remote folder into its cache
// before the folder is read: when the remote root is chosen, when a folder is expanded and
// when the comparison is refreshed from the server.
#include "zandrel/view/ZandrelView.h"

#include "mosquel/ftp/FtpCacheBuilder.h"
#include "mosquel/ftp/FtpSession.h"
#include "mosquel/ftp/TraceLines.h"
#include "mosquel/view/MosquelSideFileSystem.h"

#include <QtCore/QStringList>

class CMosquelView : public CZandrelView {
    Q_OBJECT

public:
    CMosquelView(CFolderViewFrame* frame, const DisplayFilter& filter, QWidget* parent = nullptr);
    ~CMosquelView() override;

    // ---- Settings (HKCU "Software\Varrick\Mosquel") ----------------------------------------
    int m_nFileVersion = 1;             ///< "FileVersion": the version columns
    bool m_bDeleteRowOfGoodXfer = true; ///< "DeleteRowOfGoodXfer"
    bool m_bFullLog = false;            ///< "FullLog"
    /// Size limit of the files a listing into the cache downloads ("CacheDownloadSizeKB" x 1024).
    qint64 m_nCacheDownloadLimit = 10240;
    /// File transfer mode of this run: 0 auto detection, 1 text, 2 binary (not stored).
    int m_nFtpTransferMode = 0;
    void LoadMosquelSettings();
    void SaveMosquelSettings();

    // ---- The FTP session ---------------------------------------------------------------
    CFtpSession& Session() { return m_session; }
    TraceLines& Trace() { return m_trace; }
    bool IsConnected() const { return m_session.m_pFtpConnection != nullptr; }
    /// The remote folder shown as the right root ("" while none is).
    const QString& RemoteRoot() const { return m_strRemoteRoot; }
    /// Connects to the site and shows its initial folder as the right root. message receives
    /// the text to show when the connection could not be made. True when connected.
    bool ConnectToSite(const CFtpSite& site, QString* message = nullptr);
    /// Closes the connection; the right side of the list goes.
    void DisconnectFtp();
    /// Lists the remote folder into the cache and makes it the right root; the remote root
    /// changes only when that worked. A path that would leave the cache (an element "..", a
    /// control character) is refused with a message. True when the folder is shown.
    bool ScanFtpFolder(const QString& remoteFolder);
    /// The text typed into the remote folder box (Enter): ScanFtpFolder of it.
    bool GoToTypedFtpFolder(const QString& text);
    /// The text typed into the local folder box: that folder becomes the left root.
    bool OpenTypedLocalFolder(const QString& text);
    /// Lists the remote root and every remote folder shown open into the cache again, then
    /// brings the list up to date with both sides. True when every listing worked.
    bool RefreshFromServer();

    // ---- The tree --------------------------------------------------------------------------
    /// Replaces the tree and the list by the first level of the two roots (the right one may
    /// be empty).
    void LoadAndFillList(const QString& left, const QString& right);
    /// Expands the folder of a row as a click on its expander box does.
    bool ExpandRow(int row);
    /// Collapses the folder of a row.
    void CollapseRow(int row);
    /// The row of the record whose name and kind match at depth (level 1 is the top), searched
    /// in the rows; -1 when none.
    int FindRow(const QString& name, int type) const;
    /// The remote folder of a record's right side ("" when it has none): the site's path of the
    /// folder that holds it.
    static QString ItemFtpPath(const struct_TreeItem* item);
    /// One line per list row: indent, kind ("D" or "F"), status, the texts of every column (the
    /// left side's, then the right side's, "|" between them) and the two images.
    QStringList DumpRows() const;

    // ---- CFolderCompareHost ----------------------------------------------------------------
    bool PrepareFolderRead(struct_TreeItem* item) override;
    void SetStatusPaneText(int pane, const QString& text) override;

    /// Frees the tree and saves the settings (the end of a session).
    void ResetFileList();

private:
    /// Gives every record below parent with a right side its remote folder.
    void assignFtpPaths(struct_TreeItem* parent);
    /// Lists remoteFolder (ending in "/") into the cache; the builder's result.
    int listIntoCache(const QString& remoteFolder, bool force);
    void relistOpenFolders(struct_TreeItem* parent, bool& ok);
    RootFolders* roots() { return Model().GetRootFolders(); }

    TraceLines m_trace;
    CFtpSession m_session{&m_trace};
    CFtpCacheBuilder m_cacheBuilder{m_session};
    MosquelSideFileSystem m_localSide;
    MosquelSideFileSystem m_cacheSide;
    QString m_strRemoteRoot;
};
