#pragma once
// Numbers read from settings become integers only inside a range: a text may read as
// infinity or 1e300, and such a value has no integer.

#include "core/conversions.h"

#include <QtGlobal>

#include <cmath>

// The nearest whole number (a half to the even one), held to [lowest, highest]; a value
// that is not a number gives lowest.
inline qint32 wholeNumber(double value, qint32 lowest, qint32 highest)
{
    if (std::isnan(value))
        return lowest;
    return qint32(Conv::roundHalfEven(qBound(double(lowest), value, double(highest))));
}
