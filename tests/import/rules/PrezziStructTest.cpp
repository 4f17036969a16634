/*
 * Tests the folder price calculator TPrezziStruct: loading figures with SetPrezziCartella, the
 * final price of the estimate and of the second estimate, and sharing the discounts out over
 * single amounts. It also covers the accrued value of work done under each mode. Amounts are built
 * from text with C and compared as text with T. Most cases go through Folder, which loads the
 * figures and then sets a known discounted estimate. The row-by-row case prices each row's share,
 * then feeds the done and discounted totals back before calling CureMaturate.
 */
#include "import/rules/PrezziStruct.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/Error.h"

namespace molvera {
namespace {

Currency C(const char* text) { return Currency::Parse(text); }
// Compared as text so that a failure shows the amounts.
std::string T(Currency amount) { return amount.ToString('.'); }

// A calculator loaded the way the folder import loads it, plus a known discounted estimate.
TPrezziStruct Folder(const char* preventivo, int sconto, const char* scontoImporto,
                     const char* preventivoSC = "0", const char* cureFatte = "0") {
  TPrezziStruct ps;
  ps.SetPrezziCartella(C(preventivo), C(scontoImporto), C(cureFatte), sconto, "0", Currency());
  // PreventivoSC is set after loading because SetPrezziCartella resets it to zero.
  ps.PreventivoSC = C(preventivoSC);
  return ps;
}

TEST(TPrezziStruct, CreateAndClearLeaveAnEmptyCalculator) {
  TPrezziStruct ps;
  ps.SetPrezziCartella(C("1"), C("2"), C("3"), 4, "1", C("5"));
  ps.PreventivoSC = C("6");
  ps.ModCalcCureFatte = TPrezziStruct::kAccruedDoneUpToFinalPrice;
  // The comma expression clears ps and then yields it, so the loop checks both a fresh calculator
  // and one that was filled and then cleared. Clear also puts Clin_Scad back to "0" and the mode
  // back to kAccruedAsDone.
  for (const TPrezziStruct& empty : {TPrezziStruct(), (ps.Clear(), ps)}) {
    for (Currency amount : {empty.Preventivo, empty.PreventivoSC, empty.PrevConv, empty.ScontoImporto,
                            empty.CureFatte}) {
      EXPECT_EQ(amount, Currency());
    }
    EXPECT_EQ(empty.Sconto, 0);
    EXPECT_EQ(empty.Clin_Scad, "0");
    EXPECT_EQ(empty.ModCalcCureFatte, TPrezziStruct::kAccruedAsDone);
  }
}

TEST(TPrezziStruct, LoadingAFolderResetsTheDiscountedEstimateAndTheMode) {
  TPrezziStruct ps;
  ps.PreventivoSC = C("700");
  ps.ModCalcCureFatte = TPrezziStruct::kAccruedDoneLessDiscounts;
  // Loading replaces every figure, PrevConv included from the last argument, and resets the mode
  // to kAccruedAsDone although it was changed before.
  ps.SetPrezziCartella(C("1000"), C("50"), C("300"), 10, "1", C("12"));
  EXPECT_EQ(ps.Preventivo, C("1000"));
  EXPECT_EQ(ps.PreventivoSC, Currency());
  EXPECT_EQ(ps.PrevConv, C("12"));
  EXPECT_EQ(ps.ScontoImporto, C("50"));
  EXPECT_EQ(ps.CureFatte, C("300"));
  EXPECT_EQ(ps.Sconto, 10);
  EXPECT_EQ(ps.Clin_Scad, "1");
  EXPECT_EQ(ps.ModCalcCureFatte, TPrezziStruct::kAccruedAsDone);
}

TEST(TPrezziStruct, PrezzoFinale) {
  struct Case { const char* preventivo; int sconto; const char* scontoImporto; const char* preventivoSC; const char* expected; };
  // Without a known discounted estimate, the price is the estimate less the percentage less the
  // amount discount, rounded to cents: 1000 less 10 % is 900, and less 50 is 850. A non-zero
  // PreventivoSC is returned as it stands, and a zero estimate gives 0 unless PreventivoSC is set.
  const Case cases[] = {
      {"1000", 10, "50", "0", "850"},
      {"333.33", 15, "0", "0", "283.33"},       // 283.3305
      {"1000", 10, "0", "700", "700"},          // a known discounted estimate wins
      {"0", 10, "50", "0", "0"},                // no estimate, no price
      {"0", 10, "50", "12.34", "12.34"},
      {"123.4567", 0, "0", "0", "123.46"},      // rounded even without discounts
      {"100", 100, "0", "0", "0"},
      {"100", 0, "150", "0", "-49.99"},         // negative, and the cut toward zero takes a cent
      {"10", 0, "10.0055", "0", "0"},          // -0.0055 moves toward zero
      {"10", 0, "10.0045", "0", "0"},
      {"0.53", 50, "0", "0", "0.26"},           // 0.265 in extended lies below the half cent
      {"0.05", 50, "0", "0", "0.03"},           // 0.025
      {"100", -10, "0", "0", "110"},            // percentages are not validated
  };
  for (const auto& c : cases) {
    const TPrezziStruct ps = Folder(c.preventivo, c.sconto, c.scontoImporto, c.preventivoSC);
    EXPECT_EQ(T(ps.PrezzoFinale()), T(C(c.expected))) << c.preventivo << " " << c.sconto << "% " << c.scontoImporto;
  }
}

TEST(TPrezziStruct, PrezzoFinaleConvPricesTheSecondEstimateOnly) {
  TPrezziStruct ps = Folder("1000", 10, "50", "700");
  // PrevConv is zero as loaded, so 0 less 10 % less 50 gives -50, shown as -49.99. With PrevConv
  // at 2000 the result is 1800 less 50, and the main estimate plays no part.
  EXPECT_EQ(T(ps.PrezzoFinaleConv()), T(C("-49.99")));  // as loaded: no second estimate, the amount discount still applies
  ps.PrevConv = C("2000");
  EXPECT_EQ(T(ps.PrezzoFinaleConv()), T(C("1750")));
  ps.Preventivo = Currency();
  EXPECT_EQ(T(ps.PrezzoFinaleConv()), T(C("1750")));
}

TEST(TPrezziStruct, ScontaSingoloImporto) {
  struct Case { const char* preventivo; int sconto; const char* scontoImporto; const char* preventivoSC;
                const char* imp; const char* expected; };
  // The share is the amount times the final price over the estimate: 200 of 1000 with a final
  // price of 850 gives 170. With PreventivoSC at 700 the final price is 700, so 100 gives 70. With
  // neither a percentage nor an amount discount, or with no estimate, the amount comes back
  // unrounded.
  const Case cases[] = {
      {"1000", 10, "50", "0", "200", "170"},
      {"200", 50, "0", "0", "2.4699", "1.24"},     // 1.23495 is held as 1.2350
      {"1000", 10, "0", "700", "100", "70"},       // shared out of the known discounted estimate
      {"1000", 0, "0", "700", "100", "100"},       // no discount figures: unchanged
      {"1000", 0, "0", "0", "123.4567", "123.4567"},  // unchanged and unrounded
      {"0", 10, "50", "0", "55.55", "55.55"},      // no estimate to share over
      {"100", 100, "0", "0", "60", "0"},
      {"1000", 10, "0", "0", "-200", "-179.99"},  // negatives move toward zero
      {"1000", 10, "0", "0", "0", "0"},
      {"150", 10, "0", "0", "100", "90"},
      {"150", 10, "0", "0", "50", "45"},
      {"30", 0, "10", "0", "10", "6.67"},          // the shares need not add up to the final price
      {"100", 0, "150", "0", "20", "-9.99"},
      {"1000000", 10, "0", "0", "333333.33", "300000"},  // 299999.997; the product exceeds 64 bits
  };
  for (const auto& c : cases) {
    const TPrezziStruct ps = Folder(c.preventivo, c.sconto, c.scontoImporto, c.preventivoSC);
    EXPECT_EQ(T(ps.ScontaSingoloImporto(C(c.imp))), T(C(c.expected)))
        << c.preventivo << " " << c.sconto << "% " << c.scontoImporto << " of " << c.imp;
  }
}

TEST(TPrezziStruct, ScontaSingoloImporto2AlwaysUsesTheDiscountFigures) {
  // ScontaSingoloImporto2 ignores both PreventivoSC and oldImp: 100 of 1000 with 10 % gives 90,
  // where ScontaSingoloImporto would give 70, and PreventivoSC stays at 700. A zero estimate or no
  // discount returns the amount unrounded.
  const TPrezziStruct ps = Folder("1000", 10, "0", "700");
  for (const char* oldImp : {"0", "100", "55.55"}) {
    EXPECT_EQ(T(ps.ScontaSingoloImporto2(C("100"), C(oldImp))), T(C("90"))) << oldImp;
  }
  EXPECT_EQ(ps.PreventivoSC, C("700"));
  EXPECT_EQ(T(Folder("0", 10, "0", "700").ScontaSingoloImporto2(C("100"), C("1"))), T(C("100")));
  EXPECT_EQ(T(Folder("1000", 0, "0", "700").ScontaSingoloImporto2(C("12.3456"), C("1"))), T(C("12.3456")));
}

TEST(TPrezziStruct, CureMaturate) {
  struct Case { int mode; const char* preventivo; int sconto; const char* scontoImporto; const char* preventivoSC;
                const char* cureFatte; const char* expected; };
  // kAccruedAsDone returns CureFatte as it is, or 0 when there is no estimate.
  // kAccruedDoneLessDiscounts subtracts the discounts: 1000 less the final 850 is 150, so 300 done
  // gives 150 and anything up to 150 gives 0. kAccruedDoneUpToFinalPrice caps the done value at
  // the final price, which is 850, or 700 when PreventivoSC is set. A mode outside these three
  // gives 0.
  const Case cases[] = {
      {TPrezziStruct::kAccruedAsDone, "1000", 10, "50", "0", "123.4567", "123.4567"},
      {TPrezziStruct::kAccruedAsDone, "0", 10, "50", "0", "500", "0"},
      {TPrezziStruct::kAccruedDoneLessDiscounts, "1000", 10, "50", "0", "100", "0"},   // -50 floors at 0
      {TPrezziStruct::kAccruedDoneLessDiscounts, "1000", 10, "50", "0", "300", "150"},
      {TPrezziStruct::kAccruedDoneLessDiscounts, "1000", 10, "50", "0", "150", "0"},
      {TPrezziStruct::kAccruedDoneLessDiscounts, "333.33", 15, "0", "0", "100.0039", "50"},  // 50.0044
      {TPrezziStruct::kAccruedDoneLessDiscounts, "0", 0, "0", "0", "300", "0"},
      {TPrezziStruct::kAccruedDoneUpToFinalPrice, "1000", 10, "50", "0", "900", "850"},
      {TPrezziStruct::kAccruedDoneUpToFinalPrice, "1000", 10, "50", "0", "800", "800"},
      {TPrezziStruct::kAccruedDoneUpToFinalPrice, "1000", 10, "50", "700", "900", "700"},
      {3, "1000", 10, "50", "0", "900", "0"},
      {-1, "1000", 10, "50", "0", "900", "0"},
  };
  for (const auto& c : cases) {
    TPrezziStruct ps = Folder(c.preventivo, c.sconto, c.scontoImporto, c.preventivoSC, c.cureFatte);
    ps.ModCalcCureFatte = c.mode;
    EXPECT_EQ(T(ps.CureMaturate()), T(C(c.expected))) << "mode " << c.mode << ", done " << c.cureFatte;
  }
}

// The clinical-row pricing: estimate from the rows, each unpriced row's share, the folder totals.
TEST(TPrezziStruct, PricesAFolderRowByRow) {
  struct Row { const char* prezzo; bool done; };
  struct Case { int sconto; const char* scontoImporto; std::vector<Row> rows; std::vector<const char*> shares;
                const char* discounted; const char* accrued; };
  // In the first case, 100 and 50 make an estimate of 150, and 10 % off gives 135 with shares of
  // 90 and 45; only the done row counts, so 90 accrues. In the second, three rows of 10 share a
  // final 20 as 6.67 each, which adds to 20.01 rather than 20.
  const Case cases[] = {
      {10, "0", {{"100", true}, {"50", false}}, {"90", "45"}, "135", "90"},
      {0, "10", {{"10", false}, {"10", true}, {"10", false}}, {"6.67", "6.67", "6.67"}, "20.01", "6.67"},
      {0, "0", {{"12.3456", true}}, {"12.3456"}, "12.3456", "12.3456"},
  };
  for (const auto& c : cases) {
    TPrezziStruct ps;
    // The 500 loaded here is replaced by the sum of the rows before any share is taken. The mode
    // stays kAccruedAsDone, so the accrued value is the done total.
    ps.SetPrezziCartella(C("500"), C(c.scontoImporto), C("0"), c.sconto, "0", Currency());
    Currency estimate, discounted, done;
    for (const Row& row : c.rows) estimate += C(row.prezzo);
    ps.Preventivo = estimate;
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const Currency share = ps.ScontaSingoloImporto(C(c.rows[i].prezzo));
      EXPECT_EQ(T(share), T(C(c.shares[i]))) << i;
      discounted += share;
      if (c.rows[i].done) done += share;
    }
    // The done and discounted totals go back into the calculator before CureMaturate reads them.
    ps.CureFatte = done;
    ps.PreventivoSC = discounted;
    EXPECT_EQ(T(discounted), T(C(c.discounted)));
    EXPECT_EQ(T(ps.CureMaturate()), T(C(c.accrued)));
  }
}

TEST(TPrezziStruct, ResultsBeyondTheCurrencyRangeRaise) {
  // A percentage of INT32_MAX off 900000000000 puts the final price far outside what Currency
  // holds, so PrezzoFinale throws ConversionError.
  const TPrezziStruct ps = Folder("900000000000", std::numeric_limits<std::int32_t>::max(), "0");
  EXPECT_THROW(ps.PrezzoFinale(), ConversionError);
}

}  // namespace
}  // namespace molvera
