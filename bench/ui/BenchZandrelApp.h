#pragma once
// A benchmark that runs the folder compare program's widgets inside its own process names its
// application as the program does (so the program's registry key is the one used) and answers
// message boxes with the suite's own box. Call it right after making the QApplication.
// It sits in a folder of its own: the layer check reads the headers beside the widget-free
// benchmarks, and this one reaches the widget library.

#include "Common/ui/MessageBoxDialog.h"

#include <QtCore/QCoreApplication>

namespace bench {

inline void ActAsZandrel()
{
    UseSuiteMessageBox();
    QCoreApplication::setOrganizationName(QStringLiteral("Varrick"));
    QCoreApplication::setApplicationName(QStringLiteral("Zandrel"));
}

} // namespace bench
