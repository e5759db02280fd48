#pragma once
// The small images of the folder list, 16 x 16 pixels, indexed as TreeItemImage numbers them:
// 0 closed folder, 1 open folder, 2 identical file, 3 different file, 4 left-only file,
// 5 right-only file, 6 greyed folder (absent on this side), 7 blank file outline (absent on this
// side), 8 plain file. The shapes keep to rows 2 to 13, so that rows lower than the images show
// them whole.
#include <QtGui/QPixmap>

#include <vector>

inline constexpr int kImageListSize = 16;
inline constexpr int kImageListCount = 9;

/// The nine images, drawn once per call.
std::vector<QPixmap> CreateZandrelImageList();
