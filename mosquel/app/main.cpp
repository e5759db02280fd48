#include "mosquel/app/MosquelApp.h"

#include "Common/ui/MessageBoxDialog.h"

#include <QtWidgets/QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CMosquelApp mosquel;
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    if (!mosquel.InitInstance(arguments))
        return 0;
    return app.exec();
}
