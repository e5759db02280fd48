#pragma once
// A compare view of the FTP compare program on a local folder and a loopback FTP server, for the
// tests that drive the view: the trees are made by each test's SetUp before Start.
#include "mosquel/view/MosquelView.h"

#include "mosquel/ftp/FtpCache.h"
#include "mosquel/ftp/testserver/LoopbackSite.h"
#include "mosquel/ftp/testserver/FtpTestServer.h"
#include "zandrel/model/DisplayFilter.h"
#include "zandrel/model/ZandrelDoc.h"

#include "Common/feedback/MessageBoxConstants.h"
#include "testsupport/DialogAnswers.h"
#include "testsupport/Sandbox.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>

#include <functional>
#include <memory>

/// Clipboard or drag data naming local files, as a file manager gives them (the caller owns it).
inline QMimeData* filesData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

class LoopbackViewFixture : public ::testing::Test {
protected:
    /// Starts the server on m_remote and a view whose left root is m_local; connects when asked.
    void Start(bool connect = true)
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
        QCoreApplication::setApplicationName(QStringLiteral("Mosquel"));
        QString why;
        m_server = FtpTestServer::startReal(m_remote.path(), ftptest::kLogin, ftptest::kPassword, 0, &why);
        ASSERT_TRUE(m_server) << why.toStdString();
        m_view = std::make_unique<CMosquelView>(nullptr, m_filter);
        m_view->resize(1200, 600);
        m_doc = std::make_unique<CZandrelDoc>(m_view->Model());
        m_doc->GetRootFolders().m_strFiles[0] = m_local.path();
        m_doc->GetRootFolders().m_nNextFile = 1;
        if (connect)
            Connect();
        else
            m_view->LoadAndFillList(m_local.path(), QString());
    }
    void Connect()
    {
        QString message;
        ASSERT_TRUE(m_view->ConnectToSite(ftptest::siteFor(m_server->port()), &message))
            << message.toStdString() << ftptest::traceText(m_view->Trace()).toStdString();
    }
    void TearDown() override
    {
        m_doc.reset();
        m_view.reset();
        m_server.reset();
        // The cache of the site outlives the view: the next test's site, listed within the same
        // second with files of the same sizes, would find this test's files current there.
        testsupport::removeTree(GetSessionCacheRoot());
    }

    /// A key pressed on the list, as the keyboard sends it.
    void PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(m_view.get(), &event);
    }
    /// A left click on a viewport point of the list, as the mouse sends it.
    void Click(const QPoint& point)
    {
        const QPointF global = m_view->viewport()->mapToGlobal(QPointF(point));
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(m_view->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(point), global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(m_view->viewport(), &release);
    }
    /// A viewport point on a row's name cell of side.
    QPoint PointOn(int row, int side) const
    {
        const QRect rect = m_view->visualRect(m_view->ListModel()->index(row, 0));
        const int x = side == 0 ? 20 : m_view->columnViewportPosition(m_view->ListModel()->columnCount() / 2) + 20;
        return {x, rect.center().y()};
    }
    /// The texts of every question or message shown while action ran (progress windows, which
    /// ask the hook for a Cancel, left out), each answered with answer.
    static QStringList BoxesOf(const std::function<void()>& action, int answer = IDOK)
    {
        testsupport::DialogAnswers answers;
        answers.always(answer);
        action();
        return Asked(answers);
    }
    static QStringList Asked(const testsupport::DialogAnswers& answers)
    {
        QStringList texts;
        for (const plat::DialogRequest& request : answers.seen()) {
            if (request.kind != QStringLiteral("CProgressWnd"))
                texts << request.text;
        }
        return texts;
    }
    static QByteArray ReadAll(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QString CacheFile(const QString& relative) const
    {
        return m_view->Session().m_strCacheFolder + u'/' + relative;
    }

    testsupport::TempDir m_local;
    testsupport::TempDir m_remote;
    DisplayFilter m_filter;
    std::unique_ptr<FtpTestServer> m_server;
    std::unique_ptr<CMosquelView> m_view;
    std::unique_ptr<CZandrelDoc> m_doc;
};
