#pragma once
// MultiRenameSheetFixture: the multiple rename tests' readings (the requests of one kind seen)
// and items (names in the left root), over either frame around the view: the stand-in of the
// view's own tests (FolderViewFixture) or the program whose "-SARename" switch its own tests
// start. Fixture is the base that makes the frame (MakeFrame, Open, View).
#include "zandrel/view/MultiRenameSheet.h"

#include "platform/DialogHook.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace zandreltest {

template <class Fixture>
class MultiRenameSheetFixture : public Fixture {
protected:
    QList<plat::DialogRequest> Seen(const char* kind) const
    {
        QList<plat::DialogRequest> out;
        for (const plat::DialogRequest& request : this->answers.seen()) {
            if (request.kind == QLatin1String(kind))
                out << request;
        }
        return out;
    }
    QList<MultiRenameSource> Items(const QStringList& names) const
    {
        QList<MultiRenameSource> items;
        for (const QString& name : names)
            items.append({this->left.root(), name, -1, 1});
        return items;
    }
};

} // namespace zandreltest
