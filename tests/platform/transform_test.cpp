// Transforms: composition orders and ownership, inversion, compaction,
// affine extraction, copies, coordinate blocks, the encoded form.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "numeric_fixtures.hpp"
#include "sc_test.hpp"
#include "ymsc.h"
#include "yprj.h"
#include "yxfr.h"
#include "yxfr.hpp"

using namespace sctest::numtest;

namespace {

// The wrapper owns the handle: get() lends it to a call that copies, release() gives it up to a
// call that takes it over.
XForm shift(double dx, double dy) { return XForm(yxfr_XFormCreateTranslation(dx, dy, nullptr)); }
XForm scale(double sx, double sy) { return XForm(yxfr_XFormScaleXY(0, sx, sy, nullptr)); }

// A tolerance of 0 asks for exact equality; the encoding round trip uses that.
void expectPoint(const std::array<double, 2>& got, double x, double y, double tol = 1e-12) {
  EXPECT_NEAR(got[0], x, tol);
  EXPECT_NEAR(got[1], y, tol);
}

// The affine coefficients, or nothing when the transform is not affine.
bool extract(const Yxfr_XForm* t, double k[6]) {
  // Two rows of three: row 0 fills k[0..2] and row 1 fills k[3..5], so x' = k[0]*x + k[1]*y + k[2]
  // and y' = k[3]*x + k[4]*y + k[5].
  Data m(ygda_BaseDataCreate(2, 3, YGDA_F64, 1, 0, nullptr));
  Yerr_ErrorReport* err = nullptr;
  int32_t r = yxfr_XFormAffineExtractIfPresent(t, m.get(), &err);
  // "Not affine" is an answer and not an error, so there must be no report whether r is zero or
  // not.
  EXPECT_EQ(err, nullptr);
  Report owned(err);
  // The copy runs for a zero answer too, so k means something only when the function returns true.
  for (int i = 0; i < 3; ++i) {
    k[i] = row(m.get(), 0)[i];
    k[3 + i] = row(m.get(), 1)[i];
  }
  return r != 0;
}

}  // namespace

// The composition table: shift T = (+10, 0), scale E = 2.
TEST(TransformComposition, OrdersOfComposeAndComposition) {
  XForm T = shift(10, 0), E = scale(2, 2);
  // The second argument is applied first: (1,1) is scaled to (2,2), then shifted to (12,2). The
  // other order would give (22,2).
  XForm composed(yxfr_XFormCompose(T.get(), E.get(), 0, nullptr));
  ASSERT_TRUE(composed);
  expectPoint(apply(composed.get(), 1, 1), 12, 2);
  // Compose copies: the inputs stay the caller's and usable.
  expectPoint(apply(T.get(), 1, 1), 11, 1);

  // Here the first argument is applied first, the reverse of Compose. The inputs are released
  // because a successful composition takes them over.
  XForm scaleThenShift(
      yxfr_XFormComposition(scale(2, 2).release(), shift(10, 0).release(), nullptr));
  expectPoint(apply(scaleThenShift.get(), 1, 1), 12, 2);
  // (1,1) is shifted to (11,1), then scaled to (22,2).
  XForm shiftThenScale(
      yxfr_XFormComposition(shift(10, 0).release(), scale(2, 2).release(), nullptr));
  expectPoint(apply(shiftThenScale.get(), 1, 1), 22, 2);

  // The polynomial composition has the order of Compose: A(B(p)).
  Poly A = poly(1, {10, 0}, {1, 0}, {0, 1});  // shift
  Poly B = poly(1, {0, 0}, {2, 0}, {0, 2});   // scale
  Poly AB(yfga_PolynomialComposition(A.get(), B.get(), nullptr));
  Data p = points({{1, 1}});
  // Source and target are the same matrix, so the point is overwritten in place.
  ASSERT_EQ(yfga_PolyTransCoords(p.get(), p.get(), AB.get(), 0, nullptr), 0);
  expectPoint(at(p.get(), 0), 12, 2);
}

TEST(TransformComposition, CompositionTakesOverOnlyOnSuccess) {
  // Counted before a and b exist, so the equal count at the end shows that the transforms and the
  // reports have all been given back.
  int64_t before = ymsc_HeapLiveBlocks();
  Yxfr_XForm* a = yxfr_XFormCreateUnity();
  Yxfr_XForm* b = shift(1, 2).release();
  // The first allocation (the result's handle) fails: both stay the caller's.
  ymsc_TestFailAfter(1);
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yxfr_XFormComposition(a, b, &err), nullptr);
  // The injected failure is switched off before the lines below need memory again.
  ymsc_TestFailAfter(0);
  ASSERT_NE(err, nullptr);
  Report r(err);
  expectPoint(apply(b, 0, 0), 1, 2);
  // Composing a transform with itself would own it twice.
  EXPECT_EQ(yxfr_XFormComposition(a, a, &err), nullptr);
  EXPECT_NE(err, nullptr);
  Report r2(err);
  // After two refusals both inputs must still be whole: unity leaves (5,5) alone and b moves it to
  // (6,7).
  Yxfr_XForm* c = yxfr_XFormComposition(a, b, nullptr);
  ASSERT_NE(c, nullptr);
  expectPoint(apply(c, 5, 5), 6, 7);
  // This also frees a and b, which c has owned since the composition succeeded; freeing them
  // separately would free them twice.
  yxfr_XFormFree(&c, nullptr);
  EXPECT_EQ(c, nullptr);
  // The reports go before the count, so that memory they hold does not look like a leak.
  r.reset();
  r2.reset();
  EXPECT_EQ(ymsc_HeapLiveBlocks(), before);
}

TEST(TransformInvert, EachKindInvertsAsItShould) {
  // Affine kinds invert exactly.
  XForm rot(yxfr_XFormCreateRotation(0.3, nullptr));
  XForm chain(yxfr_XFormCompose(shift(5, -7).get(), rot.get(), 0, nullptr));
  XForm inv(yxfr_XFormInvert(chain.get(), 0, nullptr));
  ASSERT_TRUE(inv);
  auto q = apply(chain.get(), 3, 4);
  expectPoint(apply(inv.get(), q[0], q[1]), 3, 4);

  // A singular affine map gives a report.
  Yerr_ErrorReport* err = nullptr;
  // Scaling y by 0 makes the determinant 1 * 0 = 0, so y cannot be recovered.
  XForm flat = scale(1, 0);
  EXPECT_EQ(yxfr_XFormInvert(flat.get(), 0, &err), nullptr);
  EXPECT_NE(err, nullptr);
  Report r1(err);

  // A pair inverts through its stored inverse, even when that is not the
  // exact inverse of the forward polynomial.
  Poly fwd = poly(2, {1, 2}, {1, 0, 0.01, 0, 0}, {0, 1, 0, 0, 0});
  // Moves by (100,200), far from undoing fwd: an exact inverse would send (0,0) to about (-1,-2).
  // The result below can therefore come only from the stored polynomial.
  Poly back = poly(1, {100, 200}, {1, 0}, {0, 1});
  XForm pair(yxfr_XFormCreateFromPolyPair(fwd.get(), back.get(), nullptr));
  XForm pairInv(yxfr_XFormInvert(pair.get(), 0, nullptr));
  expectPoint(apply(pairInv.get(), 0, 0), 100, 200);
  // ... and inverting that gives the forward polynomial back.
  XForm again(yxfr_XFormInvert(pairInv.get(), 0, nullptr));
  // The third coefficient of x belongs to x squared: 0.01 * 10 * 10 gives the last 1.
  expectPoint(apply(again.get(), 10, 0), 1 + 10 + 1, 2);

  // A forward-only polynomial of order 2 has no inverse; one of order 1 does.
  XForm onlyForward(yxfr_XFormCreateFromPolyPair(fwd.get(), nullptr, nullptr));
  EXPECT_EQ(yxfr_XFormInvert(onlyForward.get(), 0, &err), nullptr);
  ASSERT_NE(err, nullptr);
  Report r2(err);
  // The linear part has determinant 2*3 - 1*(-1) = 7, so an inverse can be computed without a
  // stored one.
  Poly lin = poly(1, {3, 4}, {2, 1}, {-1, 3});
  XForm linear(yxfr_XFormCreateFromPolyPair(lin.get(), nullptr, nullptr));
  XForm linInv(yxfr_XFormInvert(linear.get(), 0, nullptr));
  auto p = apply(linear.get(), 0.5, -2);
  expectPoint(apply(linInv.get(), p[0], p[1]), 0.5, -2);

  // A composition inverts part by part in reverse order.
  XForm comp(yxfr_XFormCompose(linear.get(), shift(1, 1).get(), 0, nullptr));
  XForm compInv(yxfr_XFormInvert(comp.get(), 0, nullptr));
  // The shift comes first: (7,8) goes to (8,9), then to (3+16+9, 4-8+27) = (28,23). The inverse
  // has to undo the linear part before the shift.
  p = apply(comp.get(), 7, 8);
  expectPoint(apply(compInv.get(), p[0], p[1]), 7, 8);
  // One part without an inverse makes the whole fail.
  XForm mixed(yxfr_XFormCompose(onlyForward.get(), rot.get(), 0, nullptr));
  EXPECT_EQ(yxfr_XFormInvert(mixed.get(), 0, &err), nullptr);
  EXPECT_NE(err, nullptr);
  Report r3(err);
}

TEST(TransformPolyPair, KeepsCopiesOfThePolynomials) {
  Poly fwd = poly(1, {1, 1}, {1, 0}, {0, 1});
  XForm t(yxfr_XFormCreateFromPolyPair(fwd.get(), nullptr, nullptr));
  row(fwd->constants, 0)[0] = 1000;  // the caller reuses its polynomial
  fwd.reset();
  // A transform that shared the polynomial would give 1000 for x here, or read freed memory.
  expectPoint(apply(t.get(), 0, 0), 1, 1);

  Yerr_ErrorReport* err = nullptr;
  // The forward polynomial is required; only the inverse may be left out.
  EXPECT_EQ(yxfr_XFormCreateFromPolyPair(nullptr, nullptr, &err), nullptr);
  EXPECT_NE(err, nullptr);
  Report r(err);
}

// Affine extraction is decided by kind, not by the numbers.
TEST(TransformAffineExtract, TrueOnlyForAffineKinds) {
  double k[6];
  XForm composed(yxfr_XFormCompose(shift(10, 0).get(), scale(2, 3).get(), 0, nullptr));
  ASSERT_TRUE(extract(composed.get(), k));
  // Scale first, then shift: x' = 2x + 10 and y' = 3y. The opposite order would put 20 in k[2].
  EXPECT_DOUBLE_EQ(k[0], 2);
  EXPECT_DOUBLE_EQ(k[1], 0);
  EXPECT_DOUBLE_EQ(k[2], 10);
  EXPECT_DOUBLE_EQ(k[3], 0);
  EXPECT_DOUBLE_EQ(k[4], 3);
  EXPECT_DOUBLE_EQ(k[5], 0);

  Poly first = poly(1, {5, 6}, {1, 2}, {3, 4});
  Poly secondButAffine = poly(2, {5, 6}, {1, 2, 0, 0, 0}, {3, 4, 0, 0, 0});
  XForm unity(yxfr_XFormCreateUnity());
  // The checks after the loop pick cases by index (2 rotation, 3 first order, 4 order 2), so a new
  // case belongs at the end.
  struct Case {
    const char* name;
    XForm t;
    bool affine;
  } cases[] = {
      {"unity", XForm(yxfr_XFormCreateUnity()), true},
      {"scale", scale(1, -1), true},
      {"rotation", XForm(yxfr_XFormCreateRotation(1, nullptr)), true},
      {"first order", XForm(yxfr_XFormCreateFromPolyPair(first.get(), nullptr, nullptr)), true},
      {"order 2 with zero higher terms",
       XForm(yxfr_XFormCreateFromPolyPair(secondButAffine.get(), nullptr, nullptr)), false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extract(c.t.get(), k), c.affine);
  }
  // A composition is affine only when every part is.
  XForm withSecond(yxfr_XFormCompose(cases[4].t.get(), unity.get(), 0, nullptr));
  EXPECT_FALSE(extract(withSecond.get(), k));
  XForm withFirst(yxfr_XFormCompose(cases[3].t.get(), cases[2].t.get(), 0, nullptr));
  EXPECT_TRUE(extract(withFirst.get(), k));
  auto p = apply(withFirst.get(), 1.5, -0.5);
  // The extracted numbers, worked out by hand at (1.5, -0.5), must agree with applying the whole
  // chain, which shows that the parts were multiplied in the right order.
  EXPECT_NEAR(k[0] * 1.5 + k[1] * -0.5 + k[2], p[0], 1e-12);
  EXPECT_NEAR(k[3] * 1.5 + k[4] * -0.5 + k[5], p[1], 1e-12);

  // A matrix too small for the coefficients is a report.
  Data small(ygda_BaseDataCreate(2, 2, YGDA_F64, 1, 0, nullptr));
  Yerr_ErrorReport* err = nullptr;
  // Two columns leave no room for the constants. The return value 0 is the same as for "not
  // affine", so only the report tells the two apart.
  EXPECT_EQ(yxfr_XFormAffineExtractIfPresent(unity.get(), small.get(), &err), 0);
  EXPECT_NE(err, nullptr);
  Report r(err);
}

TEST(TransformCompact, NewTransformWithAffineRunsCollapsed) {
  Poly curved = poly(2, {0, 0}, {1, 0, 0.001, 0, 0}, {0, 1, 0, 0, 0.002});
  XForm bend(yxfr_XFormCreateFromPolyPair(curved.get(), nullptr, nullptr));
  // Scale, then shift: (x,y) becomes (2x + 3, 2y + 4). Together with the bend and the rotation
  // this makes a chain of four simple parts.
  XForm a(yxfr_XFormCompose(shift(3, 4).get(), scale(2, 2).get(), 0, nullptr));
  XForm b(yxfr_XFormCompose(bend.get(), a.get(), 0, nullptr));
  XForm c(
      yxfr_XFormCompose(XForm(yxfr_XFormCreateRotation(0.25, nullptr)).get(), b.get(), 0, nullptr));
  XForm compact(yxfr_XFormCompact(c.get(), nullptr));
  ASSERT_TRUE(compact);
  EXPECT_NE(compact.get(), c.get());
  // Applies as the original does.
  for (auto [x, y] : {std::pair{0.0, 0.0}, {10.0, -3.0}, {250.0, 400.0}}) {
    auto want = apply(c.get(), x, y);
    // The tolerance is wider than the default because the collapsed map rounds differently from
    // the separate steps.
    expectPoint(apply(compact.get(), x, y), want[0], want[1], 1e-9);
  }
  // shift and scale collapsed into one affine before the polynomial, the
  // rotation stays after it.
  sc::yxfr::Encoder enc;
  // The encoded form shows the structure, with the parts in the order they are applied; comparing
  // points alone could not tell whether anything had collapsed.
  sc::yxfr::encode(compact.get(), enc);
  ASSERT_EQ(enc.kind(), "composition");
  // A fatal check, since the lines below index three parts.
  ASSERT_EQ(enc.parts().size(), 3u);
  EXPECT_EQ(enc.parts()[0].kind(), "affine");
  EXPECT_EQ(enc.parts()[1].kind(), "polynomial_pair");
  EXPECT_EQ(enc.parts()[2].kind(), "affine");

  // A chain of affine parts becomes one affine map; identities vanish.
  XForm ident(yxfr_XFormCompose(shift(1, 0).get(), shift(-1, 0).get(), 0, nullptr));
  XForm identCompact(yxfr_XFormCompact(ident.get(), nullptr));
  sc::yxfr::Encoder enc2;
  sc::yxfr::encode(identCompact.get(), enc2);
  // The two shifts cancel, yet the result is still a plain affine map rather than an empty
  // composition, so extraction works on it.
  EXPECT_EQ(enc2.kind(), "affine");
  double k[6];
  EXPECT_TRUE(extract(identCompact.get(), k));

  // A first-order pair with a stored inverse keeps it.
  Poly fwd = poly(1, {0, 0}, {2, 0}, {0, 2});
  Poly inv = poly(1, {1, 1}, {0.5, 0}, {0, 0.5});  // not the exact inverse
  XForm pair(yxfr_XFormCreateFromPolyPair(fwd.get(), inv.get(), nullptr));
  XForm withPair(yxfr_XFormCompose(pair.get(), shift(1, 1).get(), 0, nullptr));
  XForm pc(yxfr_XFormCompact(withPair.get(), nullptr));
  XForm pcInv(yxfr_XFormInvert(pc.get(), 0, nullptr));
  XForm origInv(yxfr_XFormInvert(withPair.get(), 0, nullptr));
  // The stored inverse takes (4,4) to (3,3) and undoing the shift gives (2,2). Had compaction
  // folded the pair into one affine map, its exact inverse would give (1,1).
  auto want = apply(origInv.get(), 4, 4);
  expectPoint(apply(pcInv.get(), 4, 4), want[0], want[1]);
}

TEST(TransformCopyFree, CopyIsIndependentAndFreeClearsTheSlot) {
  XForm t(yxfr_XFormCompose(shift(1, 2).get(), scale(3, 3).get(), 0, nullptr));
  // Held as a raw pointer because the free function takes the slot's address and sets it to null.
  Yxfr_XForm* copy = yxfr_XFormCopy(t.get(), nullptr);
  ASSERT_NE(copy, nullptr);
  // The original goes first, so the copy has to stand alone: (1,1) scales to (3,3) and shifts to
  // (4,5).
  t.reset();
  expectPoint(apply(copy, 1, 1), 4, 5);
  EXPECT_EQ(yxfr_XFormFree(&copy, nullptr), 0);
  EXPECT_EQ(copy, nullptr);
  // An emptied slot and a null address both count as success, so cleanup code may call this twice.
  EXPECT_EQ(yxfr_XFormFree(&copy, nullptr), 0);
  EXPECT_EQ(yxfr_XFormFree(nullptr, nullptr), 0);
}

TEST(TransformMatrices, TransformChecksShapesAndWorksInPlaceOrInto) {
  XForm t = scale(2, -1);
  Data in = points({{1, 2}, {3, 4}});
  Data out(ygda_BaseDataCreate(2, 2, YGDA_F64, 2, 0, nullptr));
  ASSERT_EQ(yxfr_Transform(t.get(), in.get(), out.get(), nullptr), 0);
  expectPoint(at(out.get(), 1), 6, -4);
  expectPoint(at(in.get(), 1), 3, 4);

  Yerr_ErrorReport* err = nullptr;
  Data wrongSize(ygda_BaseDataCreate(2, 3, YGDA_F64, 2, 0, nullptr));
  EXPECT_EQ(yxfr_Transform(t.get(), in.get(), wrongSize.get(), &err), -1);
  EXPECT_EQ(sctest::message(err), "Points must be 2 x n f64 matrices of the same size");
  Report r1(err);
  Data f32(ygda_BaseDataCreate(2, 2, YGDA_F32, 2, 0, nullptr));
  // The same matrix serves as input and output, so the sizes agree and only the element type can
  // be the reason for the refusal.
  EXPECT_EQ(yxfr_Transform(t.get(), f32.get(), f32.get(), &err), -1);
  Report r2(err);
  EXPECT_EQ(yxfr_Transform(nullptr, in.get(), in.get(), &err), -1);
  Report r3(err);
}

TEST(TransformMatrices, CoordBlockInPlaceIntoNewAndIntoAnother) {
  XForm t = shift(100, 0);
  Block block(yfga_CoordBlockPtrCreate(3, nullptr));
  // Release hands the matrix to the block's slot, leaving no second owner behind.
  block->matrices[0] = points({{0, 0}, {1, 0}, {1, 1}}).release();
  block->matrices[2] = points({{5, 5}}).release();  // slot 1 stays empty

  // With no target given, the result is a new block for the caller to own, and the source keeps
  // its coordinates.
  Block fresh(yxfr_CoordBlockTransform(t.get(), block.get(), nullptr, nullptr));
  ASSERT_TRUE(fresh);
  ASSERT_EQ(fresh->count, 3);
  EXPECT_EQ(fresh->matrices[1], nullptr);
  expectPoint(at(fresh->matrices[2], 0), 105, 5);
  expectPoint(at(block->matrices[2], 0), 5, 5);

  Block other(yfga_BaseCoordBlockCreate(2, 10, 1, YGDA_F64, nullptr));
  // The target takes on the source's shape, three slots with three columns in the first. The call
  // returns the target itself, so wrapping the result in a second owner would free it twice.
  EXPECT_EQ(yxfr_CoordBlockTransform(t.get(), block.get(), other.get(), nullptr), other.get());
  ASSERT_EQ(other->count, 3);
  EXPECT_EQ(other->matrices[0]->columns, 3);
  expectPoint(at(other->matrices[0], 2), 101, 1);

  // The in-place case comes last because it overwrites the coordinates that the checks above rely
  // on.
  EXPECT_EQ(yxfr_CoordBlockTransform(t.get(), block.get(), block.get(), nullptr), block.get());
  expectPoint(at(block->matrices[0], 1), 101, 0);
}

TEST(TransformMakers, RotationTranslationAndMapInfo) {
  XForm rot(yxfr_XFormCreateRotation(std::numbers::pi / 2, nullptr));
  expectPoint(apply(rot.get(), 1, 0), 0, 1);

  // Map to pixel centres: column = (x - ulx) / w, row = (uly - y) / h.
  Yprj_MapInfo mi{};
  // The centres lie 198 units apart on both axes, which is 99 steps of 2, so the image has 100 x
  // 100 pixels.
  mi.upperLeftCenter = {1001, 1999};
  mi.lowerRightCenter = {1199, 1801};
  mi.pixelSize = {2, 2};
  XForm m2p(yxfr_XFormCreateFromMapInfo(&mi, nullptr));
  ASSERT_TRUE(m2p);
  expectPoint(apply(m2p.get(), 1001, 1999), 0, 0);
  expectPoint(apply(m2p.get(), 1199, 1801), 99, 99);
  // The outer corner of the first pixel lies half a pixel before its centre: (1000 - 1001) / 2 =
  // -0.5, and the same for the row.
  expectPoint(apply(m2p.get(), 1000, 2000), -0.5, -0.5);

  // A pixel width of 0 would be a divisor, so the maker has to refuse it.
  mi.pixelSize = {0, 2};
  Yerr_ErrorReport* err = nullptr;
  EXPECT_EQ(yxfr_XFormCreateFromMapInfo(&mi, &err), nullptr);
  EXPECT_NE(err, nullptr);
  Report r(err);
  EXPECT_EQ(yxfr_XFormScaleXY(0, NAN, 1, &err), nullptr);
  Report r2(err);
}

TEST(TransformEncoding, RoundTripOfEveryAlgebraicKind) {
  Poly fwd =
      poly(3, {1, 2}, {1, 0, 1e-3, 2e-3, 0, 1e-6, 0, 0, 1e-7}, {0, 1, 0, 1e-3, 0, 0, 2e-6, 0, 0});
  Poly back = poly(1, {-1, -2}, {1, 0}, {0, 1});
  XForm pair(yxfr_XFormCreateFromPolyPair(fwd.get(), back.get(), nullptr));
  XForm t(yxfr_XFormCompose(pair.get(), XForm(yxfr_XFormCreateRotation(0.7, nullptr)).get(), 0,
                            nullptr));
  sc::yxfr::Encoder enc;
  sc::yxfr::encode(t.get(), enc);
  XForm back2(sc::yxfr::decode(enc, nullptr));
  ASSERT_TRUE(back2);
  for (auto [x, y] : {std::pair{0.0, 0.0}, {12.5, -40.0}}) {
    auto want = apply(t.get(), x, y);
    // Tolerance 0: encoding and decoding must not lose a single digit of the coefficients.
    expectPoint(apply(back2.get(), x, y), want[0], want[1], 0);
  }
  // The forward polynomial has order 3 and no inverse of its own, so this succeeds only if the
  // stored one was decoded too.
  XForm inv(yxfr_XFormInvert(back2.get(), 0, nullptr));
  EXPECT_TRUE(inv) << "the stored inverse survives the round trip";

  // Bad encoded forms give reports, not transforms.
  Yerr_ErrorReport* err = nullptr;
  sc::yxfr::Encoder unknown("no_such_kind");
  EXPECT_EQ(sc::yxfr::decode(unknown, &err), nullptr);
  // The report has to name the unknown kind, so that a reader can tell what was asked for.
  EXPECT_NE(sctest::chain(err).find("no_such_kind"), std::string::npos);
  Report r1(err);
  sc::yxfr::Encoder shortAffine("affine");
  // Three numbers, where an affine map of the plane needs six.
  shortAffine.putArray("coefficients", {1, 0, 0});
  EXPECT_EQ(sc::yxfr::decode(shortAffine, &err), nullptr);
  Report r2(err);
  sc::yxfr::Encoder badOrder("polynomial_pair");
  // Far outside the range of an integer; converting such a double is undefined in C++, so the
  // order has to be checked before it is converted.
  badOrder.putNumber("order", 1e300);
  badOrder.putArray("forward", {0, 0});
  EXPECT_EQ(sc::yxfr::decode(badOrder, &err), nullptr);
  Report r3(err);

  // A kind registers once.
  EXPECT_FALSE(sc::yxfr::registerLoader("affine", [](const sc::yxfr::Encoder&, Yerr_ErrorReport**) {
    // This loader yields no node, so if it replaced the registered one, affine forms could no
    // longer be decoded.
    return std::unique_ptr<sc::yxfr::Node>();
  }));
}
