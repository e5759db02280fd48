#pragma once
// The style's standard icons, decoded once per style and, where the icon is one of the plain
// image files of the built-in style, only in the sizes that are drawn. QStyle::standardIcon
// decodes every size of an icon from its image files on each call (16, 32 and 128 pixels for
// most), and a main frame asks for the same few icons for its menus, its tool bar and each path
// bar while the first window is built, and each menu bar and tool bar asks for its extension
// button's icon as it is made.

#include <QtGui/QIcon>
#include <QtWidgets/QStyle>

/// The icon `which` of `style`, as style->standardIcon(which) gives it (no option, no widget):
/// made at the first request, the same icon for every later one. Another style object, or a
/// new one after the first is gone, gets icons of its own. Main thread only, as all widgets.
///
/// For the built-in Fusion style without an icon theme, the icons of the main frames are drawn
/// from the style's own image files as standardIcon has them, but each file is read only when a
/// size it serves is first drawn: the same sizes, the same pixels in every mode. The style that
/// UseCachedBarIcons installs gives the icons of the style it stands for.
QIcon CachedStandardIcon(const QStyle* style, QStyle::StandardPixmap which);

/// Makes the application's style a proxy of the style it has, whose only change is that the
/// extension buttons of menu bars and tool bars get their icon through CachedStandardIcon: Qt
/// asks for it anew for every bar it makes, and the style decodes each of its sizes every time.
/// The same pixels, the same sizes. Call once in main(), after the QApplication is made and
/// before the first widget; a second call changes nothing.
void UseCachedBarIcons();
