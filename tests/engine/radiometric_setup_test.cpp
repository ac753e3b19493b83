// The radiometric set-up of a run: dodging switched off or set up in image
// order, colour-balancing slots and fits, and the matching set-up's
// normalisation, new tables and meter.
#include <gtest/gtest.h>

#include "driver_inputs_internal.hpp"
#include "engine_fixtures.hpp"
#include "radiometric_setup_internal.hpp"
#include "sc_mosaic_request.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"

using namespace sctest::engtest;

namespace {

// Upper edge in map units. With 1-unit pixels the 64 rows have their centres from kTop - 0.5 down
// to kTop - 63.5, the values addOutput gets below.
constexpr double kTop = 5000064.0;

// n inputs of nbands bands of 64 x 64 pixels with a bowl, overlapping by
// half, with their own map information, opened through the first half.
struct Images {
  // Declared before the request, so it is destroyed after it: the request ends while the directory
  // of its files still exists.
  sctest::TempDir dir;
  sctest::MosaicRequestX request;
  explicit Images(int n, int32_t nbands = 3) : request(nbands) {
    for (int i = 0; i < n; ++i) {
      const std::string path = dir.file("in" + std::to_string(i) + ".tif");
      std::string error;
      EXPECT_TRUE(sctest::writeUtmImage(
          path, 64, 64, nbands, 500000.0 + 32.0 * i, kTop,
          [i](int b, int c, int r) {
            // Each image is 20 brighter than the one before, which gives balancing and matching a
            // difference to work on. The bowl is lowest at column 30, row 34: image 0, band 0
            // holds 40 + 0 + 312 % 5 = 42 there, image 1 holds 62. With three images and three
            // bands the largest value stays below 180.
            return 40.0 + 20.0 * i + b + ((c - 30) * (c - 30) + (r - 34) * (r - 34)) / 24.0 +
                   (c * 7 + r * 3) % 5;
          },
          error))
          << error;
      Ymos_MosaicImageX* im = request.addImage(path);
      im->mapInfo = sctest::fileMapInfo(path);
    }
    // The corners are pixel centres covering the union of the inputs. For n = 3, x runs from
    // 500000.5 to 500127.5, which is 128 columns: 64 of the first image plus 32 for each further
    // one.
    request.addOutput(dir.file("out.tif"), 500000.5, kTop - 0.5, 500000.5 + 32.0 * n + 31.0,
                      kTop - 63.5, 1.0, 1.0);
  }
  Report open() {
    Yerr_ErrorReport* err = nullptr;
    {
      // The slot wraps err and ends with this inner block, before err is read and its report
      // handed to the owner.
      sc::yerr::Slot e(&err);
      sc::eng::mosaicOpenInputsX(4, request.get(), yint_GetInit(), e);
    }
    return Report(err);
  }
  Ymos_IDInfo* dodging(int i, int32_t enabled, uint32_t valid) {
    // A reference to the entry's own pointer, so the assignment below puts the new info into the
    // request. Call this once per image, because an info already there is replaced without being
    // freed.
    Ymos_IDInfo*& info = request.entry(static_cast<size_t>(i))->idInfo;
    info = ymos_IDInfoCreate(request->nbands, YGDA_U8, 1, 0);
    info->use_image_dodging = enabled;
    info->correctionParam_valid = valid;
    return info;
  }
};

}  // namespace

TEST(DodgingSetup, SwitchedOffOnlyWhereParametersAreMissing) {
  for (int32_t dodge : {0, 1}) {
    SCOPED_TRACE(dodge);
    Images s(3);
    // The three images cover the cases: dodging wanted without parameters, wanted with valid
    // parameters, and not wanted.
    Ymos_IDInfo* missing = s.dodging(0, 1, 0);
    Ymos_IDInfo* valid = s.dodging(1, 1, 1);
    Ymos_IDInfo* off = s.dodging(2, 0, 0);
    s.request->dodge_images = dodge;
    // The loop value is also the expected result. With 0 no set-up is needed and only the image
    // lacking parameters loses its flag; with 1 the set-up is needed and that flag stays.
    EXPECT_EQ(ymos_DodgingNeedSetup(s.request.get()), dodge);
    EXPECT_EQ(missing->use_image_dodging, dodge);
    EXPECT_EQ(valid->use_image_dodging, 1);
    EXPECT_EQ(off->use_image_dodging, 0);
  }
}

TEST(DodgingSetup, TargetsInImageOrderAndResultsBack) {
  Images s(3);
  Report err = s.open();
  ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
  s.dodging(0, 1, 0);
  s.dodging(1, 0, 0);  // not a target: the targets are images 1 and 3
  s.dodging(2, 1, 0);
  s.request->dodge_images = 1;
  Yerr_ErrorReport* e = nullptr;
  ymos_DodgingSetupIfNeeded(s.request.get(), yint_GetInit(), nullptr, &e);
  Report r(e);
  ASSERT_EQ(r, nullptr) << sctest::chain(r.get());
  EXPECT_EQ(s.request->images[0]->idInfo->correctionParam_valid, 1u);
  // The second target is images[2], not images[1]. Results written back by target position instead
  // of image position would show up here as a 1.
  EXPECT_EQ(s.request->images[1]->idInfo->correctionParam_valid, 0u);
  EXPECT_EQ(s.request->images[2]->idInfo->correctionParam_valid, 1u);
  // Each went back to its own image: the names the targets gave them.
  for (int i : {0, 2}) {
    const std::string name = sctest::utf8(s.request->images[i]->idInfo->fileName);
    EXPECT_NE(name.find("in" + std::to_string(i)), std::string::npos) << name;
  }
}

TEST(ColourBalanceSetup, SlotsForEveryBandAndSwitchedOnFits) {
  Images s(2, 1);
  Report err = s.open();
  ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
  // Set so that both calls can be told apart: the first, without the balancing flags, must keep
  // it, the second must clear it.
  s.request->useCommonCenter = 1;
  Yerr_ErrorReport* e = nullptr;
  ymos_MosaicColorBalanceX(s.request.get(), yint_GetInit(), nullptr, &e);
  ASSERT_EQ(e, nullptr) << sctest::chain(e);
  // The slot array is made even when nothing is fitted, so code indexing it by band finds a null
  // slot rather than a null array.
  ASSERT_NE(s.request->images[0]->cbInfos, nullptr);
  EXPECT_EQ(s.request->images[0]->cbInfos[0], nullptr);  // nothing fitted without the flags
  EXPECT_EQ(s.request->useCommonCenter, 1);

  s.request->balance_images = 1;
  s.request->computeColorBalance = 1;
  ymos_MosaicColorBalanceX(s.request.get(), yint_GetInit(), nullptr, &e);
  Report r(e);
  ASSERT_EQ(r, nullptr) << sctest::chain(r.get());
  EXPECT_EQ(s.request->useCommonCenter, 0);  // one band has no common centre
  for (int i = 0; i < 2; ++i) EXPECT_NE(s.request->images[i]->cbInfos[0], nullptr) << i;
}

TEST(MatchSetup, NormalisesAndMatchesWithNewTables) {
  {
    Images s(1);
    // A single image has no partner to match with, so the action must fall back to none and no
    // tables may appear.
    s.request->matchAction = YMOS_MATCH_CREATE_NEW;
    Yerr_ErrorReport* e = nullptr;
    ymos_MosaicMatchX(s.request.get(), yint_GetInit(), nullptr, &e);
    ASSERT_EQ(e, nullptr) << sctest::chain(e);
    EXPECT_EQ(s.request->matchAction, YMOS_MATCH_NONE);
    EXPECT_EQ(s.request->images[0]->matchTables, nullptr);  // nothing matched
  }
  {
    Images s(2, 2);
    s.request->matchAction = YMOS_MATCH_CREATE_NEW;
    s.request->matchType = YMOS_MATCH_INTENS_WHOLE;
    Report err = s.open();
    ASSERT_EQ(err, nullptr) << sctest::chain(err.get());
    s.request->matchType = YMOS_MATCH_INTENS_WHOLE;  // the first half normalised it already
    sc::own::Meter meter(ymet_MeterInfoCreate(nullptr, u"match", nullptr, nullptr));
    Yerr_ErrorReport* e = nullptr;
    ymos_MosaicMatchX(s.request.get(), yint_GetInit(), meter.get(), &e);
    Report r(e);
    ASSERT_EQ(r, nullptr) << sctest::chain(r.get());
    // The intensity match asked for on this two-band request is carried out as a histogram match,
    // which is why bandRange is expected to stay null below.
    EXPECT_EQ(s.request->matchType, YMOS_MATCH_HIST_WHOLE);
    EXPECT_EQ(sctest::utf8(meter->task), "Histogram Matching ...");
    EXPECT_EQ(meter->percent, 100.0);
    for (int i = 0; i < 2; ++i) {
      const Ygda_BaseDataStack* tables = s.request->images[i]->matchTables;
      ASSERT_NE(tables, nullptr);
      EXPECT_EQ(tables->count, 2);  // one per band
      EXPECT_NE(tables->entries[0], nullptr);
      EXPECT_EQ(s.request->images[i]->bandRange, nullptr);
    }
  }
  Yerr_ErrorReport* e = nullptr;
  // A null request must come back as a report; the other arguments are null too, so nothing else
  // can be relied on before that check.
  ymos_MosaicMatchX(nullptr, nullptr, nullptr, &e);
  Report r(e);
  EXPECT_EQ(sctest::message(r.get()), "Invalid input mosaicinfo");
}
