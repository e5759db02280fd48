// Saves of an edited side while another program swaps the files and folders around it for
// links to an outside folder (testsupport/files/SaveRace.h): the outside folder stays byte- and
// time-identical, and no temporary file stays.
#include "brisnal/core/HexPair.h"

#include "testsupport/files/SaveRace.h"

namespace brisnal {
namespace {

class HexSaveRaceWriter : public testsupport::SaveRaceWriter {
public:
    bool Load(const QString& path) override { return m_pair.LoadSide(kLeft, path); }
    bool EditAndSave(QRandomGenerator& random) override
    {
        PieceBuffer& bytes = m_pair.Buffer(kLeft);
        const qint64 at = qint64(random.bounded(quint32(bytes.size() + 1)));
        if (random.bounded(2) == 0 && at < bytes.size())
            bytes.Overwrite(at, static_cast<unsigned char>('A' + random.bounded(26)));
        else
            bytes.Insert(at, QByteArray(1 + int(random.bounded(8)), char('a' + random.bounded(26))));
        m_pair.SetModified(kLeft, true);
        // Another file there is never replaced: the user says no.
        return m_pair.SaveSide(kLeft) == SaveResult::Saved;
    }

private:
    HexPair m_pair;
};

TEST(HexSaveRaceTest, LinksSwappedInAroundTheSavedFileLeadNowhere)
{
    testsupport::RunSaveRace("Brisnal", [] { return std::make_unique<HexSaveRaceWriter>(); }, 3, 60);
}

} // namespace
} // namespace brisnal
