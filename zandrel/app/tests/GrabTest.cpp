// A picture of the main window with expanded folders of every status, saved as a PNG in
// $ZANDREL_GRAB_DIR (else the test's temporary folder) for a look by eye; the test itself checks
// that the status colours and the connector lines were drawn.
#include "ZandrelTestSupport.h"

#include <QtCore/QDir>
#include <QtGui/QImage>
#include <QtGui/QPixmap>

namespace zandreltest {
namespace {

// Pixels close to a colour.
int CountNear(const QImage& image, const QColor& color, int tolerance)
{
    // The tolerance applies to each channel and is inclusive: 40 around (255, 0, 0) takes red from
    // 215 up with green and blue up to 40, while 0 asks for the exact colour. It leaves room for
    // the blended edges of drawn text.
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (qAbs(pixel.red() - color.red()) <= tolerance && qAbs(pixel.green() - color.green()) <= tolerance
                && qAbs(pixel.blue() - color.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

class GrabTest : public ZandrelFixture {};

TEST_F(GrabTest, MainWindowWithExpandedFoldersOfEveryStatus)
{
    // These files are equal on both sides; the ones added after them differ or exist on one side,
    // so the picture holds each status inside folders as well as at the top.
    for (testsupport::TreeBuilder* side : {&left, &right}) {
        side->file("src/main.cpp", "int main() {}\n").file("src/util/strings.cpp", "same\n");
        side->file("docs/readme.txt", "read me\n").file("identical.bin", "same bytes");
    }
    left.file("src/util/legacy.cpp", "old").file("src/view.cpp", "left version\n");
    right.file("src/util/fresh.cpp", "new").file("src/view.cpp", "right version, longer\n");
    left.file("only_left_folder/a.txt", "a").file("only_left_folder/b.txt", "b");
    right.file("only_right_folder/c.txt", "c");
    left.file("changed.txt", "1").file("left_only.txt", "l");
    right.file("changed.txt", "22").file("right_only.txt", "r");
    right.file("a_file_with_a_name_far_too_long_for_its_column_to_show_it_whole.txt", "x");

    auto frame = MakeFrame(1100, 560);
    ASSERT_TRUE(Open(*frame));
    frame->AddFolderToHistory(left.root(), 0);
    frame->AddFolderToHistory(right.root(), 1);
    CZandrelView& view = View(*frame);
    // src has to come before util, whose row exists only once src is open; in the other order
    // RowOf would return -1.
    for (const char* name : {"src", "util", "only_left_folder", "only_right_folder"})
        view.ENTERkeyOnThisItemID(RowOf(view, QString::fromLatin1(name)));
    // main.cpp is identical on both sides, so the selection lies on none of the rows whose status
    // colours are counted below.
    view.SelectOnlyRow(RowOf(view, "main.cpp"));
    // Lets pending layout and paint work run before the window is grabbed.
    QCoreApplication::processEvents();

    const QImage image = frame->grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString folder = qEnvironmentVariableIsSet("ZANDREL_GRAB_DIR") ? qEnvironmentVariable("ZANDREL_GRAB_DIR")
                                                                        : QDir::tempPath();
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/zandrel-main-window.png");
    EXPECT_TRUE(image.save(file, "PNG")) << qPrintable(file);
    std::printf("main window picture: %s\n", qPrintable(file));

    // The threshold of 20 keeps a few stray pixels from passing for drawn text.
    EXPECT_GT(CountNear(image, QColor(255, 0, 0), 40), 20) << "different files in red";
    EXPECT_GT(CountNear(image, QColor(0, 0x9B, 0), 40), 20) << "left-only items in green";
    EXPECT_GT(CountNear(image, QColor(0, 0, 255), 40), 20) << "right-only items in blue";
    EXPECT_GT(CountNear(image, QColor(0xC0, 0xC0, 0xC0), 0), 20) << "connector lines";
}

} // namespace
} // namespace zandreltest
