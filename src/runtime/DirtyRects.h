#pragma once

#include "runtime/CefTypes.h"

#include <QImage>

#include <vector>

// Finding what changed between two frames of a browser, so that a paint carries only the
// changed parts. The engine keeps its damage to itself, so frames are compared in square
// tiles; neighbouring changed tiles merge into larger rectangles.

// Compares `frame` with `previous` (same size, 4 bytes a pixel) and returns the rectangles
// that differ, each a whole number of tiles cut at the frame's edges. `previous` is brought
// up to date inside those rectangles, so that afterwards it equals `frame`.
std::vector<TCefRect> UpdateChangedTiles(const QImage &frame, QImage &previous, int tileSize = 64);
