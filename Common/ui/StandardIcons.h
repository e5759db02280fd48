#pragma once
// The style's standard icons, decoded once per style. QStyle::standardIcon decodes every size of
// an icon from its image files on each call, and a main frame asks for the same few icons for
// its menus, its tool bar and each path bar while the first window is built.

#include <QtGui/QIcon>
#include <QtWidgets/QStyle>

/// The icon `which` of `style`, as style->standardIcon(which) gives it (no option, no widget):
/// decoded at the first request, the same icon for every later one. Another style object, or a
/// new one after the first is gone, gets icons of its own. Main thread only, as all widgets.
QIcon CachedStandardIcon(const QStyle* style, QStyle::StandardPixmap which);
