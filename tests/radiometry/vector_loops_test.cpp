// The pixel loops run with AVX2 where the processor has it; the baseline
// loops (SEAMCRAFT_NO_AVX2 set) must give what the tests of the vector loops
// expect.  This test program is started again with the variable set, on
// those tests.
#include <string>

#include "radiometry_fixtures.hpp"
#include "sc_child.hpp"

namespace sctest::radtest {
namespace {

TEST(VectorLoops, BaselineLoopsPassTheSameTests) {
  std::string out;
  EXPECT_TRUE(sctest::rerunWithVariable(
      "SEAMCRAFT_NO_AVX2",
      "DodgingPieces.*:DodgingReaders.*:DodgingGrid.SampledSumsOfEveryStep:"
      "ColourBalanceInfos.RowTermsMatchTheFormula:ColourBalanceSlots.*:"
      "ColourBalanceAppliers.*",
      out))
      << out;
}

}  // namespace
}  // namespace sctest::radtest
