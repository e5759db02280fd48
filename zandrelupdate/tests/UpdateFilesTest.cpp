// The list's lines of the files it offers ("name=version;size;sha256"), and the check of a
// downloaded file right before it is used.
#include "UpdateTestSupport.h"

#include "zandrelupdate/core/UpdateFiles.h"

#include "platform/PathEncoding.h"
#include "testsupport/TempDir.h"

#include <QtCore/QCryptographicHash>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kSha = QByteArray("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

TEST(UpdateFiles, ALineIsTakenOnlyWithAVersionASizeAndASha256)
{
    struct Case {
        QByteArray value;
        bool taken;
        const char* why;
    } const cases[] = {
        {"6.2.1;48213;" + kSha, true, "the three fields"},
        {" 6.2.1 ; 48213 ; " + kSha.toUpper(), true, "blanks around fields, hex in capitals"},
        {"6.2.1;2147483648;" + kSha, true, "the largest size"},
        {"6.2.1;2147483649;" + kSha, false, "larger than a download may be"},
        {"6.2.1;0;" + kSha, false, "an empty file is no archive"},
        {"6.2.1;-5;" + kSha, false, "a negative size"},
        {"6.2.1;+5;" + kSha, false, "a sign is no digit"},
        {"6.2.1;5k;" + kSha, false, "not a number"},
        {";48213;" + kSha, false, "no version"},
        {"6.2.1;48213;" + kSha.left(63), false, "63 hex digits"},
        {"6.2.1;48213;" + kSha.left(63) + 'g', false, "not hex"},
        {"6.2.1;48213", false, "no SHA-256"},
        {"6.2.1;48213;" + kSha + ";x", false, "a fourth field"},
        {"", false, "nothing"},
    };
    for (const Case& c : cases) {
        QString problem;
        const std::optional<UpdateFile> file = ParseUpdateFileLine(QStringLiteral("tolvery.zip"), QString::fromLatin1(c.value), &problem);
        EXPECT_EQ(file.has_value(), c.taken) << c.why;
        EXPECT_EQ(problem.isEmpty(), c.taken) << c.why << ": a refused line says why";
        if (file && c.taken) {
            EXPECT_EQ(file->version, QStringLiteral("6.2.1")) << c.why;
            EXPECT_EQ(file->sha256, QByteArray::fromHex(kSha)) << c.why;
        }
    }
}

TEST(UpdateFiles, TheLineIsLookedUpInItsSectionByName)
{
    const UpdatesList list = UpdatesList::Parse("[Zandrel]\nzandrel_setup.exe=6.2;10;" + kSha + "\n[Files]\nTolvery.zip=6.2.1;48213;" + kSha
                                                + "\nbroken.zip=6.2\n");
    struct Case {
        const char* name;
        bool found;
        const char* message;
    } const cases[] = {
        {"tolvery.zip", true, ""},
        {"zandrel_setup.exe", false, "does not name zandrel_setup.exe"},
        {"broken.zip", false, "<version>;<size>;<SHA-256>"},
    };
    for (const Case& c : cases) {
        QString problem;
        const std::optional<UpdateFile> file = FindUpdateFile(list, QString::fromLatin1(c.name), &problem);
        EXPECT_EQ(file.has_value(), c.found) << c.name;
        EXPECT_TRUE(problem.contains(QLatin1String(c.message))) << c.name << ": " << qPrintable(problem);
    }
}

TEST(UpdateFiles, OnlyPlainNamesStayInTheDownloadFolder)
{
    EXPECT_TRUE(IsPlainFileName(QStringLiteral("zandrel6.2_chm.zip")));
    for (const char* name : {"", ".", "..", "../x.zip", "a/b.zip", "/etc/passwd"})
        EXPECT_FALSE(IsPlainFileName(QString::fromLatin1(name))) << name;
}

TEST(UpdateFiles, ADownloadedFileIsUsedOnlyWithItsSizeAndSha256)
{
    testsupport::TempDir dir;
    const QString folder = dir.file(QStringLiteral("downloads"));
    ::mkdir(plat::encodePath(folder).constData(), 0700);
    const QByteArray content = QByteArray("archive bytes ").repeated(10000);
    const QString path = folder + QStringLiteral("/tolvery.zip");
    updatetest::WriteTree(folder, {{QStringLiteral("tolvery.zip"), content}});
    const QByteArray sha = QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    ::symlink(plat::encodePath(path).constData(), plat::encodePath(folder + QStringLiteral("/link.zip")).constData());

    struct Case {
        const char* name;
        UpdateArchive archive;
        const char* message; // "" when it is used
    } const cases[] = {
        {"the listed file", {path, content.size(), sha}, ""},
        {"another size", {path, content.size() + 1, sha}, "not the 140001"},
        {"another SHA-256", {path, content.size(), QByteArray(32, '\1')}, "SHA-256 differs"},
        {"a link to it", {folder + QStringLiteral("/link.zip"), content.size(), sha}, "not a file"},
        {"missing", {folder + QStringLiteral("/gone.zip"), content.size(), sha}, "missing"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(CheckDownloadedFile(c.archive).contains(QLatin1String(c.message))) << c.name << ": " << qPrintable(CheckDownloadedFile(c.archive));
    EXPECT_TRUE(CheckDownloadedFile(cases[0].archive).isEmpty());

    ::chmod(plat::encodePath(folder).constData(), 0777);
    EXPECT_TRUE(CheckDownloadedFile({path, content.size(), sha}).contains(QLatin1String("may be written by other users")));
}

} // namespace
