#pragma once
// Commands whose programs or dialogs are not part of the program yet say so plainly.
#include <QtCore/QString>

/// Shows "<what> is not available yet." in an information box.
void ShowNotAvailableYet(const QString& what);
