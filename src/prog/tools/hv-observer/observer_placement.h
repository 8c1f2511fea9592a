// Where the notice goes on the screen.
#pragma once

#include <QPoint>
#include <QRect>

// The area's width and height centre the 400 x 100 notice; the area's own
// left and top are not added, as the console's users know it.
QPoint observer_position(const QRect& available);
