#include "BrisnalTestSupport.h"

#include "platform/PathEncoding.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <fcntl.h>
#include <unistd.h>

namespace brisnaltest {

BrisnalFixture::BrisnalFixture()
{
    // The view is built later, in the derived fixture's constructor, so it already finds these
    // names set.
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Brisnal"));
}

BrisnalFixture::~BrisnalFixture() = default;

QString BrisnalFixture::Write(const QString& name, const QByteArray& content) const
{
    const QString path = dir.file(name);
    const int fd = ::open(plat::encodePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function cannot
    // do.
    EXPECT_GE(fd, 0) << name.toStdString();
    if (fd >= 0) {
        EXPECT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }
    return path;
}

QByteArray BrisnalFixture::Read(const QString& path)
{
    // A file that cannot be opened gives the same empty result as an empty one.
    QByteArray content;
    const int fd = ::open(plat::encodePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return content;
    char block[65536];
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) > 0;)
        content.append(block, n);
    ::close(fd);
    return content;
}

QStringList BrisnalFixture::Messages() const
{
    QStringList texts;
    for (const plat::DialogRequest& request : answers.seen()) {
        if (request.kind == QStringLiteral("CMessageBoxDialog"))
            texts << request.text;
    }
    return texts;
}

// frame is declared before view, so it exists when the view is built and outlives it.
ViewFixture::ViewFixture() : view(std::make_unique<CBrisnalView>(frame))
{
    view->OnInitialUpdate();
    // Wide enough for both sides' columns whatever the width of the font here.
    view->resize(view->HexCtrl()->LayoutWidth(2), 300);
    view->show();
    Ctrl().CalcLayout();
}

ViewFixture::~ViewFixture() = default;

void ViewFixture::Open(const QString& leftPath, const QString& rightPath)
{
    view->m_strPath[0] = leftPath;
    view->m_strPath[1] = rightPath;
    view->OpenFiles(leftPath, rightPath);
    Ctrl().CalcLayout();
}

void ViewFixture::Key(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(&Ctrl(), Qt::Key(key), modifiers);
}

void ViewFixture::Type(const QString& text)
{
    for (QChar ch : text)
        QTest::keyClicks(&Ctrl(), QString(ch));
}

} // namespace brisnaltest
