// What the frame keeps in the profile: the panes' font field by field, and the window
// placement.
#include "TabrithTestSupport.h"

#include "tabrith/app/MainFrame.h"
#include "tabrith/app/ProfileExchange.h"
#include "tabrith/app/TabrithApp.h"

#include "Common/registry/RegistryHelpers.h"
#include "platform/Registry.h"

namespace tabrithtest {
namespace {

using plat::RegRoot;
using plat::RegValue;

// The base fixture's fresh registry is built before app, since base members come first, and it
// outlives app, so no test reads or leaves settings in a real profile.
class SettingsTest : public TabrithFixture {
protected:
    void Put(const QString& section, const QString& name, const RegValue& value)
    {
        // Goes round SavePaneFont and WriteWindowPos, so that a test can store a value as it
        // likes: section "Font" and name "Height" land in the value Height under the profile key
        // plus \Font.
        plat::Registry::setValue(RegRoot::CurrentUser, AppProfileKeyPath() + u'\\' + section, name, value);
    }
    CTabrithApp app; // names the program, so the profile is Tabrith's
};

TEST_F(SettingsTest, ThePaneFont)
{
    EXPECT_EQ(LoadPaneFont(), CMainFrame::DefaultFont()) << "nothing stored";

    LogFont chosen;
    chosen.height = -15;
    chosen.weight = 700;
    chosen.italic = 1;
    chosen.pitchAndFamily = 0x30;
    chosen.faceName = "DejaVu Sans Mono";
    SavePaneFont(chosen);
    EXPECT_EQ(LoadPaneFont(), chosen);

    Put("Font", "Height", RegValue::fromDWord(0));
    Put("Font", "Quality", RegValue::fromDWord(0x1FF));
    // Two fields alone were overwritten, so the rest must still come from the font saved above. Of
    // 0x1FF the low byte 0xFF is left.
    LogFont expected = chosen;
    expected.height = -11;
    expected.quality = 0xFF;
    EXPECT_EQ(LoadPaneFont(), expected) << "height 0 is the default height; a byte keeps its low 8 bits";

    // 32 characters fill a 32-character buffer and leave no room for the terminating null. The
    // whole font is then dropped, weight 700 and italic included, not the name alone.
    Put("Font", "FaceName", RegValue::fromString(QString(32, u'x')));
    EXPECT_EQ(LoadPaneFont(), CMainFrame::DefaultFont()) << "a face name too long for its buffer is none";
}

TEST_F(SettingsTest, TheWindowPlacement)
{
    // The last four numbers are left, top, right and bottom, so 10,20,610,420 gives a width of 610
    // - 10 = 600 and a height of 420 - 20 = 400. Nine numbers, or one that is no number, must
    // change nothing.
    const struct {
        QString stored;
        QRect expected; // null: the placement as it was
    } cases[] = {
        {"0,1,-1,-1,-1,-1,10,20,610,420", QRect(10, 20, 600, 400)},
        {"0,2,-1,-1,-1,-1,30,40,330,240", QRect(30, 40, 300, 200)}, // minimised comes back normal
        {"0,1,-1,-1,-1,-1,10,20,610", QRect()},
        {"0,1,-1,-1,-1,-1,10,20,610,x", QRect()},
    };
    for (const auto& c : cases) {
        Put("Settings", "WindowPos", RegValue::fromString(c.stored));
        CMainFrame frame(app);
        // Taken before the restore, because a rejected string is checked against the geometry this
        // new frame began with.
        const QRect before = frame.geometry();
        frame.RestoreWindowPos();
        EXPECT_EQ(frame.geometry(), c.expected.isNull() ? before : c.expected) << qPrintable(c.stored);
        EXPECT_FALSE(frame.isMinimized());
        EXPECT_FALSE(frame.isVisible()) << "placed, not shown";
    }

    // Written back as ten numbers that read back the same.
    CMainFrame frame(app);
    frame.setGeometry(QRect(50, 60, 500, 300));
    frame.WriteWindowPos();
    // A second frame has just the stored string to go by; the first would have the right geometry
    // even if nothing had been written.
    CMainFrame again(app);
    again.RestoreWindowPos();
    EXPECT_EQ(again.geometry(), QRect(50, 60, 500, 300));
}

} // namespace
} // namespace tabrithtest
