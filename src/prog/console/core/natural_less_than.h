// The row order of the console's device and session lists: texts compared
// with their differing digit runs read as numbers, so "Device 9" comes
// before "Device 10".
#pragma once

#include <QString>

// Not a strict weak order: "a2" < "a10" (numbers), "a10" < "a1b" (same
// length, plain text) and "a1b" < "a2" (numbers) make a cycle. Use it only
// where a stable merge sort calls it (QTreeWidget's item sort); never as the
// comparator of std::sort, a set or a map, which may then run out of range.
bool NaturalLessThan(const QString& a, const QString& b);
