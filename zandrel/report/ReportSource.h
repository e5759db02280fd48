#pragma once
// What a report of the folder list reads: the rows the list shows, in list order (a collapsed
// folder's children are not among them), and the two root folders. The folder view fills it;
// tests fill it from a model of their own. The records are read, never changed.
#include <QtCore/QString>

#include <vector>

struct struct_TreeItem;

struct ReportSource {
    std::vector<const struct_TreeItem*> rows;
    QString leftRoot;
    QString rightRoot;
};
