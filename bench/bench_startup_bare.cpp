// bench_startup_bare: the floors that bench_startup measures the programs against: a Qt program
// that shows a main window and runs its event loop, nothing else. Its size is the text compare
// program's first size (900 x 600), or WIDTH HEIGHT when given, so that a program is also
// measured against a window as large as its own. With --text the window shows one line of text
// (a label in the middle), so that it loads and uses the fonts as any window with text does;
// without it the window is empty and never touches a font.
//
//   bench_startup_bare [WIDTH HEIGHT] [--text]
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMainWindow>

#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    int size[2] = {900, 600};
    bool text = false;
    for (int i = 1, n = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--text") == 0)
            text = true;
        else if (n < 2)
            size[n++] = std::atoi(argv[i]);
    }
    QMainWindow window;
    if (text) {
        auto* label = new QLabel(QStringLiteral("A line of text in a bare window."), &window);
        label->setAlignment(Qt::AlignCenter);
        window.setCentralWidget(label);
    }
    window.resize(size[0], size[1]);
    window.show();
    return QApplication::exec();
}
