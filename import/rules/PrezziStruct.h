#pragma once
// TPrezziStruct: the price calculator of one record folder (a Cartelle row). It holds the folder's
// estimate, its percentage and amount discounts and the value of the treatments done, and gives
// the folder's final price, the discounted share of one treatment and the accrued treatments.
//
// It knows nothing of datasets: the folder import reads the folder's columns, passes them to
// SetPrezziCartella, and writes the results back. The clinical-row pricing may also assign
// Preventivo, PreventivoSC and CureFatte directly.
//
// Arithmetic runs in 80-bit extended on the ten-thousandths inside each Currency, and every price
// is brought to cents through RoundUnitsToCents (import/RoundToCents.h). No operation divides by
// zero: a zero estimate gives a final price of 0 and leaves shares unchanged. The only error is a
// ConversionError for a result too large for a Currency (absurd discount figures).

#include <cstdint>
#include <string>

#include "platform/Currency.h"

namespace molvera {

class TPrezziStruct {
 public:
  // How CureMaturate values the accrued treatments (ModCalcCureFatte). Loading a folder always
  // selects the first.
  static constexpr std::int32_t kAccruedAsDone = 0;              // CureFatte as it is
  static constexpr std::int32_t kAccruedDoneLessDiscounts = 1;   // CureFatte less both discounts, not below 0
  static constexpr std::int32_t kAccruedDoneUpToFinalPrice = 2;  // CureFatte, at most the final price

  // Create: an empty calculator, as after Clear.
  TPrezziStruct();

  // Every amount and Sconto 0, mode kAccruedAsDone, Clin_Scad "0".
  void Clear();

  // Loads one folder from its preventivo, scontoimporto, curefatte, sconto and clin_scad columns;
  // pConv is the second estimate (callers pass 0). PreventivoSC and the mode are reset to 0.
  void SetPrezziCartella(Currency Prev, Currency ScImp, Currency Cfatte, std::int32_t sc,
                         const std::string& cscad, Currency pConv);

  // PreventivoSC when set; otherwise 0 for a zero estimate, else
  // Preventivo - Sconto% of Preventivo - ScontoImporto, to cents. May be negative.
  Currency PrezzoFinale() const;

  // PrevConv - Sconto% of PrevConv - ScontoImporto, to cents; PreventivoSC is not consulted.
  Currency PrezzoFinaleConv() const;

  // Imp's share of the final price: PrezzoFinale * Imp / Preventivo to cents. Imp unchanged
  // (not even rounded) when there is no discount or the estimate is 0.
  Currency ScontaSingoloImporto(Currency Imp) const;

  // As ScontaSingoloImporto, but the final price always comes from the discount figures, never
  // from PreventivoSC. OldImp does not enter the result.
  Currency ScontaSingoloImporto2(Currency Imp, Currency OldImp) const;

  // Value of the accrued treatments under ModCalcCureFatte; 0 for a zero estimate or an
  // unknown mode.
  Currency CureMaturate() const;

  Currency Preventivo;    // estimate: list prices of the folder's treatments
  Currency PreventivoSC;  // discounted estimate when known; 0 means compute it
  Currency PrevConv;      // second estimate, priced by PrezzoFinaleConv
  Currency ScontoImporto; // discount as an amount
  Currency CureFatte;     // value of the treatments done
  std::int32_t Sconto = 0;  // discount as a whole percentage of the estimate
  std::string Clin_Scad;    // the folder's CLIN_SCAD as loaded; "1": balance from due dates
  std::int32_t ModCalcCureFatte = kAccruedAsDone;

 private:
  // Preventivo, Sconto and ScontoImporto alone decide the final price.
  Currency PriceFromDiscounts() const;
  // No discount, or no estimate to share it over: amounts pass unchanged.
  bool KeepsAmountsWhole() const;
  // finalPrice * Imp / Preventivo to cents; Preventivo is not 0.
  Currency ShareOf(Currency finalPrice, Currency Imp) const;
};

}  // namespace molvera
