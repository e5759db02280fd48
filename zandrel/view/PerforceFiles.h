#pragma once
// The files the folder view's Perforce commands name: the list's rows turned into the full
// paths the Perforce dialog (perforce/ui/Perforce.h) takes.
#include <QtCore/QStringList>

#include <vector>

struct struct_TreeItem;

/// For each selected row in list order its full path on side (0 left, 1 right), rows absent on
/// that side left out.
QStringList PerforceFiles(const std::vector<const struct_TreeItem*>& rows, int side);
