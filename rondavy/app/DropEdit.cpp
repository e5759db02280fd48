/*
 * Takes a path by drop, by SetPath or by typing. Both drag handlers accept through one helper, and
 * the drop passes through OnDropFiles to SetPath, which stores the exact path beside its displayed
 * form.
 */
#include "rondavy/app/DropEdit.h"

#include "Common/ui/DroppedFiles.h"
#include "platform/PathEncoding.h"

#include <QtGui/QDropEvent>

#include <sys/stat.h>

namespace rondavy {

CDropEdit::CDropEdit(QWidget* parent) : QLineEdit(parent)
{
    setAcceptDrops(true);
}

void CDropEdit::OnDropFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    struct stat st {};
    if (::stat(plat::encodePath(paths.first()).constData(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)))
        SetPath(paths.first());
}

void CDropEdit::SetPath(const QString& path)
{
    m_path = path;
    setText(plat::displayPath(path));
}

QString CDropEdit::Path() const
{
    // Display may differ from the real name, so unchanged text yields the stored path; edited text
    // stands for itself.
    const QString shown = text();
    return shown == plat::displayPath(m_path) ? m_path : shown;
}

void CDropEdit::dragEnterEvent(QDragEnterEvent* event)
{
    AcceptFileDrag(event);
}

void CDropEdit::dragMoveEvent(QDragMoveEvent* event)
{
    AcceptFileDrag(event);
}

void CDropEdit::dropEvent(QDropEvent* event)
{
    OnDropFiles(TakeDroppedFiles(event));
}

} // namespace rondavy
