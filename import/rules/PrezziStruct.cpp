/*
 * Computes a folder's prices on the raw ten-thousandth units held inside each Currency, using long
 * double. LessDiscounts applies both discounts, and RoundUnitsToCents brings every result to
 * cents. For example, Preventivo 1000.00, Sconto 10 and ScontoImporto 50.00 give 10000000 −
 * 1000000 − 500000 = 8500000 units, a final price of 850.00. PrezzoFinale prefers a stored
 * PreventivoSC over this figure. The share methods scale an amount by the final price over
 * Preventivo, and CureMaturate values the accrued treatments according to ModCalcCureFatte.
 */
#include "import/rules/PrezziStruct.h"

#include "import/rules/RoundToCents.h"

namespace molvera {

namespace {

long double Units(Currency c) { return static_cast<long double>(c.units()); }

// from - Sconto% of base - ScontoImporto in ten-thousandths, in the source program's order:
// the product, then the division by 100, then the two subtractions, each rounded to extended.
long double LessDiscounts(Currency from, std::int32_t sconto, Currency base, Currency scontoImporto) {
  const long double product = static_cast<long double>(sconto) * Units(base);
  const long double percentage = product / 100.0L;
  const long double afterPercentage = Units(from) - percentage;
  return afterPercentage - Units(scontoImporto);
}

}  // namespace

TPrezziStruct::TPrezziStruct() { Clear(); }

void TPrezziStruct::Clear() {
  Preventivo = PreventivoSC = PrevConv = ScontoImporto = CureFatte = Currency();
  Sconto = 0;
  ModCalcCureFatte = kAccruedAsDone;
  Clin_Scad = "0";
}

void TPrezziStruct::SetPrezziCartella(Currency Prev, Currency ScImp, Currency Cfatte, std::int32_t sc,
                                      const std::string& cscad, Currency pConv) {
  ModCalcCureFatte = kAccruedAsDone;
  Preventivo = Prev;
  PreventivoSC = Currency();
  PrevConv = pConv;
  ScontoImporto = ScImp;
  CureFatte = Cfatte;
  Sconto = sc;
  Clin_Scad = cscad;
}

Currency TPrezziStruct::PriceFromDiscounts() const {
  // A zero estimate returns 0 before any arithmetic runs.
  if (Preventivo == Currency()) return Currency();
  return RoundUnitsToCents(LessDiscounts(Preventivo, Sconto, Preventivo, ScontoImporto));
}

Currency TPrezziStruct::PrezzoFinale() const {
  if (PreventivoSC != Currency()) return PreventivoSC;
  return PriceFromDiscounts();
}

Currency TPrezziStruct::PrezzoFinaleConv() const {
  // There is no zero guard here, so a zero PrevConv yields −ScontoImporto.
  return RoundUnitsToCents(LessDiscounts(PrevConv, Sconto, PrevConv, ScontoImporto));
}

bool TPrezziStruct::KeepsAmountsWhole() const {
  return (Sconto == 0 && ScontoImporto == Currency()) || Preventivo == Currency();
}

Currency TPrezziStruct::ShareOf(Currency finalPrice, Currency Imp) const {
  const long double product = Units(finalPrice) * Units(Imp);
  // Preventivo is never 0 here, because KeepsAmountsWhole returns earlier for a zero estimate. For
  // example, 200.00 of an 850.00 price over 1000.00 gives 170.00.
  return RoundUnitsToCents(product / Units(Preventivo));
}

Currency TPrezziStruct::ScontaSingoloImporto(Currency Imp) const {
  if (KeepsAmountsWhole()) return Imp;
  return ShareOf(PrezzoFinale(), Imp);
}

Currency TPrezziStruct::ScontaSingoloImporto2(Currency Imp, [[maybe_unused]] Currency OldImp) const {
  if (KeepsAmountsWhole()) return Imp;
  return ShareOf(PriceFromDiscounts(), Imp);
}

Currency TPrezziStruct::CureMaturate() const {
  if (Preventivo == Currency()) return Currency();
  switch (ModCalcCureFatte) {
    case kAccruedAsDone:
      return CureFatte;
    case kAccruedDoneLessDiscounts: {
      // The percentage is taken of Preventivo, not of CureFatte.
      const Currency v = RoundUnitsToCents(LessDiscounts(CureFatte, Sconto, Preventivo, ScontoImporto));
      return v >= Currency() ? v : Currency();
    }
    case kAccruedDoneUpToFinalPrice: {
      const Currency finalPrice = PrezzoFinale();
      // The smaller of CureFatte and the final price.
      return CureFatte <= finalPrice ? CureFatte : finalPrice;
    }
    default:
      return Currency();
  }
}

}  // namespace molvera
