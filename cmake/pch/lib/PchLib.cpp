// The target that owns the precompiled header every library shares (cmake/ZandrelTargets.cmake).
