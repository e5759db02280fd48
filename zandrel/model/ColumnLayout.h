#pragma once
// ColumnLayout: the columns of the folder list as the folder view lays them out, the left
// side's columns first: each column's width and header text, and half the view's client width,
// where the right side begins. The view owns one and fills it at each layout; whatever prints
// or reports the list takes a copy of it and needs no widget for that.
#include <QtCore/QString>

struct ColumnLayout {
    /// Most columns of both sides together: name, version, time stamp and size of each.
    static constexpr int kMaxColumns = 8;
    /// Widths in pixels, 0 past the shown columns. A name column takes what the other columns of
    /// its half leave and is not clamped: it may be negative in a narrow view.
    int m_nColumnWidth[kMaxColumns] = {};
    /// Header texts; empty past the shown columns.
    QString m_strColumnHeader[kMaxColumns];
    /// Half the view's client width; 0 until the view has been laid out.
    int m_nHalfWidth = 0;
};
