#pragma once
// The edition checks and the screen unit that many windows share, each defined once.

#include "core/app_state.h"
#include "core/conversions.h"

#include <algorithm>
#include <initializer_list>

// Positions and sizes given in twips become pixels at this factor.
inline constexpr int kTwipsPerPixel = 15;

// The numeric value of gEditionCode (it is held as text).
inline int editionCode()
{
    return int(Conv::val(gEditionCode));
}

inline bool isEdition(int code)
{
    return editionCode() == code;
}

inline bool editionIn(std::initializer_list<int> codes)
{
    return std::find(codes.begin(), codes.end(), editionCode()) != codes.end();
}
