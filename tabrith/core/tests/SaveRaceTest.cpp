// Saves of an edited side while another program swaps the files and folders around it for
// links to an outside folder (testsupport/files/SaveRace.h): the outside folder stays byte- and
// time-identical, and no temporary file stays.
#include "DocTestUtil.h"

#include "testsupport/files/SaveRace.h"

namespace {

class TabrithSaveRaceWriter : public testsupport::SaveRaceWriter {
public:
    explicit TabrithSaveRaceWriter(QString other) : m_other(std::move(other)) {}
    bool Load(const QString& path) override
    {
        m_path = path;
        return m_doc.OpenDocuments(path, m_other, 0, 0, 0, 0) == 0;
    }
    bool EditAndSave(QRandomGenerator& random) override
    {
        CDiffTextBuffer& buffer = m_doc.GetBuffer(true);
        const int line = int(random.bounded(quint32(buffer.GetLineCount())));
        int endLine = 0, endChar = 0;
        buffer.InsertText(nullptr, line, 0, QString(QChar(u'a' + int(random.bounded(26)))), endLine, endChar);
        int outcome = 0;
        m_doc.TrySaveSide(m_path, outcome, true);
        return outcome == 1;
    }

private:
    CTabrithDoc m_doc;
    QString m_path;
    QString m_other;
};

using SaveRaceTest = DocFixture;

TEST_F(SaveRaceTest, LinksSwappedInAroundTheSavedFileLeadNowhere)
{
    // Every question is answered no: another file is never replaced, a failed save not retried.
    answers.always(IDNO, kBoxKind);
    const QString other = write("other.txt", "first line\n");
    testsupport::RunSaveRace("Tabrith", [&] { return std::make_unique<TabrithSaveRaceWriter>(other); }, 3, 60);
}

} // namespace
