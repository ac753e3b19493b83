// Projection parameters, projections, pairs, units and map information.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "raster_test_util.hpp"
#include "scenegen.hpp"
#include "yprj.h"
#include "ytxt.hpp"

using sctest::utf8;
using sctest::rtest::Err;
using sctest::rtest::Pro;
using sctest::rtest::Projection;

namespace {

// Returns an empty owner after recording a failure, so a caller that reads fields should assert on
// the result first. The wide string is a temporary that lives until the call has returned.
Pro fromDefinition(const char* def) {
  Err err;
  Yprj_ProParameters* pp = yprj_ProParametersCreateFromDefinition(sctest::wide(def).c_str(), &err);
  EXPECT_NE(pp, nullptr) << def << ": " << err.text();
  return Pro(pp);
}

// Makes a projection from a parameter record, which the caller still owns. A failure is recorded
// with the report's text and gives an empty owner.
Projection init(const Yprj_ProParameters* pp) {
  Err err;
  Yprj_Projection* p = yprj_ProjectionInit(pp, yint_GetInit(), &err);
  EXPECT_NE(p, nullptr) << err.text();
  return Projection(p);
}

}  // namespace

TEST(ProParameters, ClassicFieldsOfCommonSystems) {
  struct Case {
    const char* def;
    int type, number, zone;
    const char* name;
    const char* units;
  };
  // A southern UTM zone is negative: EPSG:32733 is zone 33 south, hence -33. Type 0 does not mean
  // geographic, as the Lambert system has it too, with the number 2, while the type 1 systems
  // carry their EPSG code as the number.
  const Case cases[] = {
      {"EPSG:4326", 0, 0, 0, "Geographic (Lat/Lon)", "degrees"},
      {"EPSG:32632", 1, 32632, 32, "UTM", "meters"},
      {"EPSG:32733", 1, 32733, -33, "UTM", "meters"},
      {"EPSG:2227", 0, 2, 0, "Lambert Conformal Conic 2SP", "us_survey_feet"},
      {"EPSG:3857", 1, 3857, 0, "Mercator 1SP", "meters"},
  };
  for (const Case& c : cases) {
    Pro pp = fromDefinition(c.def);
    ASSERT_TRUE(pp);
    EXPECT_EQ(pp->proType, c.type) << c.def;
    EXPECT_EQ(pp->proNumber, c.number) << c.def;
    EXPECT_EQ(pp->proZone, c.zone) << c.def;
    EXPECT_EQ(utf8(pp->proName), c.name) << c.def;
    EXPECT_NE(utf8(pp->spheroidName), "Unknown") << c.def;
    ASSERT_NE(pp->definition, nullptr);
    // The input was only a short code, so this text shows that the full definition was stored. ID
    // is the WKT2 keyword; WKT1 writes AUTHORITY.
    EXPECT_NE(utf8(pp->definition).find("ID[\"EPSG\""), std::string::npos)
        << "WKT2 kept for " << c.def;
    // The name comes back as a string that the caller has to free.
    Ytxt_Text* units = yprj_ProParametersUnitsName(pp.get());
    EXPECT_EQ(utf8(units), c.units) << c.def;
    ymsc_HeapFree(units);
  }
  Err err;
  EXPECT_EQ(yprj_ProParametersCreateFromDefinition(u"not a projection", &err), nullptr);
  EXPECT_TRUE(err);
}

// Definitions come from the files the library reads: the name of a file
// holding one, or a network address, is refused, never opened or fetched,
// whether it is read as a definition or as stored parameters.
TEST(ProParameters, ADefinitionIsNeverAFileOrAnAddress) {
  sctest::TempDir dir;
  Pro geographic = fromDefinition("EPSG:4326");
  ASSERT_TRUE(geographic);
  const std::string file = dir.file("crs.prj");
  // The file holds a definition that is known to be good, so a refusal cannot be due to its
  // content. The temporary stream closes at the end of the statement, which puts the text on disk
  // before the file is named.
  std::ofstream(file) << utf8(geographic->definition);
  for (const std::string& def : {file, std::string("http://127.0.0.1:9/crs.prj")}) {
    SCOPED_TRACE(def);
    Err err;
    EXPECT_EQ(yprj_ProParametersCreateFromDefinition(sctest::wide(def).c_str(), &err), nullptr);
    EXPECT_TRUE(err);
    // The second way in: a copy of a good record in which only the definition is replaced. The
    // record's other fields must not make up for a definition that is refused.
    Pro stored(yprj_ProParametersCopy(geographic.get(), 0, nullptr));
    ASSERT_TRUE(stored);
    // The old text is freed before the pointer is replaced, and the new one is a heap copy because
    // the record's owner will free it in turn.
    ymsc_HeapFree(stored->definition);
    stored->definition = sc::ytxt::heapCopy(sctest::wide(def));
    EXPECT_EQ(yprj_ProjectionInit(stored.get(), yint_GetInit(), &err), nullptr);
    EXPECT_TRUE(err);
  }
}

TEST(ProParameters, EqualityIgnoresAxisOrderAndSpelling) {
  Pro epsg = fromDefinition("EPSG:4326");
  // The same system written in WKT1 with latitude first and in PROJ syntax.
  Pro wkt = fromDefinition(
      "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS "
      "84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],"
      "UNIT[\"degree\",0.0174532925199433],AXIS[\"Latitude\",NORTH],AXIS[\"Longitude\",EAST]]");
  Pro byName(yprj_ProParametersCreateByName(u"Geographic (Lat/Lon)"));
  ASSERT_TRUE(byName);
  Err err;
  // The name alone sets neither spheroid nor datum. Both are filled in here so that the record can
  // be compared with the two that came from definitions.
  ASSERT_EQ(yprj_SpheroidByName(byName.get(), u"WGS 84", &err), 0) << err.text();
  ASSERT_EQ(yprj_DatumByName(byName.get(), u"WGS 84", u"WGS 84", &err), 0) << err.text();
  EXPECT_EQ(utf8(byName->spheroidName), "WGS 84");
  EXPECT_EQ(utf8(byName->datumName), "WGS 84");
  EXPECT_EQ(yprj_ProParametersEqual(epsg.get(), wkt.get()), 1);
  EXPECT_EQ(yprj_ProParametersEqual(epsg.get(), byName.get()), 1);

  // These two differ in the zone only, which is enough to make them different systems.
  Pro utm32 = fromDefinition("EPSG:32632");
  Pro utm33 = fromDefinition("EPSG:32633");
  EXPECT_EQ(yprj_ProParametersEqual(utm32.get(), utm33.get()), 0);
  EXPECT_EQ(yprj_ProParametersEqual(utm32.get(), epsg.get()), 0);
  // Two null records are equal, but null does not equal a record.
  EXPECT_EQ(yprj_ProParametersEqual(nullptr, nullptr), 1);
  EXPECT_EQ(yprj_ProParametersEqual(utm32.get(), nullptr), 0);

  // Classic fields alone (no definition) name the same UTM system.
  Yprj_ProParameters classic{};
  // The casts are needed because the fields are not const. The record lives on the stack and is
  // not handed to an owner, so the literals are not freed.
  classic.proName = const_cast<Ytxt_Text*>(u"UTM");
  // Type and number stay 0, although the record from EPSG:32632 has 1 and 32632. Name, zone, datum
  // and spheroid must be enough to find the system.
  classic.proZone = 32;
  classic.datumName = const_cast<Ytxt_Text*>(u"WGS 84");
  classic.spheroidName = const_cast<Ytxt_Text*>(u"WGS 84");
  EXPECT_EQ(yprj_ProParametersEqual(&classic, utm32.get()), 1);

  // A different spheroid is a different system; an unknown one a report.
  Pro clarke(yprj_ProParametersCreateByName(u"Geographic (Lat/Lon)"));
  // Setting the spheroid does not choose a datum, which is why its name reads "Unknown" below.
  ASSERT_EQ(yprj_SpheroidByName(clarke.get(), u"Clarke 1866", &err), 0) << err.text();
  EXPECT_EQ(utf8(clarke->datumName), "Unknown");
  EXPECT_EQ(yprj_ProParametersEqual(clarke.get(), epsg.get()), 0);
  EXPECT_EQ(yprj_SpheroidByName(clarke.get(), u"Flat Earth", &err), -1);
  EXPECT_TRUE(err);

  // The three equality tests agree, and ProjectionsEqual adds the units.
  Projection pa = init(epsg.get()), pb = init(wkt.get()), pc = init(utm32.get());
  EXPECT_EQ(yprj_MapProjectionEqual(pa.get(), pb.get()), 1);
  EXPECT_EQ(yprj_MapProjectionEqual(pa.get(), pc.get()), 0);
  Yprj_MapInfo m1{}, m2{};
  // The two names differ in case only, which must not count.
  m1.units = const_cast<Ytxt_Text*>(u"Degrees");
  m2.units = const_cast<Ytxt_Text*>(u"degrees");
  EXPECT_EQ(yprj_ProjectionsEqual(&m1, epsg.get(), &m2, wkt.get()), 1);
  // "dd" converts like degrees in the unit test below, but here the names are compared and not
  // their meaning, so the result is 0.
  m2.units = const_cast<Ytxt_Text*>(u"dd");
  EXPECT_EQ(yprj_ProjectionsEqual(&m1, epsg.get(), &m2, wkt.get()), 0);
}

TEST(Projection, InitCopyAndParts) {
  Pro pp = fromDefinition("EPSG:32632");
  Projection p = init(pp.get());
  ASSERT_TRUE(p);
  // Parts are looked up by the name of their type. The result is not freed here, and an unknown
  // name gives null.
  Yprj_ProParameters* part = yprj_MapProjectionCSRGet(p.get(), u"Yprj_ProParameters");
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->proNumber, 32632);
  EXPECT_EQ(yprj_MapProjectionCSRGet(p.get(), u"Something_Else"), nullptr);
  Projection copy(yprj_ProjectionCopy(p.get()));
  ASSERT_TRUE(copy);
  EXPECT_EQ(yprj_MapProjectionEqual(p.get(), copy.get()), 1);

  Yprj_ProParameters bad{};
  // Well-formed PROJ syntax that names a projection method which does not exist.
  bad.definition = const_cast<Ytxt_Text*>(u"+proj=nothing_like_this");
  Err err;
  EXPECT_EQ(yprj_ProjectionInit(&bad, yint_GetInit(), &err), nullptr);
  EXPECT_TRUE(err);
  // Classic fields that name no system.
  Yprj_ProParameters none{};
  // The name gives a method but neither a zone nor a central meridian, so no single system follows
  // from it.
  none.proType = YPRJ_TYPE_PROJECTED;
  none.proName = const_cast<Ytxt_Text*>(u"Transverse Mercator");
  EXPECT_EQ(yprj_ProjectionInit(&none, yint_GetInit(), &err), nullptr);
  EXPECT_TRUE(err);
}

TEST(Units, ConversionByName) {
  Yprj_Points* pts = yprj_PointsCreate(1);
  ASSERT_NE(pts, nullptr);
  Err err;
  pts->points[0] = {1.0, 2.0};
  // Converts in place: 1 and 2 metres become 3.28084 and 6.56168 feet. The capitals show that case
  // does not matter in unit names.
  ASSERT_EQ(yprj_PointsConvertByUnitName(pts, u"meters", u"FEET", &err), 0) << err.text();
  EXPECT_NEAR(pts->points[0].x, 3.28084, 1e-5);
  EXPECT_NEAR(pts->points[0].y, 6.56168, 1e-5);
  pts->points[0] = {1200.0, 0.0};
  ASSERT_EQ(yprj_PointsConvertByUnitName(pts, u"us_survey_feet", u"meters", &err), 0);
  // A US survey foot is 1200/3937 m, so 1200 of them are about 365.76073 m. The international foot
  // would give 365.76, a difference of 0.0007 that the tolerance of 1e-9 catches.
  EXPECT_NEAR(pts->points[0].x, 1200.0 * 1200.0 / 3937.0, 1e-9);
  pts->points[0] = {180.0, 90.0};
  ASSERT_EQ(yprj_PointsConvertByUnitName(pts, u"dd", u"radians", &err), 0);
  EXPECT_NEAR(pts->points[0].x, M_PI, 1e-12);
  // Continues from the radians that the call above left in the point, so pi must come back as 180.
  ASSERT_EQ(yprj_PointsConvertByUnitName(pts, u"radians", u"degrees", &err), 0);
  EXPECT_NEAR(pts->points[0].x, 180.0, 1e-12);
  // "other" has no known size, so it converts to itself but not to metres, as the next list shows.
  EXPECT_EQ(yprj_PointsConvertByUnitName(pts, u"other", u"other", &err), 0);
  // An angle to a length, a length to an angle, a unit without a size, and a name that is not a
  // unit: none of them has a factor.
  for (auto [from, to] : {std::pair{u"degrees", u"meters"}, std::pair{u"feet", u"dd"},
                          std::pair{u"other", u"meters"}, std::pair{u"meters", u"furlongs"}}) {
    EXPECT_EQ(yprj_PointsConvertByUnitName(pts, from, to, &err), -1)
        << utf8(from) << " -> " << utf8(to);
    EXPECT_TRUE(err);
  }
  yprj_PointsFree(pts);
}

TEST(Projection, ProjectWithUnitsAgreesWithProj) {
  Pro utm = fromDefinition("EPSG:32632");
  // Made by name alone, with no spheroid or datum set, and still expected to agree with EPSG:4326
  // to 1e-9 degrees.
  Pro geo(yprj_ProParametersCreateByName(u"Geographic (Lat/Lon)"));
  Projection pu = init(utm.get()), pg = init(geo.get());
  Yprj_Points* src = yprj_PointsCreate(3);
  Yprj_Points* dst = yprj_PointsCreate(3);
  // The first easting lies on the zone's central meridian and the others 180 km to either side, so
  // a mistake in sign cannot cancel out.
  const double xs[3] = {500000.0, 680000.0, 320000.0}, ys[3] = {5150000.0, 5000000.0, 5300000.0};
  for (int i = 0; i < 3; ++i) src->points[i] = {xs[i] / 0.3048, ys[i] / 0.3048};  // given in feet
  Err err;
  ASSERT_EQ(yprj_ProjectWithUnits(src, u"feet", pu.get(), dst, u"dd", pg.get(), 3, &err), 0)
      << err.text();
  // The reference works in place on arrays of its own, in metres, so the feet in src and the
  // original xs and ys stay as they are for the later checks.
  double x[3] = {xs[0], xs[1], xs[2]}, y[3] = {ys[0], ys[1], ys[2]};
  std::string error;
  ASSERT_TRUE(scenegen::project("EPSG:32632", "EPSG:4326", x, y, 3, error)) << error;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(dst->points[i].x, x[i], 1e-9) << "longitude is x";
    EXPECT_NEAR(dst->points[i].y, y[i], 1e-9);
  }
  // Radians out; in place back to metres.
  ASSERT_EQ(yprj_ProjectWithUnits(dst, u"dd", pg.get(), dst, u"radians", pg.get(), 3, &err), 0);
  EXPECT_NEAR(dst->points[0].x, x[0] * M_PI / 180.0, 1e-12);
  ASSERT_EQ(yprj_ProjectWithUnits(dst, u"radians", pg.get(), dst, u"meters", pu.get(), 3, &err), 0);
  // After degrees and radians the point must be back at its first easting, to within a micrometre.
  EXPECT_NEAR(dst->points[1].x, xs[1], 1e-6);
  EXPECT_NEAR(dst->points[1].y, ys[1], 1e-6);

  // A null projection copies unchanged; bad counts and units are reports.
  ASSERT_EQ(yprj_ProjectWithUnits(src, u"feet", nullptr, dst, u"dd", pg.get(), 3, &err), 0);
  EXPECT_EQ(dst->points[2].x, src->points[2].x);
  // Four points are asked for, but the arrays hold three.
  EXPECT_EQ(yprj_ProjectWithUnits(src, u"feet", pu.get(), dst, u"dd", pg.get(), 4, &err), -1);
  EXPECT_TRUE(err);
  // The projection works in metres, so its coordinates cannot be given in degrees.
  EXPECT_EQ(yprj_ProjectWithUnits(src, u"dd", pu.get(), dst, u"dd", pg.get(), 3, &err), -1);
  EXPECT_TRUE(err);
  yprj_PointsFree(src);
  yprj_PointsFree(dst);
}

TEST(ProjectionPair, ProjectsWithUnitsAndReverses) {
  Pro utm = fromDefinition("EPSG:32633");
  Pro geo = fromDefinition("EPSG:4326");
  Err err;
  Yprj_ProjectionPair* pair = yprj_ProjectionPairInit(utm.get(), geo.get(), yint_GetInit(), &err);
  ASSERT_NE(pair, nullptr) << err.text();
  Yprj_Points* pts = yprj_PointsCreate(1);
  pts->points[0] = {400000.0, 5100000.0};
  ASSERT_EQ(yprj_ProjectPairWithUnits(pair, u"meters", u"dd", pts, &err), 0) << err.text();
  // The pair overwrites its points, so the reference starts again from the same numbers.
  double x = 400000.0, y = 5100000.0;
  std::string error;
  ASSERT_TRUE(scenegen::project("EPSG:32633", "EPSG:4326", &x, &y, 1, error));
  EXPECT_NEAR(pts->points[0].x, x, 1e-9);
  EXPECT_NEAR(pts->points[0].y, y, 1e-9);
  Yprj_ProjectionPair* back = yprj_ProjectionPairReverse(pair, &err);
  ASSERT_NE(back, nullptr);
  // Takes the degrees left by the forward call back to UTM, now in feet: 400000 / 0.3048 is about
  // 1312335.96.
  ASSERT_EQ(yprj_ProjectPairWithUnits(back, u"dd", u"feet", pts, &err), 0);
  EXPECT_NEAR(pts->points[0].x, 400000.0 / 0.3048, 1e-5);
  // The reversed pair starts from the geographic system, whose number is 0; without the swap this
  // would be 32633.
  EXPECT_EQ(yprj_ProjectionPairFrom(back)->proNumber, 0);
  // One pair is quit and then freed, the other only freed, so freeing has to work in both states.
  yprj_ProjectionPairQuit(pair);
  yprj_ProjectionPairFree(pair);
  yprj_ProjectionPairFree(back);
  yprj_PointsFree(pts);
}

// A point off the earth fails the pair and the projections alike, naming
// the point.
TEST(ProjectionPair, AnUnprojectablePointIsAReport) {
  Pro geo = fromDefinition("EPSG:4326");
  Pro utm = fromDefinition("EPSG:32632");
  Err err;
  Yprj_ProjectionPair* pair = yprj_ProjectionPairInit(geo.get(), utm.get(), yint_GetInit(), &err);
  ASSERT_NE(pair, nullptr) << err.text();
  // The first point is good and the second has a latitude beyond the pole. Points are counted from
  // 0, so the message must name point 1.
  double x[2] = {9.0, 9.0}, y[2] = {45.0, 95.0};
  EXPECT_EQ(yprj_ProjectionPairTransform(pair, x, y, 2, &err), -1);
  EXPECT_NE(err.text().find("point 1 cannot be projected"), std::string::npos) << err.text();
  yprj_ProjectionPairFree(pair);

  Projection pg = init(geo.get()), pu = init(utm.get());
  Yprj_Points* pts = yprj_PointsCreate(2);
  pts->points[0] = {9.0, 45.0};
  pts->points[1] = {9.0, 95.0};
  // Source and destination are the same points, so a result written before the failure is noticed
  // would destroy the input.
  EXPECT_EQ(yprj_ProjectWithUnits(pts, u"dd", pg.get(), pts, u"meters", pu.get(), 2, &err), -1);
  EXPECT_NE(err.text().find("point 1 cannot be projected"), std::string::npos) << err.text();
  EXPECT_EQ(pts->points[1].y, 95.0) << "the points are left alone";
  yprj_PointsFree(pts);
}

TEST(MapInfo, CopyCompareAndSize) {
  Yprj_MapInfo* a = yprj_MapInfoCreate();
  a->proName = yprj_CharStrCreate(u"UTM");
  a->units = yprj_CharStrCreate(u"meters");
  // The corners are pixel centres, so the count is the distance over the pixel size plus one:
  // (1199 - 1001) / 2 + 1 = 100 columns, and (1999 - 1801) / 2 + 1 = 100 rows.
  yprj_MapInfoUpperLeftCenterSet(a, 1001, 1999);
  yprj_MapInfoLowerRightCenterSet(a, 1199, 1801);
  a->pixelSize = {2, 2};
  EXPECT_EQ(yprj_MapInfoColumns(a), 100);
  EXPECT_EQ(yprj_MapInfoRows(a), 100);
  Err err;
  Yprj_MapInfo* b = yprj_MapInfoCopy(a, 0, &err);
  ASSERT_NE(b, nullptr);
  // The copy needs strings of its own: its units are replaced below, and both records are freed at
  // the end.
  EXPECT_NE(b->units, a->units);
  EXPECT_EQ(yprj_MapInfosEqual(a, b), 1);
  ASSERT_EQ(yprj_CharStrCopy(&b->units, u"METERS"), 0);
  EXPECT_EQ(yprj_MapInfosEqual(a, b), 1);
  // Moves x = 1001 by about 5e-7, which still counts as equal. The next step brings the total to
  // about 1.05e-5, which does not, so the tolerance lies between the two.
  b->upperLeftCenter.x *= 1 + 5e-10;
  EXPECT_EQ(yprj_MapInfosEqual(a, b), 1);
  b->upperLeftCenter.x *= 1 + 1e-8;
  EXPECT_EQ(yprj_MapInfosEqual(a, b), 0);
  EXPECT_EQ(yprj_MapInfoCopy(nullptr, 0, &err), nullptr);
  EXPECT_TRUE(err);
  // Out of memory while copying: a report, nothing leaked.
  ymsc_TestFailAfter(2);
  EXPECT_EQ(yprj_MapInfoCopy(a, 0, &err), nullptr);
  // The injected failure is switched off at once, so that it cannot hit an allocation outside the
  // copy.
  ymsc_TestFailAfter(0);
  EXPECT_TRUE(err);
  yprj_MapInfoFree(a);
  yprj_MapInfoFree(b);
}
