// bench_startup_bare: the floor that bench_startup measures the programs against: a Qt program
// that shows an empty main window of the text compare program's first size and runs its event
// loop, nothing else.
#include <QtWidgets/QApplication>
#include <QtWidgets/QMainWindow>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(900, 600);
    window.show();
    return QApplication::exec();
}
