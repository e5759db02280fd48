#pragma once
// How many threads Qt's painting may use besides the window thread. Qt's raster painting hands
// each fill of a large or finely clipped area with a gradient or an image (a tool bar's or a
// scroll bar's gradient under the Fusion style) to the application's global thread pool in
// pieces, and that pool starts a thread per core on the first such fill: eight threads, and
// more than a hundred hand-overs, for the first paint of a main window on an eight-core
// machine. The programs use the global pool for nothing else.

/// Lets the global thread pool run at most one thread, so that a program's painting starts one
/// helper thread, not one per core. The pixels painted are the same. Call once in main(),
/// after the QApplication is made.
void LimitPaintingThreads();
