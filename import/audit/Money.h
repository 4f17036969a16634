#pragma once
// The money rules of the import written a second time, plainly, for the reconciliation: lire to
// euro, and the discounted share of a treatment's price in a record folder. Each follows the
// import's steps in extended precision, so the cents come out as the practice program's do;
// none of the import's functions is called.

#include <cstdint>

#include "platform/Currency.h"

namespace molvera::audit {

// Lire to euro at 1936.27: divided by the rate, then to cents with halves away from zero.
long double EuroOfLire(long double lire);

// The folder's final price from its estimate E (the sum of its counted rows' prices), its
// discount in percent and its discount as an amount: 0 for an empty estimate, else
// E - percent x E / 100 - amount, to cents.
Currency FinalPrice(Currency estimate, std::int64_t percent, Currency amount);

// The discounted share of one row's price: the price itself when there is no discount or no
// estimate, else final price x price / estimate, to cents.
Currency DiscountedShare(Currency price, Currency estimate, std::int64_t percent, Currency amount);

// A real amount in ten-thousandths to cents: first to the nearest ten-thousandth (ties to even),
// then x 100 + 0.5 truncated, in extended precision.
Currency ToCents(long double tenThousandths);

}  // namespace molvera::audit
