#pragma once
// Where a window's frame goes so that it lies on a screen's area: both views
// place the window grown into the technician's view with this one rule.

namespace jc::ui {

struct Point {
  int x = 0, y = 0;
};

// The top-left corner for a frame of width x height now at `at`, moved onto
// the area (left, top, width, height): its right and bottom edges inside the
// area first, then its left and top ones, so that a frame larger than the
// area keeps its title bar on it.
inline Point KeptOnArea(Point at, int width, int height, int areaLeft, int areaTop, int areaWidth, int areaHeight) {
  Point p = at;
  if (p.x + width > areaLeft + areaWidth) p.x = areaLeft + areaWidth - width;
  if (p.y + height > areaTop + areaHeight) p.y = areaTop + areaHeight - height;
  if (p.x < areaLeft) p.x = areaLeft;
  if (p.y < areaTop) p.y = areaTop;
  return p;
}

}  // namespace jc::ui
