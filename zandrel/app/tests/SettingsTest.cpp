// The view's and the frame's settings under HKCU "Software\Varrick\Zandrel": names, defaults,
// what is written back at start, and what the next start reads.
#include "ZandrelTestSupport.h"

#include "zandrel/view/ComboToolBar.h"

#include "Common/ui/DropCombo.h"
#include "Common/log/ProgramLog.h"
#include "platform/Registry.h"
#include "platform/RegistryHive.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtWidgets/QHeaderView>

#include <functional>

namespace zandreltest {
namespace {

using plat::RegRoot;
using plat::RegValue;

// The trailing backslash lets Stored and Store append a section name directly, so "MRU\\Dir2Open"
// reaches a nested key in the same way as "Settings".
const QString kKey = QStringLiteral("Software\\Varrick\\Zandrel\\");

// The status of queryValue is dropped, so a failed read is not reported here. It shows only when
// the caller compares the type, number or text that comes back.
RegValue Stored(const QString& section, const QString& name)
{
    RegValue value;
    plat::Registry::queryValue(RegRoot::CurrentUser, kKey + section, name, value);
    return value;
}

// The tests call this before a frame is made, so the value is already in place when the frame and
// its view read their settings.
void Store(const QString& section, const QString& name, const RegValue& value)
{
    plat::Registry::setValue(RegRoot::CurrentUser, kKey + section, name, value);
}

class SettingsTest : public ZandrelFixture {};

// Nothing is stored first, so the fields show what the view falls back on, and the table further
// down shows what the start itself put into the registry.
TEST_F(SettingsTest, DefaultsAndWhatTheStartWritesBack)
{
    auto frame = MakeFrame();
    const CZandrelView& view = View(*frame);
    // The size is kept as a negative number whose magnitude is the pixel height; the next test
    // stores -13 and gets a font of 13 pixels.
    EXPECT_EQ(view.m_nFontSize, -11);
    EXPECT_EQ(view.m_strFontName, QStringLiteral("Tahoma"));
    EXPECT_EQ(view.m_crSame, 0u);
    EXPECT_EQ(view.m_crDiff, 255u);
    // 39680 is 0x9B00, so only the middle byte of the colour is set, while 255 fills only the
    // lowest byte and 0xFF0000 only the highest of the three.
    EXPECT_EQ(view.m_crLeftOnly, 39680u);
    EXPECT_EQ(view.m_crRightOnly, 0xFF0000u);
    EXPECT_TRUE(view.m_bUseDilutedColor);
    EXPECT_EQ(view.Model().m_nShowVersion, 0);
    EXPECT_EQ(view.m_nShowTimestamp, 1);
    EXPECT_EQ(view.Model().m_nShowSize, 1);
    EXPECT_EQ(view.Model().m_nCrcMode, 2);
    EXPECT_EQ(view.Model().m_nCrcSkipIfBig, 1);
    // The field counts bytes while the registry counts megabytes: 1048576 is one megabyte, and the
    // next test sees 5 * 1048576 stored as 5.
    EXPECT_EQ(view.Model().m_nCrcSkipSize, 1048576u);
    EXPECT_TRUE(view.m_bGridLines);
    EXPECT_TRUE(view.m_bIncludeFoldersForDiffs);
    EXPECT_TRUE(view.m_bEnableUndo);
    EXPECT_FALSE(view.m_bPerforceMenu) << "no Perforce installation";
    // Name, size and time stamp make three, since the version column is off by default.
    EXPECT_EQ(view.m_nColumnsPerSide, 3);

    struct {
        const char* section;
        const char* name;
        quint64 value;
    } written[] = {
        {"Misc.", "GridlinesEnabled", 1},          {"Settings", "IncludeFoldersForDiffs", 1},
        {"Settings", "EnablePerforceMenu", 0},     {"Misc.", "AutoRefreshDisabled", 1},
        {"Misc.", "TimerIntervalInSecond", 120},
    };
    for (const auto& w : written) {
        const RegValue value = Stored(w.section, w.name);
        // Because Stored hides a failed query, the number alone says little where 0 is expected,
        // as for EnablePerforceMenu; the type is compared as well.
        EXPECT_EQ(value.type, plat::RegType::DWord) << w.name;
        EXPECT_EQ(value.number, w.value) << w.name;
    }
}

// The test never calls SaveSettings. It changes the fields directly, lets the end of the frame
// save them, checks the registry, and then makes a second frame to see that the same values are
// read back.
TEST_F(SettingsTest, SavedAtTheEndAndReadAtTheNextStart)
{
    auto frame = MakeFrame();
    {
        // The inner block ends the life of this reference before the frame is destroyed, so
        // nothing below can use the old view by mistake.
        CZandrelView& view = View(*frame);
        view.m_nFontSize = -13;
        view.m_strFontName = QStringLiteral("DejaVu Sans");
        view.m_crSame = 0x102030;
        view.m_crDiff = 0x0000C0;
        view.m_crLeftOnly = 0x00C000;
        view.m_crRightOnly = 0xC00000;
        view.Model().m_nShowVersion = 1;
        view.Model().m_nShowSize = 0;
        view.m_bDetailTimestamp = true;
        view.Model().m_nCrcMode = 1;
        view.Model().m_nCrcSkipSize = 5 * 1048576ULL;
    }
    // The settings are saved while the frame goes away, so this has to come before the registry is
    // examined.
    frame.reset();

    struct {
        const char* name;
        // Values are compared as the registry holds them, unsigned: the font size -13 becomes 2^32
        // - 13, which is 0xFFFFFFF3. Entries the test did not change, such as CRC32SkipIfBig, must
        // be written with their defaults.
        quint64 value;
    } saved[] = {
        {"FontSize", 0xFFFFFFF3}, {"ColorSame", 0x102030}, {"ColorDiff", 0xC0},      {"ColorLeftOnly", 0xC000},
        {"ColorRightOnly", 0xC00000}, {"FileVersion", 1}, {"FileTimestamp", 1},       {"FileSize", 0},
        {"DetailTimestamp", 1},   {"DisplayProductVer", 0}, {"CompareTimestamp", 0}, {"CRC32", 1},
        {"CRC32SkipIfBig", 1},    {"CRC32SizeToSkipMBytes", 5}, {"LogEnabled", 0},   {"IncludeFoldersForDiffs", 1},
    };
    for (const auto& s : saved) {
        const RegValue value = Stored("Settings", s.name);
        EXPECT_EQ(value.type, plat::RegType::DWord) << s.name;
        EXPECT_EQ(value.number, s.value) << s.name;
    }
    EXPECT_EQ(Stored("Settings", "FontName").text, QStringLiteral("DejaVu Sans"));

    frame = MakeFrame();
    const CZandrelView& view = View(*frame);
    EXPECT_EQ(view.m_nFontSize, -13);
    EXPECT_EQ(view.m_strFontName, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(view.m_crSame, 0x102030u);
    EXPECT_EQ(view.m_crRightOnly, 0xC00000u);
    // The test never sets the diluted colour. It has to be worked out again from the loaded one at
    // the start, otherwise it would still belong to the default colour.
    EXPECT_EQ(view.m_crRightOnlyDiluted, LightenColor(0xC00000, 0x666666));
    EXPECT_EQ(view.Model().m_nShowVersion, 1);
    EXPECT_EQ(view.Model().m_nShowSize, 0);
    // The count is three again, but for another reason than by default: the version column came in
    // and the size column went out.
    EXPECT_EQ(view.m_nColumnsPerSide, 3) << "name, version, time stamp";
    EXPECT_TRUE(view.m_bDetailTimestamp);
    EXPECT_EQ(view.Model().m_nCrcSkipSize, 5 * 1048576ULL);
    EXPECT_EQ(view.font().pixelSize(), 13);
    // With a font of 13 pixels the row height is 13 + 2 = 15, so the stored font size must also
    // reach the row layout.
    EXPECT_EQ(view.verticalHeader()->defaultSectionSize(), 15) << "rows are the font height + 2";
}

// UseDilutedColor and EnableUndo are stored as the opposite of their defaults, so a view that
// ignored these sections would fail the checks.
TEST_F(SettingsTest, OtherSectionsAndTheLogSwitch)
{
    Store("Filter", "UseDilutedColor", RegValue::fromDWord(0));
    Store("Misc.", "EnableUndo", RegValue::fromDWord(0));
    Store("Misc.", "ViewNonTextWith", RegValue::fromDWord(1));
    Store("Settings", "LogEnabled", RegValue::fromDWord(1));
    // The key alone is enough to turn the Perforce menu on; no value is written under it. Without
    // the key the first test expects the menu to be off.
    plat::Registry::createKey(RegRoot::LocalMachine, QStringLiteral("Software\\Perforce"));
    auto frame = MakeFrame();
    const CZandrelView& view = View(*frame);
    EXPECT_FALSE(view.m_bUseDilutedColor);
    EXPECT_FALSE(view.m_bEnableUndo);
    EXPECT_EQ(view.m_nViewNonTextWith, 1);
    EXPECT_TRUE(g_bLogEnabled);
    EXPECT_TRUE(view.m_bPerforceMenu);
    // The log switch is a global of the process and outlives this frame, so it is put back for the
    // tests that follow.
    g_bLogEnabled = false;
}

// An answer left from an earlier run must be gone once a frame has started. The whole key has to
// disappear, not just the one value under it.
TEST_F(SettingsTest, TheRemembersAnswersLastOneRun)
{
    Store("MessageBoxes", "12345", RegValue::fromDWord(6));
    auto frame = MakeFrame();
    EXPECT_FALSE(plat::Registry::keyExists(RegRoot::CurrentUser, kKey + "MessageBoxes"));
}

TEST_F(SettingsTest, RefreshIntervalIsAtLeastTwoMinutes)
{
    struct {
        // An interval below 120 seconds is raised and the raised value is written back, so 30 and
        // 0 both become 120 in the frame and in the registry, while 600 passes unchanged.
        quint32 stored, used, after;
    } cases[] = {{30, 120, 120}, {600, 600, 600}, {0, 120, 120}};
    // Each pass makes its own frame and destroys it at the end, so an older frame cannot interfere
    // with the value stored for the next one.
    for (const auto& c : cases) {
        Store("Misc.", "TimerIntervalInSecond", RegValue::fromDWord(c.stored));
        auto frame = MakeFrame();
        EXPECT_EQ(frame->m_nRefreshInterval, c.used) << c.stored;
        EXPECT_EQ(Stored("Misc.", "TimerIntervalInSecond").number, c.after) << c.stored;
        EXPECT_FALSE(frame->IsAutoRefreshRunning()) << "off by default";
    }
}

// The list's font is the family the font database itself takes for the stored face: a face
// that is not installed is named as its installed stand-in at once, one that is installed stays.
TEST_F(SettingsTest, TheListFontIsTheFamilyTheFontDatabaseTakesForTheStoredFace)
{
    // The frame is discarded at once. Only its effect on QFont's substitution table is wanted,
    // which belongs to the whole process and is read below.
    MakeFrame();   // the view names the stand-ins of its default face when it is first made
    const QStringList installed = QFontDatabase::families();
    ASSERT_FALSE(installed.isEmpty());
    ASSERT_FALSE(QFont::substitutes(QStringLiteral("Tahoma")).isEmpty());
    // The substitutes are tried in their listed order and the first installed one wins, ignoring
    // case. The result is empty if none is installed, and the expected name then stays Tahoma.
    const QString standIn = [&] {
        for (const QString& name : QFont::substitutes(QStringLiteral("Tahoma")))
            for (const QString& family : installed)
                if (family.compare(name, Qt::CaseInsensitive) == 0)
                    return family;   // as the database spells it
        return QString();
    }();
    // The header's titles are always in the default face.
    const QString tahoma = installed.contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive) || standIn.isEmpty()
                               ? QStringLiteral("Tahoma")
                               : standIn;
    struct {
        QString stored;
        QString named;   // the family the view's font is made with
    } cases[] = {
        {QStringLiteral("Tahoma"), tahoma},
        {installed.last(), installed.last()},
        {QStringLiteral("No Such Face 7"), QStringLiteral("No Such Face 7")},
    };
    for (const auto& c : cases) {
        Store("Settings", "FontName", RegValue::fromString(c.stored));
        auto frame = MakeFrame();
        const CZandrelView& view = View(*frame);
        EXPECT_EQ(view.m_strFontName, c.stored);
        EXPECT_EQ(view.m_fontList.family(), c.named) << qPrintable(c.stored);
        QFont asked(c.stored);
        // Only the face name is stored, so the view uses its default height of 11 pixels, and the
        // font for comparison has to ask for the same.
        asked.setPixelSize(11);
        // QFont::family gives the name that was asked for, while QFontInfo gives the family really
        // used; comparing the latter shows that both requests end at the same font.
        EXPECT_EQ(QFontInfo(view.m_fontList).family(), QFontInfo(asked).family()) << qPrintable(c.stored);
        EXPECT_EQ(view.horizontalHeader()->font().family(), tahoma) << qPrintable(c.stored);
    }
}

TEST_F(SettingsTest, WindowPlacementAndHistoryComeBack)
{
    auto frame = MakeFrame();
    frame->setGeometry(QRect(30, 40, 900, 650));
    QCoreApplication::processEvents();
    // The geometry is read back after the events have run, because the window system may place the
    // window differently from what was asked. The second frame is compared with this result.
    const QRect placed = frame->geometry();
    frame->AddFolderToHistory(left.root(), 0);
    frame->AddFolderToHistory(right.root(), 1);
    frame->close();
    // The placement is read while the frame still exists, so it is close() that must have stored
    // it, not the destructor.
    const QString stored = Stored("Settings", "WindowPos").text;
    EXPECT_TRUE(stored.startsWith(QLatin1String("0,1,"))) << qPrintable(stored);
    // The registry keeps the oldest folder in MRU01 and appends newer ones, whereas the combo
    // boxes below list the newest first.
    EXPECT_EQ(Stored("MRU\\Dir2Open", "MRU01").text, left.root());
    EXPECT_EQ(Stored("MRU\\Dir2Open", "MRU02").text, right.root());
    frame.reset();

    // The frame is made directly here, so that the test itself calls RestoreWindow and sees what
    // that call brings back.
    frame = std::make_unique<CMainFrame>(filter);
    frame->RestoreWindow(SW_SHOWNORMAL);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->geometry(), placed);
    for (int side = 0; side < 2; ++side) {
        CDropCombo* combo = frame->PathCombo(side);
        // Each folder was added for one side only, yet both combo boxes must offer both. The count
        // is asserted because the item checks below depend on it.
        ASSERT_EQ(combo->count(), 2) << side;
        EXPECT_EQ(combo->itemText(0), right.root()) << "the newest first";
        EXPECT_EQ(combo->itemText(1), left.root());
        EXPECT_EQ(combo->currentText(), QString()) << "no text until a folder opens";
    }
}

// A history entry is stored in both passes, so an empty combo box means the history was not
// loaded, not that there was none. An empty placement and one with too few numbers are treated
// alike, and the window still appears.
TEST_F(SettingsTest, WithoutAPlacementTheCombosStayEmpty)
{
    for (const char* text : {"", "1,2,3"}) {
        Store("Settings", "WindowPos", RegValue::fromString(QString::fromLatin1(text)));
        Store("MRU\\Dir2Open", "MRU01", RegValue::fromString(left.root()));
        auto frame = std::make_unique<CMainFrame>(filter);
        frame->RestoreWindow(SW_SHOWNORMAL);
        EXPECT_TRUE(frame->isVisible()) << text;
        EXPECT_EQ(frame->PathCombo(0)->count(), 0) << text;
    }
}

// Settings that go together reach the file together, in one rewrite each, however many values
// they hold: the start of the frame and its view, a folder remembered in the history (a full
// one rewrites every entry), the view's settings saved, the end of the frame.
TEST_F(SettingsTest, EachGroupOfSettingsIsOneRewrite)
{
    // The history is filled up to its limit, from MRU01 for "/folder0" onwards, so that the next
    // folder added has to push the oldest out and move the others.
    for (int i = 0; i < kFolderHistorySize; ++i)
        Store("MRU\\Dir2Open", QString::asprintf("MRU%.2d", i + 1),
              RegValue::fromString(QStringLiteral("/folder%1").arg(i)));
    std::unique_ptr<CMainFrame> frame;
    // The steps share the frame by reference and depend on their order: the first one makes it,
    // the next two use it and the last one destroys it.
    const struct {
        const char* why;
        std::function<void()> step;
    } steps[] = {
        {"the frame starts", [&] { frame = MakeFrame(); }},
        {"a folder goes into the full history", [&] { frame->AddFolderToHistory(left.root(), 0); }},
        {"the view saves its settings",
         [&] {
             // A changed field gives the save something new to write, which the checks at the end
             // can recognise.
             View(*frame).m_nFontSize = -14;
             View(*frame).SaveSettings();
         }},
        {"the frame ends, the view saving its settings again",
         [&] {
             View(*frame).Model().m_nCrcMode = 1;
             frame.reset();
         }},
    };
    for (const auto& s : steps) {
        // The counter keeps running and the Store calls above have already moved it, so only the
        // difference across one step counts.
        const quint64 rewrites = plat::reg::hiveRewrites();
        s.step();
        EXPECT_EQ(plat::reg::hiveRewrites() - rewrites, 1u) << s.why;
    }
    // The newest entry takes the last slot, MRU20, after the older ones have moved up by one.
    EXPECT_EQ(Stored("MRU\\Dir2Open", "MRU20").text, left.root());
    EXPECT_EQ(Stored("Settings", "FontSize").number, quint32(-14));
    EXPECT_EQ(Stored("Settings", "CRC32").number, 1u);
}

} // namespace
} // namespace zandreltest
