#pragma once
// The protocol trace pane: a list of coloured lines (CColorListBox) that shows a TraceLines
// model and follows it, the newest line selected and scrolled into view. Lines written by a
// worker thread arrive through queued signals, so the list changes on the user-interface
// thread only.
#include "mosquel/ftp/TraceLines.h"

#include <QtWidgets/QListWidget>
#include <QtWidgets/QWidget>

class CColorListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CColorListBox(QWidget* parent = nullptr);
    /// Adds a line drawn in color (0x00BBGGRR); the new row.
    int AddColorString(const QString& text, quint32 color);
};

class CTraceView : public QWidget {
    Q_OBJECT
public:
    /// Shows lines (which must outlive the view), starting with the lines it already holds.
    explicit CTraceView(TraceLines* lines, QWidget* parent = nullptr);

    CColorListBox* listBox() const { return m_list; }
    TraceLines* model() const { return m_lines; }

private slots:
    void onLineAdded(const TraceLine& line, bool removedFirst);
    void onCleared();

private:
    TraceLines* m_lines;
    CColorListBox* m_list;
};
