// bench_startup_bare: the floor that bench_startup measures the programs against: a Qt program
// that shows an empty main window and runs its event loop, nothing else. Its size is the text
// compare program's first size (900 x 600), or WIDTH HEIGHT when given, so that a program is
// also measured against an empty window as large as its own.
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(argc == 3 ? std::atoi(argv[1]) : 900, argc == 3 ? std::atoi(argv[2]) : 600);
    window.show();
    return QApplication::exec();
}
