#pragma once

#include "base/Color.h"

#include <QColor>

// A Windows colour value as Qt draws it. System colours take the current palette's colour:
// button face the button colour, button shadow the dark colour.
QColor toQColor(Color color);
