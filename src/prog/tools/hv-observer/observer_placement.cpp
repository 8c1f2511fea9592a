/*
 * Computes the notice's top-left corner: a 1920 pixel wide area gives x = (1919 - 399) / 2 = 760.
 */
#include "observer_placement.h"

QPoint observer_position(const QRect& available) {
    return {(available.right() - available.left() - 399) / 2, (available.bottom() - available.top() - 99) / 2};
}
