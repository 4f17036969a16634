#pragma once
// Cent rounding of folder prices. The steps are those of the program whose archives we import,
// in 80-bit extended precision, so every computed price lands on the cents it would have had there.

#include "platform/Currency.h"

namespace molvera {

// x (in currency units) times 100, plus one half, truncated, divided by 100: each step in extended.
// Half cents follow their binary value: 1.235 -> 1.24, 1.005 -> 1.01, but 0.265 -> 0.26.
// A negative amount gets the same plus one half and the cut toward zero, so it lands a cent
// above the mirror of its magnitude: -1.2345 -> -1.22, -1.235 -> -1.23.
long double RoundToCents(long double x);

// A raw result in ten-thousandths brought to whole cents: first held as a Currency (nearest
// ten-thousandth, ties to even; 12349.5 becomes 12350), then RoundToCents, then back to a
// Currency. Raises ConversionError when the value does not fit a Currency.
Currency RoundUnitsToCents(long double units);

}  // namespace molvera
