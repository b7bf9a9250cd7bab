#pragma once

#include <QPixmap>

// The 18 x 18 row-mark pictures, painted once by the program itself.
namespace MarkIcons {
QPixmap power();   // Device list "U": found by discovery, still to be commissioned
QPixmap edit();    // Project list "E": a pencil over a box
QPixmap warning(); // Project list "!": a red triangle with an exclamation mark
constexpr int kSize = 18;
} // namespace MarkIcons
