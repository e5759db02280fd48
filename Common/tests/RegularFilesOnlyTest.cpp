// Every reader of a file's content refuses a FIFO without opening it: the open alone would
// release a writer waiting on the FIFO, which then dies of SIGPIPE when the reader goes.
#include "Common/files/FileCopy.h"
#include "Common/files/MappedFile.h"
#include "Common/text/MappedText.h"
#include "Common/text/TextEncoding.h"
#include "Common/text/TextFile.h"
#include "platform/FileRead.h"
#include "platform/PathEncoding.h"
#include "testsupport/SpecialFiles.h"
#include "testsupport/TempDir.h"
#include "testsupport/TreeBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

using namespace Qt::StringLiterals;

TEST(RegularFilesOnly, AFifoWithAWaitingWriterIsNeverOpened)
{
    struct Case {
        const char* why;
        // Each lambda reduces its reader's own way of reporting failure, such as a null pointer, a
        // null string or an error code, to one bool.
        std::function<bool(const QString&)> read;   // true when it read something
    };
    const Case cases[] = {
        {"the encoding probe", [](const QString& p) {
             TextEncoding encoding = TE_UNDETERMINED;
             bool bom = false;
             return DetectTextEncoding(p, encoding, bom) != TP_OPEN_FAILED;
         }},
        {"a whole text file", [](const QString& p) { return !ReadTextFile(p).isNull(); }},
        {"a text stream for reading", [](const QString& p) { return OpenTextFile(p, u"r"_s, TE_ANSI, false) != nullptr; }},
        {"a text stream for appending", [](const QString& p) { return OpenTextFile(p, u"a"_s, TE_ANSI, false) != nullptr; }},
        {"the head of a text in memory", [](const QString& p) {
             CMappedText text;
             // Either sign counts as having read: a returned text, or a text class that is no
             // longer 0.
             return text.Load(p, 0, 0) != nullptr || text.textClass() != 0;
         }},
        {"a mapped file", [](const QString& p) {
             MappedFile file;
             file.path = p;
             // The result is saved before the close, which runs whether or not the open worked.
             const bool opened = MappedFile_Open(file);
             MappedFile_Close(file, -1, false);
             return opened;
         }},
        {"a copy", [](const QString& p) { return CopyEntryReplacing(p, p + u".copy"_s) == 0; }},
        {"a whole file", [](const QString& p) {
             QByteArray bytes;
             return plat::readWholeFile(p, bytes);
         }},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const QString fifo = dir.file(u"fifo"_s);
        {
            // The inner block ends the watch and then the writer while the FIFO still has its
            // name; the unlink comes after.
            const testsupport::FifoWithWaitingWriter writer(fifo);
            testsupport::OpenWatch watch(fifo);
            // A false result alone would not do, since a reader could open the FIFO, notice what
            // it is and then give up. The watch covers that case.
            EXPECT_FALSE(c.read(fifo));
            EXPECT_FALSE(watch.opened()) << "the waiting writer was released";
        }
        ::unlink(plat::encodePath(fifo).constData());
    }
}

} // namespace
