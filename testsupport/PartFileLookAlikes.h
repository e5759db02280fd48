#pragma once
// A folder as a writer of the suite finds it: a user's files that merely have the names of the
// suite's temporary files (platform/PartFile.h), a part file that a killed writer left (marked,
// held by no one) with its link, and one that a running writer holds. A write into the folder
// removes the killed writer's only; every other stays.
#include "platform/FileInfo.h"
#include "platform/PartFile.h"
#include "platform/Paths.h"
#include "testsupport/PartFiles.h"
#include "testsupport/TreeBuilder.h"

#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

class PartFileLookAlikes {
public:
    /// Plants them all in folder (which must exist).
    explicit PartFileLookAlikes(const QString& folder)
    {
        TreeBuilder tree(folder);
        for (const char* name : {".zandrel-1.part", ".zandrel-cafe.part", ".zandrel-0123456789abcdef.part"}) {
            tree.file(QString::fromLatin1(name), "the user's");
            m_users << tree.path(QString::fromLatin1(name));
        }
        tree.symlink(QStringLiteral(".zandrel-beef.link"), QStringLiteral("nowhere"));
        m_users << tree.path(QStringLiteral(".zandrel-beef.link"));
        m_stale = PlantStalePartFile(folder, &m_staleLink);
        m_live = std::make_unique<plat::PartFile>();
        EXPECT_EQ(m_live->create(folder), 0);
    }

    /// Expects the user's files and the live writer's part file there, the killed writer's gone.
    void ExpectOnlyTheKilledWritersGone() const
    {
        for (const QString& user : m_users)
            EXPECT_TRUE(plat::pathExists(user)) << "a user's file stays: " << qPrintable(user);
        EXPECT_TRUE(plat::pathExists(m_live->path())) << "a running writer's part file stays";
        EXPECT_FALSE(plat::pathExists(m_stale)) << "a killed writer's part file goes";
        EXPECT_FALSE(plat::pathExists(m_staleLink)) << "and the link it guarded";
    }

    /// The names of what stays there (the user's files and the running writer's part file).
    QStringList StayingNames() const
    {
        QStringList names;
        for (const QString& user : m_users)
            names << plat::fileName(user);
        names << QString::fromUtf8(m_live->name());
        names.sort();
        return names;
    }

private:
    QStringList m_users;
    QString m_stale;
    QString m_staleLink;
    std::unique_ptr<plat::PartFile> m_live;
};

} // namespace testsupport
