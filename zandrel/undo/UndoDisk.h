#pragma once
// The undo engine reaches the disk only through the file system of the side it works on
// (Common/files/FileSystem.h): it sets items aside, puts them back, removes copies and makes
// folders through it. UndoDisk is the engine's name for that interface; the local disk is
// LocalFileSystem, and a test gives the engine an in-memory one or one that fails on demand.
#include "Common/files/FileSystem.h"
#include "Common/files/LocalFileSystem.h"

using UndoDisk = FileSystem;
/// The disk itself.
using RealUndoDisk = LocalFileSystem;
