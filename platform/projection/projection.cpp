// Projection parameters, projections, projection pairs and projecting points
// with units, over GDAL's spatial references (PROJ underneath).
//
// Projection parameters carry a system two ways: the classic fields (type,
// number, name, zone, spheroid and datum names) and a definition text.  The
// definition, when present, is the truth (parameters made from a spatial
// reference always carry its WKT2); the classic fields are kept filled for
// readers that look at them, and a record with only classic fields (UTM
// zones, EPSG numbers, geographic systems on a named datum) is turned into a
// spatial reference by srsFromParameters.  Every spatial reference is used
// in GIS axis order (easting or longitude first), whatever its authority
// says.
#include "projection.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <cpl_string.h>

#include "gdal_util.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "ymsc.h"
#include "ytxt.hpp"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFoot = 0.3048;
// The factor works out at 0.3048006096 m, about 6.1e-7 m more than the international foot, so the
// 1e-9 and 1e-12 comparisons below can tell the two feet apart.
constexpr double kUsFoot = 1200.0 / 3937.0;
// Both written and recognised: parametersFromSrs stores this name for geographic systems, while
// srsFromParameters, rebase and yprj_ProParametersCreateByName compare against it. A changed
// spelling would stop them from recognising names already held in records.
const char16_t* const kGeographicName = u"Geographic (Lat/Lon)";

Ytxt_Text* dup(std::u16string_view s) { return sc::ytxt::heapCopy(s); }
// A null source gives null, the same result as a failed copy, so a caller that must tell the two
// apart checks the source first, as parametersFromSrs does.
Ytxt_Text* dupUtf8(const char* s) {
  return s ? sc::ytxt::heapCopy(sc::ytxt::fromUtf8(s)) : nullptr;
}

// Frees the four texts a record owns but not the record itself. The pointers are cleared
// afterwards so that a second call on the same record does not free them twice.
void freeStrings(Yprj_ProParameters* pp) {
  ymsc_HeapFree(pp->proName);
  ymsc_HeapFree(pp->spheroidName);
  ymsc_HeapFree(pp->datumName);
  ymsc_HeapFree(pp->definition);
  pp->proName = pp->spheroidName = pp->datumName = pp->definition = nullptr;
}

// One reference ellipsoid: name is the spelling matched and stored in records, wkt1Name the narrow
// text handed to GDAL. SetGeogCS takes a as the semi-major axis in metres and invf as the inverse
// flattening, so a larger invf means a rounder body.
struct Spheroid {
  const char16_t* name;
  double a;
  double invf;
  const char* wkt1Name;
};

// The order matters: wellKnownGeographic, spheroidByName and geographicSrs refer to entries 0 to 3
// by index. New spheroids belong at the end, since an insertion higher up would tie the datums to
// the wrong ellipsoids.
const Spheroid kSpheroids[] = {
    {u"WGS 84", 6378137.0, 298.257223563, "WGS 84"},
    {u"GRS 1980", 6378137.0, 298.257222101, "GRS 1980"},
    {u"WGS 72", 6378135.0, 298.26, "WGS 72"},
    {u"Clarke 1866", 6378206.4, 294.9786982138982, "Clarke 1866"},
    {u"International 1924", 6378388.0, 297.0, "International 1924"},
    {u"Bessel 1841", 6377397.155, 299.1528128, "Bessel 1841"},
    {u"Airy 1830", 6377563.396, 299.3249646, "Airy 1830"},
};

// The result points into kSpheroids and is not to be freed; wellKnownGeographic relies on that by
// comparing addresses instead of names. Null means the name is not in the table.
const Spheroid* spheroidByName(const Ytxt_Text* name) {
  for (const Spheroid& s : kSpheroids)
    if (sc::ytxt::equalsIgnoreCase(sc::ytxt::view(name), s.name)) return &s;
  // Spellings without the blank ("WGS84", "GRS80") are common in the field.
  const std::u16string_view n = sc::ytxt::view(name);
  if (sc::ytxt::equalsIgnoreCase(n, u"WGS84")) return &kSpheroids[0];
  if (sc::ytxt::equalsIgnoreCase(n, u"GRS80")) return &kSpheroids[1];
  return nullptr;
}

// Well-known geographic systems by datum name and spheroid.
int wellKnownGeographic(const Ytxt_Text* datum, const Spheroid* sph) {
  const std::u16string_view d = sc::ytxt::view(datum);
  auto is = [&](const char16_t* a) { return sc::ytxt::equalsIgnoreCase(d, a); };
  // A null spheroid means none was stated and fits each datum. A stated one has to be the datum's
  // own: NAD27 with Clarke 1866 gives 4267, while NAD27 with GRS 1980 gives 0, and geographicSrs
  // then builds the system from the table's numbers.
  auto sphIs = [&](int i) { return sph == nullptr || sph == &kSpheroids[i]; };
  if ((is(u"WGS 84") || is(u"WGS84") || is(u"WGS_1984")) && sphIs(0)) return 4326;
  if ((is(u"NAD83") || is(u"NAD 83") || is(u"North_American_Datum_1983")) && sphIs(1)) return 4269;
  if ((is(u"NAD27") || is(u"NAD 27") || is(u"North_American_Datum_1927")) && sphIs(3)) return 4267;
  if ((is(u"WGS 72") || is(u"WGS72") || is(u"WGS_1972")) && sphIs(2)) return 4322;
  return 0;
}

// The geographic system of a datum on a spheroid.
bool geographicSrs(const Ytxt_Text* datum, const Ytxt_Text* spheroid, OGRSpatialReference& srs,
                   std::string& why) {
  const Spheroid* sph = nullptr;
  // A missing, empty or "Unknown" spheroid counts as not stated and leaves sph null. Any other
  // name has to be in the table, because the axis and flattening cannot be had from an unlisted
  // name.
  if (spheroid && *spheroid && !sc::ytxt::equalsIgnoreCase(sc::ytxt::view(spheroid), u"Unknown")) {
    sph = spheroidByName(spheroid);
    if (!sph) {
      why = "unknown spheroid " + sc::ytxt::toUtf8(spheroid);
      return false;
    }
  }
  // A recognised datum is taken from EPSG, which gives the system its authority code and full
  // datum definition. The hand-built system further down has just a datum name and an ellipsoid.
  const int code = wellKnownGeographic(datum, sph);
  if (code) return srs.importFromEPSG(code) == OGRERR_NONE;
  // With neither a recognised datum nor a stated spheroid, WGS 84 stands in. An unnamed datum on
  // Clarke 1866 is called "Unknown based on Clarke 1866 ellipsoid", so the assumption can be read
  // from the definition.
  if (!sph) sph = &kSpheroids[0];
  std::string datumName =
      datum && *datum && !sc::ytxt::equalsIgnoreCase(sc::ytxt::view(datum), u"Unknown")
          ? sc::ytxt::toUtf8(datum)
          : std::string("Unknown based on ") + sph->wkt1Name + " ellipsoid";
  return srs.SetGeogCS("Geographic (Lat/Lon)", datumName.c_str(), sph->wkt1Name, sph->a,
                       sph->invf) == OGRERR_NONE;
}

// The definition text of a system: WKT2 (2019) on one line, the form that
// keeps every parameter and reads back to the same system.  "" on failure.
std::string wkt2(const OGRSpatialReference& srs) {
  char* text = nullptr;
  const char* options[] = {"FORMAT=WKT2_2019", "MULTILINE=NO", nullptr};
  std::string out;
  if (srs.exportToWkt(&text, options) == OGRERR_NONE && text) out = text;
  // GDAL allocates the text and leaves it to the caller, so it is released with GDAL's own
  // function and not ymsc_HeapFree. A null text is accepted, which covers a failed export.
  CPLFree(text);
  return out;
}

// The international foot (0.3048 m) or the US survey foot (1200/3937 m); the
// two differ by 2 parts in a million, far above the 1e-9 tolerance.
bool isFeet(double f) { return std::fabs(f - kFoot) < 1e-9 || std::fabs(f - kUsFoot) < 1e-9; }

// The EPSG code of a system: its own authority code, else one PROJ can
// identify from the parameters (on a copy: identifying writes the code into
// the record); 0 when there is none.
int epsgCode(const OGRSpatialReference& srs) {
  auto codeOf = [](const OGRSpatialReference& s) {
    // The null key asks for the code of the whole system. A key such as "DATUM" would give the
    // code of that part, which is not a code for the system.
    const char* auth = s.GetAuthorityName(nullptr);
    const char* code = s.GetAuthorityCode(nullptr);
    if (auth && code && EQUAL(auth, "EPSG")) return std::atoi(code);
    return 0;
  };
  int code = codeOf(srs);
  if (code) return code;
  OGRSpatialReference copy(srs);
  if (copy.AutoIdentifyEPSG() == OGRERR_NONE) code = codeOf(copy);
  return code;
}

// The projection method as a readable name ("Transverse Mercator"), the
// system's name for a system without one.
std::u16string methodName(const OGRSpatialReference& srs) {
  const char* p = srs.GetAttrValue("PROJECTION");
  std::string name = p ? p : (srs.GetName() ? srs.GetName() : "Unknown");
  // GDAL spells methods with underscores, as in "Transverse_Mercator"; the records hold the
  // readable form with blanks.
  for (char& c : name)
    if (c == '_') c = ' ';
  return sc::ytxt::fromUtf8(name);
}

// Replaces the geographic base of pp by a datum on a spheroid.
int32_t rebase(Yprj_ProParameters* pp, const Ytxt_Text* datum, const Ytxt_Text* spheroid,
               const char16_t* origin, int line, sc::yerr::Slot& e) {
  OGRSpatialReference geog;
  std::string why;
  // Keeps GDAL's messages for the causeReport calls below. geographicSrs opens no scope of its
  // own, so its failures are caught here.
  sc::gdalu::ErrorScope scope;
  if (!geographicSrs(datum, spheroid, geog, why))
    return e.fail(origin, line, sc::gdalu::causeReport(scope, origin, line), u"%hs",
                  why.empty() ? "cannot make the geographic system" : why.c_str()),
           -1;
  OGRSpatialReference srs;
  // For a projected definition the geographic base is exchanged and the projection's own
  // parameters stay, so a UTM system keeps its zone when the datum changes. A geographic system
  // has nothing besides its base and is replaced whole.
  if (pp->definition && !sc::ytxt::equalsIgnoreCase(sc::ytxt::view(pp->proName), kGeographicName)) {
    // No cause is attached on this failure: srsFromParameters opens a nested scope that takes
    // GDAL's message and puts it into why.
    if (!sc::prj::srsFromParameters(pp, srs, why))
      return e.fail(origin, line, nullptr, u"%hs", why.c_str()), -1;
    if (srs.IsProjected()) {
      if (srs.CopyGeogCSFrom(&geog) != OGRERR_NONE)
        return e.fail(origin, line, sc::gdalu::causeReport(scope, origin, line),
                      u"cannot change the datum of the projection"),
               -1;
    } else {
      srs = geog;
    }
  } else {
    srs = geog;
  }
  // The new definition is complete before the old one is freed, so a failure up to here leaves pp
  // as it was. The name fields are left to the caller, which has to bring them into line with the
  // new base.
  Ytxt_Text* def = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(wkt2(srs)));
  if (!def) return e.fail(origin, line, nullptr, sc::yerr::kOutOfMemory), -1;
  ymsc_HeapFree(pp->definition);
  pp->definition = def;
  return 0;
}

// Equivalence of two systems, whatever their axis orders.
bool sameSrs(const OGRSpatialReference& a, const OGRSpatialReference& b) {
  // The scope serves to keep GDAL's messages from being printed during a comparison; its text is
  // not read.
  sc::gdalu::ErrorScope scope;
  const char* options[] = {"CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS",
                           "IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
  return a.IsSame(&b, options);
}

// Carries n points in place; false with the report "point <i> cannot be
// projected" for the first one that does not arrive at finite coordinates.
bool transformPoints(OGRCoordinateTransformation& ct, double* x, double* y, int32_t n,
                     const char16_t* origin, sc::yerr::Slot& e) {
  // The flags start at 0, so a point GDAL does not mark as done counts as failed. The overall
  // result of Transform is not used because the report has to name the point. The arrays are
  // already overwritten when a failure is found, so a caller that must keep its input passes
  // copies.
  std::vector<int> ok(static_cast<size_t>(n), 0);
  sc::gdalu::ErrorScope scope;
  ct.Transform(n, x, y, nullptr, ok.data());
  for (int32_t i = 0; i < n; ++i)
    if (!ok[static_cast<size_t>(i)] || !std::isfinite(x[i]) || !std::isfinite(y[i]))
      return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                    u"point %d cannot be projected", i),
             false;
  return true;
}

}  // namespace

// The release function accepts null, which matters when yprj_ProjectionInit or yprj_ProjectionCopy
// returns early and destroys an object that has no parameters yet. The pair's destructor relies on
// the same.
Yprj_Projection::~Yprj_Projection() { yprj_ProParametersFree(pp); }
Yprj_ProjectionPair::~Yprj_ProjectionPair() {
  yprj_ProParametersFree(fromPP);
  yprj_ProParametersFree(toPP);
}

namespace sc::prj {

// Takes what GDAL accepts as user input, such as WKT, a PROJ string or "EPSG:32633". The
// limitation options keep GDAL from opening a file or a network address that the text might name.
OGRErr readDefinition(OGRSpatialReference& srs, const std::string& definition) {
  return srs.SetFromUserInput(definition.c_str(),
                              OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get());
}

// Without this GDAL follows the authority's axis order, and for EPSG 4326 that is latitude first:
// the point x = 10, y = 50 would be read as latitude 10, longitude 50.
void gisOrder(OGRSpatialReference& srs) { srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER); }

// Tries four sources in a fixed order: the definition, a UTM name with a zone, an EPSG number, and
// a geographic system on the named datum. A UTM record without a definition is therefore built
// from its datum and zone even if it also has a number. On false, why holds the text for the
// report and srs may already be changed, so it should not be used.
bool srsFromParameters(const Yprj_ProParameters* pp, OGRSpatialReference& srs, std::string& why) {
  sc::gdalu::ErrorScope scope;
  gisOrder(srs);
  if (!pp) {
    why = "no projection parameters";
    return false;
  }
  if (pp->definition && *pp->definition) {
    const std::string def = sc::ytxt::toUtf8(pp->definition);
    if (readDefinition(srs, def) != OGRERR_NONE) {
      why = "cannot read the projection definition" +
            (scope.message().empty() ? std::string() : ": " + scope.message());
      return false;
    }
    gisOrder(srs);
    return true;
  }
  // Classic fields only.
  OGRErr r = OGRERR_FAILURE;
  if (sc::ytxt::equalsIgnoreCase(sc::ytxt::view(pp->proName), u"UTM") && pp->proZone != 0) {
    OGRSpatialReference geog;
    if (!geographicSrs(pp->datumName, pp->spheroidName, geog, why)) return false;
    srs = geog;
    // The sign of the zone is the hemisphere: 33 is zone 33 north, -33 is zone 33 south. SetUTM
    // adds the projection on top of the geographic base just assigned. A zone of 0 does not reach
    // this branch.
    r = srs.SetUTM(std::abs(pp->proZone), pp->proZone > 0);
  } else if (pp->proType == YPRJ_TYPE_PROJECTED && pp->proNumber > 0) {
    r = srs.importFromEPSG(pp->proNumber);
  } else if (pp->proType == YPRJ_TYPE_GEOGRAPHIC_OR_FEET && pp->proNumber == 0 &&
             (!pp->proName ||
              sc::ytxt::equalsIgnoreCase(sc::ytxt::view(pp->proName), kGeographicName))) {
    if (!geographicSrs(pp->datumName, pp->spheroidName, srs, why)) return false;
    r = OGRERR_NONE;
  } else {
    why = "the projection parameters name no system";
    return false;
  }
  if (r != OGRERR_NONE) {
    why = "cannot make the projection" +
          (scope.message().empty() ? std::string() : ": " + scope.message());
    return false;
  }
  // Repeated because the branches above may have replaced srs by assignment or import, after the
  // order was set at the top.
  gisOrder(srs);
  return true;
}

// The reverse of srsFromParameters: a new record, owned by the caller, with the definition and all
// four classic texts set, or null. For EPSG 32733 it holds type projected, number 32733, name
// "UTM" and zone -33.
Yprj_ProParameters* parametersFromSrs(const OGRSpatialReference& srs) {
  Yprj_ProParameters* pp = yprj_ProParametersCreate();
  if (!pp) return nullptr;
  sc::gdalu::ErrorScope scope;
  pp->definition = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(wkt2(srs)));
  std::u16string name;
  if (srs.IsGeographic()) {
    pp->proType = YPRJ_TYPE_GEOGRAPHIC_OR_FEET;
    pp->proNumber = 0;
    name = kGeographicName;
  } else {
    // A system that is neither geographic nor projected, such as a geocentric one, gets factor 1
    // and so goes down the branch for projected systems, with its EPSG number or 0.
    const double f = srs.IsProjected() ? srs.GetLinearUnits(nullptr) : 1.0;
    if (srs.IsProjected() && isFeet(f)) {
      pp->proType = YPRJ_TYPE_GEOGRAPHIC_OR_FEET;
      pp->proNumber = 2;
    } else {
      pp->proType = YPRJ_TYPE_PROJECTED;
      pp->proNumber = epsgCode(srs);
    }
    int north = 0;
    const int zone = srs.IsProjected() ? srs.GetUTMZone(&north) : 0;
    if (zone) {
      name = u"UTM";
      pp->proZone = north ? zone : -zone;
    } else {
      name = methodName(srs);
    }
  }
  pp->proName = dup(name);
  // GDAL gives datum names in WKT1 spelling, "WGS_1984" for WGS 84, which is why
  // wellKnownGeographic accepts those spellings beside the everyday ones.
  const char* sph = srs.GetAttrValue("SPHEROID");
  const char* datum = srs.GetAttrValue("DATUM");
  pp->spheroidName = sph ? dupUtf8(sph) : dup(u"Unknown");
  pp->datumName = datum ? dupUtf8(datum) : dup(u"Unknown");
  // One test covers the four allocations above. A partly filled record can go to the release
  // function because the texts that failed are null.
  if (!pp->definition || !pp->proName || !pp->spheroidName || !pp->datumName) {
    yprj_ProParametersFree(pp);
    return nullptr;
  }
  return pp;
}

// The factor is the size of one native unit in radians for a geographic system and in metres
// otherwise, the same scale unitByName uses, so the two can be divided by each other.
NativeUnit nativeUnit(const OGRSpatialReference& srs) {
  NativeUnit u;
  if (srs.IsGeographic()) {
    u.angular = true;
    u.factor = srs.GetAngularUnits(nullptr);
  } else {
    u.factor = srs.GetLinearUnits(nullptr);
  }
  // Written as a negation so that NaN is caught as well as zero and negative values. scaleToNative
  // divides by this factor.
  if (!(u.factor > 0)) u.factor = 1.0;
  return u;
}

// Each name returned here is also accepted by unitByName, so the result can be passed back as a
// units argument. A unit outside the list, such as the grad, gives "other", which leaves
// coordinates unscaled.
const char16_t* unitsName(const OGRSpatialReference& srs) {
  const NativeUnit u = nativeUnit(srs);
  if (u.angular) {
    if (std::fabs(u.factor - kPi / 180.0) < 1e-12) return u"degrees";
    if (std::fabs(u.factor - 1.0) < 1e-12) return u"radians";
    return u"other";
  }
  if (std::fabs(u.factor - 1.0) < 1e-12) return u"meters";
  if (std::fabs(u.factor - kFoot) < 1e-12) return u"feet";
  if (std::fabs(u.factor - kUsFoot) < 1e-12) return u"us_survey_feet";
  return u"other";
}

// Fills unit with the size in metres or radians, and leaves it untouched when the name is unknown.
// "dd" is a second name for degrees. "other" sets identity, so its factor of 1 is a placeholder
// and not one metre.
bool unitByName(const Ytxt_Text* name, Unit& unit) {
  struct Row {
    const char16_t* name;
    double factor;
    bool angular;
    bool identity;
  };
  static const Row rows[] = {
      {u"meters", 1.0, false, false},
      {u"feet", kFoot, false, false},
      {u"us_survey_feet", kUsFoot, false, false},
      {u"degrees", kPi / 180.0, true, false},
      {u"dd", kPi / 180.0, true, false},
      {u"radians", 1.0, true, false},
      {u"other", 1.0, false, true},
  };
  for (const Row& r : rows) {
    if (sc::ytxt::equalsIgnoreCase(sc::ytxt::view(name), r.name)) {
      unit.factor = r.factor;
      unit.angular = r.angular;
      unit.identity = r.identity;
      return true;
    }
  }
  return false;
}

// The factor from the named units to the system's own: "other" (and no
// name) means the coordinates are already in the system's units; linear and
// angular units never convert into each other.
bool scaleToNative(const Ytxt_Text* units, const OGRSpatialReference& srs, double& scale,
                   std::string& why) {
  scale = 1.0;
  if (!units || !*units) return true;  // the CRS's own unit
  Unit u;
  if (!unitByName(units, u)) {
    why = "unknown units " + sc::ytxt::toUtf8(units);
    return false;
  }
  // Must come before the comparison of kinds: "other" is listed as linear and would be refused for
  // each geographic system.
  if (u.identity) return true;
  const NativeUnit n = nativeUnit(srs);
  if (u.angular != n.angular) {
    why = "the units " + sc::ytxt::toUtf8(units) +
          (u.angular ? " are angular but the projection's are linear"
                     : " are linear but the projection's are angular");
    return false;
  }
  // The result multiplies named units into native ones. Feet on a metre system give 0.3048 / 1, so
  // 1000 becomes 304.8; radians on a degree system give 1 / 0.0174533, about 57.2958. To go from
  // native to named units, divide by it.
  scale = u.factor / n.factor;
  return true;
}

}  // namespace sc::prj

extern "C" {

// ---- Projection parameters ----

Yprj_ProParameters* yprj_ProParametersCreate(void) {
  // Zero-filled, so the four texts start as null and the record can be freed at any stage of being
  // filled.
  return static_cast<Yprj_ProParameters*>(ymsc_HeapCalloc(1, sizeof(Yprj_ProParameters)));
}

void yprj_ProParametersFree(Yprj_ProParameters* pp) {
  if (!pp) return;
  freeStrings(pp);
  ymsc_HeapFree(pp);
}

Yprj_ProParameters* yprj_ProParametersCopy(const Yprj_ProParameters* pp, int32_t,
                                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!pp)
    return e.fail(u"yprj_ProParametersCopy", __LINE__, nullptr, u"no projection parameters"),
           nullptr;
  Yprj_ProParameters* c = yprj_ProParametersCreate();
  if (!c)
    return e.fail(u"yprj_ProParametersCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  *c = *pp;
  // The assignment above made both records point at the same texts. They are cleared before the
  // first copy is tried, so that freeing c after a failure cannot free the source's texts.
  c->proName = c->spheroidName = c->datumName = c->definition = nullptr;
  bool ok = true;
  auto copy = [&](Ytxt_Text*& dst, const Ytxt_Text* src) {
    if (src && !(dst = sc::ytxt::heapCopy(src))) ok = false;
  };
  copy(c->proName, pp->proName);
  copy(c->spheroidName, pp->spheroidName);
  copy(c->datumName, pp->datumName);
  copy(c->definition, pp->definition);
  if (!ok) {
    yprj_ProParametersFree(c);
    return e.fail(u"yprj_ProParametersCopy", __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  }
  return c;
}

Yprj_ProParameters* yprj_ProParametersCreateFromDefinition(const Ytxt_Text* definition,
                                                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yprj_ProParametersCreateFromDefinition";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yprj_ProParameters* {
    if (!definition || !*definition)
      return e.fail(origin, __LINE__, nullptr, u"no projection definition"), nullptr;
    OGRSpatialReference srs;
    sc::gdalu::ErrorScope scope;
    if (sc::prj::readDefinition(srs, sc::ytxt::toUtf8(definition)) != OGRERR_NONE)
      return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                    u"cannot read the projection definition \"%s\"", definition),
             nullptr;
    sc::prj::gisOrder(srs);
    // The record is built from the system that was read, not from the input text: "EPSG:32633"
    // comes out with a WKT2 definition, the name "UTM", zone 33 and number 32633.
    Yprj_ProParameters* pp = sc::prj::parametersFromSrs(srs);
    if (!pp) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    return pp;
  });
}

// Returns null for an empty or unreadable name, without a report. The name used for geographic
// systems is a label and not a definition GDAL can read, so it is handled here as WGS 84; other
// names are read as definitions.
Yprj_ProParameters* yprj_ProParametersCreateByName(const Ytxt_Text* name) {
  if (!name || !*name) return nullptr;
  if (sc::ytxt::equalsIgnoreCase(sc::ytxt::view(name), kGeographicName)) {
    return sc::yerr::guardQuiet(
        u"yprj_ProParametersCreateByName", nullptr, [&]() -> Yprj_ProParameters* {
          // The owner frees the partly filled record on the early returns below; release() hands
          // it to the caller once all four texts are there.
          sc::own::ProParams pp(yprj_ProParametersCreate());
          if (!pp) return nullptr;
          OGRSpatialReference srs;
          srs.importFromEPSG(4326);
          pp->proType = YPRJ_TYPE_GEOGRAPHIC_OR_FEET;
          pp->proNumber = 0;
          pp->proName = dup(kGeographicName);
          pp->spheroidName = dup(u"WGS 84");
          pp->datumName = dup(u"WGS 84");
          pp->definition = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(wkt2(srs)));
          if (!pp->proName || !pp->spheroidName || !pp->datumName || !pp->definition)
            return nullptr;
          return pp.release();
        });
  }
  return yprj_ProParametersCreateFromDefinition(name, nullptr);
}

int32_t yprj_SpheroidByName(Yprj_ProParameters* pp, const Ytxt_Text* spheroid,
                            Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yprj_SpheroidByName";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!pp) return e.fail(origin, __LINE__, nullptr, u"no projection parameters"), -1;
    const Spheroid* sph = spheroidByName(spheroid);
    if (!sph) return e.fail(origin, __LINE__, nullptr, u"unknown spheroid \"%s\"", spheroid), -1;
    // A datum tied to another spheroid no longer holds.
    const Ytxt_Text* datum = pp->datumName;
    // The first call asks whether the datum is a recognised one at all, the second whether it fits
    // the new spheroid. NAD83 with Clarke 1866 gives 4269 and then 0, so the datum is dropped and
    // stored as "Unknown"; a datum name that is not recognised is kept.
    if (datum && wellKnownGeographic(datum, nullptr) && !wellKnownGeographic(datum, sph))
      datum = nullptr;
    // The datum's name is copied once the base is replaced (the base leaves the
    // names alone), so that nothing is held while the base may throw.
    if (rebase(pp, datum ? datum : u"Unknown", sph->name, origin, __LINE__, e) != 0) return -1;
    // datum may still point at pp->datumName, so the copy has to be made before that text is
    // freed.
    Ytxt_Text* keepDatum = datum ? sc::ytxt::heapCopy(datum) : dup(u"Unknown");
    if (!keepDatum) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
    ymsc_HeapFree(pp->datumName);
    pp->datumName = keepDatum;
    ymsc_HeapFree(pp->spheroidName);
    pp->spheroidName = dup(sph->name);
    return 0;
  });
}

int32_t yprj_DatumByName(Yprj_ProParameters* pp, const Ytxt_Text* datum, const Ytxt_Text* spheroid,
                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yprj_DatumByName";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!pp) return e.fail(origin, __LINE__, nullptr, u"no projection parameters"), -1;
    if (!datum || !*datum) return e.fail(origin, __LINE__, nullptr, u"no datum name"), -1;
    // An empty spheroid argument keeps the record's present spheroid, and that one then takes part
    // in matching the datum: "NAD27" on a record with Clarke 1866 becomes EPSG 4267.
    const Ytxt_Text* sphName = spheroid && *spheroid ? spheroid : pp->spheroidName;
    if (rebase(pp, datum, sphName, origin, __LINE__, e) != 0) return -1;
    // sphName may be the record's own text, so both names are copied before either old one is
    // freed. If one copy fails, the other is released and the record keeps its old names.
    Ytxt_Text* d = sc::ytxt::heapCopy(datum);
    Ytxt_Text* s = sphName ? sc::ytxt::heapCopy(sphName) : dup(u"WGS 84");
    if (!d || !s) {
      ymsc_HeapFree(d);
      ymsc_HeapFree(s);
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), -1;
    }
    ymsc_HeapFree(pp->datumName);
    ymsc_HeapFree(pp->spheroidName);
    pp->datumName = d;
    pp->spheroidName = s;
    return 0;
  });
}

// Compares the systems and not the fields, so a record with classic fields alone can equal one
// with a definition. Two nulls are equal. A record that cannot be turned into a system equals
// nothing, not even itself.
int32_t yprj_ProParametersEqual(const Yprj_ProParameters* a, const Yprj_ProParameters* b) {
  return sc::yerr::guardQuiet(u"yprj_ProParametersEqual", 0, [&]() -> int32_t {
    if (!a && !b) return 1;
    if (!a || !b) return 0;
    OGRSpatialReference sa, sb;
    std::string why;
    if (!sc::prj::srsFromParameters(a, sa, why) || !sc::prj::srsFromParameters(b, sb, why))
      return 0;
    return sameSrs(sa, sb) ? 1 : 0;
  });
}

// A new text that the caller frees. Parameters that cannot be read, null among them, give "other",
// the name that stands for unconverted coordinates.
Ytxt_Text* yprj_ProParametersUnitsName(const Yprj_ProParameters* pp) {
  return sc::yerr::guardQuiet(u"yprj_ProParametersUnitsName", nullptr, [&]() -> Ytxt_Text* {
    OGRSpatialReference srs;
    std::string why;
    if (!sc::prj::srsFromParameters(pp, srs, why)) return sc::ytxt::heapCopy(u"other");
    return sc::ytxt::heapCopy(sc::prj::unitsName(srs));
  });
}

// ---- Projections ----

Yprj_Projection* yprj_ProjectionInit(const Yprj_ProParameters* pp, Yint_InitData*,
                                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yprj_ProjectionInit";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yprj_Projection* {
    if (!pp) return e.fail(origin, __LINE__, nullptr, u"no projection parameters"), nullptr;
    auto p = std::make_unique<Yprj_Projection>();
    std::string why;
    if (!sc::prj::srsFromParameters(pp, p->srs, why))
      return e.fail(origin, __LINE__, nullptr, u"%hs", why.c_str()), nullptr;
    Yerr_ErrorReport* cause = nullptr;
    p->pp = yprj_ProParametersCopy(pp, 0, &cause);
    if (!p->pp)
      return e.fail(origin, __LINE__, cause, u"cannot copy the projection parameters"), nullptr;
    // Parameters with classic fields alone get their definition here, in the projection's own
    // copy, while the caller's record stays unchanged. Later copies of these parameters then read
    // the definition instead of rebuilding the system from its fields.
    if (!p->pp->definition) {
      p->pp->definition = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(wkt2(p->srs)));
      if (!p->pp->definition)
        return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    }
    return p.release();
  });
}

Yprj_Projection* yprj_ProjectionCopy(const Yprj_Projection* projection) {
  return sc::yerr::guardQuiet(u"yprj_ProjectionCopy", nullptr, [&]() -> Yprj_Projection* {
    if (!projection) return nullptr;
    auto p = std::make_unique<Yprj_Projection>();
    p->srs = projection->srs;
    sc::prj::gisOrder(p->srs);
    p->pp = yprj_ProParametersCopy(projection->pp, 0, nullptr);
    if (!p->pp) return nullptr;
    return p.release();
  });
}

void yprj_ProjectionFree(Yprj_Projection* projection) { delete projection; }

// The result still belongs to the projection: it must not be freed, and it is gone after
// yprj_ProjectionFree. The type name has to match, apart from case, or the result is null.
Yprj_ProParameters* yprj_MapProjectionCSRGet(const Yprj_Projection* projection,
                                             const Ytxt_Text* typeName) {
  if (!projection || !sc::ytxt::equalsIgnoreCase(sc::ytxt::view(typeName), u"Yprj_ProParameters"))
    return nullptr;
  return projection->pp;
}

int32_t yprj_MapProjectionEqual(const Yprj_Projection* a, const Yprj_Projection* b) {
  return sc::yerr::guardQuiet(u"yprj_MapProjectionEqual", 0, [&]() -> int32_t {
    if (!a && !b) return 1;
    if (!a || !b) return 0;
    return sameSrs(a->srs, b->srs) ? 1 : 0;
  });
}

// Of the map information just the units text is compared, so two different grids on one system are
// equal here; yprj_MapInfosEqual compares corners and pixel sizes. Units are matched as names, so
// "dd" and "degrees" differ although they have the same factor.
int32_t yprj_ProjectionsEqual(const Yprj_MapInfo* mapInfo1, const Yprj_ProParameters* pp1,
                              const Yprj_MapInfo* mapInfo2, const Yprj_ProParameters* pp2) {
  return sc::yerr::guardQuiet(u"yprj_ProjectionsEqual", 0, [&]() -> int32_t {
    if (!yprj_ProParametersEqual(pp1, pp2)) return 0;
    const Ytxt_Text* u1 = mapInfo1 ? mapInfo1->units : nullptr;
    const Ytxt_Text* u2 = mapInfo2 ? mapInfo2->units : nullptr;
    return sc::ytxt::equalsIgnoreCase(sc::ytxt::view(u1), sc::ytxt::view(u2)) ? 1 : 0;
  });
}

// ---- Projection pairs ----

Yprj_ProjectionPair* yprj_ProjectionPairInit(const Yprj_ProParameters* from,
                                             const Yprj_ProParameters* to, Yint_InitData*,
                                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yprj_ProjectionPairInit";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yprj_ProjectionPair* {
    auto pair = std::make_unique<Yprj_ProjectionPair>();
    std::string why;
    // Null parameters need no check of their own: srsFromParameters refuses them, and the prefix
    // tells which side was at fault.
    if (!sc::prj::srsFromParameters(from, pair->from, why))
      return e.fail(origin, __LINE__, nullptr, u"source: %hs", why.c_str()), nullptr;
    if (!sc::prj::srsFromParameters(to, pair->to, why))
      return e.fail(origin, __LINE__, nullptr, u"destination: %hs", why.c_str()), nullptr;
    sc::gdalu::ErrorScope scope;
    pair->ct.reset(OGRCreateCoordinateTransformation(&pair->from, &pair->to));
    if (!pair->ct)
      return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                    u"no operation between the two projections"),
             nullptr;
    // Both records are known to be non-null by now, so a failed copy means there was no memory,
    // and its own report is not asked for.
    pair->fromPP = yprj_ProParametersCopy(from, 0, nullptr);
    pair->toPP = yprj_ProParametersCopy(to, 0, nullptr);
    if (!pair->fromPP || !pair->toPP)
      return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    return pair.release();
  });
}

// Does nothing, and the pair can still be used afterwards: what it holds is released by its
// destructor in yprj_ProjectionPairFree. Owners still call this first and then free the pair.
void yprj_ProjectionPairQuit(Yprj_ProjectionPair*) {}

void yprj_ProjectionPairFree(Yprj_ProjectionPair* pair) { delete pair; }

// This and the function below lend the pair's own records; they must not be freed and do not
// outlive the pair.
const Yprj_ProParameters* yprj_ProjectionPairFrom(const Yprj_ProjectionPair* pair) {
  return pair ? pair->fromPP : nullptr;
}
const Yprj_ProParameters* yprj_ProjectionPairTo(const Yprj_ProjectionPair* pair) {
  return pair ? pair->toPP : nullptr;
}

// Builds a second, independent pair from the stored parameters with the two ends exchanged. The
// caller frees both, in either order.
Yprj_ProjectionPair* yprj_ProjectionPairReverse(const Yprj_ProjectionPair* pair,
                                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yprj_ProjectionPairReverse", e, nullptr, [&]() -> Yprj_ProjectionPair* {
    if (!pair)
      return e.fail(u"yprj_ProjectionPairReverse", __LINE__, nullptr, u"no projection pair"),
             nullptr;
    Yerr_ErrorReport* cause = nullptr;
    Yprj_ProjectionPair* r = yprj_ProjectionPairInit(pair->toPP, pair->fromPP, nullptr, &cause);
    if (!r) e.fail(u"yprj_ProjectionPairReverse", __LINE__, cause, u"cannot reverse the pair");
    return r;
  });
}

// Works in place, in the native units of the two systems and with easting or longitude in x. No
// points is a success, even with null arrays. On failure the arrays may already hold partly
// transformed values; yprj_ProjectPairWithUnits passes copies for that reason.
int32_t yprj_ProjectionPairTransform(const Yprj_ProjectionPair* pair, double* x, double* y,
                                     int32_t n, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yprj_ProjectionPairTransform";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!pair || !pair->ct) return e.fail(origin, __LINE__, nullptr, u"no projection pair"), -1;
    if (n <= 0) return 0;
    if (!x || !y) return e.fail(origin, __LINE__, nullptr, u"no points"), -1;
    return transformPoints(*pair->ct, x, y, n, origin, e) ? 0 : -1;
  });
}

// ---- Points and units ----

Yprj_Points* yprj_PointsCreate(int32_t n) {
  if (n < 0) return nullptr;
  auto* p = static_cast<Yprj_Points*>(ymsc_HeapCalloc(1, sizeof(Yprj_Points)));
  if (!p) return nullptr;
  p->count = n;
  if (n > 0) {
    p->points = static_cast<Yprj_Coordinate*>(
        ymsc_HeapCalloc(static_cast<size_t>(n), sizeof(Yprj_Coordinate)));
    if (!p->points) {
      ymsc_HeapFree(p);
      return nullptr;
    }
  }
  return p;
}

void yprj_PointsFree(Yprj_Points* points) {
  if (!points) return;
  ymsc_HeapFree(points->points);
  ymsc_HeapFree(points);
}

// Either output may be null, and neither is written when the name is unknown. angular becomes 1
// for angular units, 0 for linear ones and -1 for "other": "feet" gives 0.3048 and 0.
int32_t yprj_UnitFactor(const Ytxt_Text* units, double* factor, int32_t* angular) {
  sc::prj::Unit u;
  if (!sc::prj::unitByName(units, u)) return -1;
  if (factor) *factor = u.factor;
  if (angular) *angular = u.identity ? -1 : (u.angular ? 1 : 0);
  return 0;
}

int32_t yprj_PointsConvertByUnitName(Yprj_Points* points, const Ytxt_Text* fromUnits,
                                     const Ytxt_Text* toUnits, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yprj_PointsConvertByUnitName";
  if (!points) return e.fail(origin, __LINE__, nullptr, u"no points"), -1;
  sc::prj::Unit a, b;
  if (!sc::prj::unitByName(fromUnits, a))
    return e.fail(origin, __LINE__, nullptr, u"unknown units \"%s\"", fromUnits), -1;
  if (!sc::prj::unitByName(toUnits, b))
    return e.fail(origin, __LINE__, nullptr, u"unknown units \"%s\"", toUnits), -1;
  // "other" has no known size, so it converts to itself and to nothing else. This and the checks
  // around it come before the first write, so a refused conversion leaves the points as they were.
  if (a.identity || b.identity) {
    if (a.identity && b.identity) return 0;
    return e.fail(origin, __LINE__, nullptr, u"cannot convert between \"%s\" and \"%s\"", fromUnits,
                  toUnits),
           -1;
  }
  if (a.angular != b.angular)
    return e.fail(origin, __LINE__, nullptr,
                  u"cannot convert between the angular and linear units \"%s\" and \"%s\"",
                  fromUnits, toUnits),
           -1;
  // Goes through metres or radians: feet to meters is 0.3048 / 1, meters to feet 1 / 0.3048, about
  // 3.28084. Two names of one unit, such as "dd" and "degrees", give exactly 1 and end at the next
  // line.
  const double s = a.factor / b.factor;
  if (s == 1.0) return 0;
  for (int32_t i = 0; i < points->count; ++i) {
    points->points[i].x *= s;
    points->points[i].y *= s;
  }
  return 0;
}

int32_t yprj_ProjectWithUnits(const Yprj_Points* source, const Ytxt_Text* sourceUnits,
                              const Yprj_Projection* sourceProjection, Yprj_Points* destination,
                              const Ytxt_Text* destinationUnits,
                              const Yprj_Projection* destinationProjection, int32_t n,
                              Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yprj_ProjectWithUnits";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!source || !destination) return e.fail(origin, __LINE__, nullptr, u"no points"), -1;
    if (n < 0 || n > source->count || n > destination->count)
      return e.fail(origin, __LINE__, nullptr, u"%d points asked, the lists hold %d and %d", n,
                    source->count, destination->count),
             -1;
    if (n == 0) return 0;
    // The work is done on copies, so source and destination may be the same list, and the
    // destination is not touched unless each step succeeds. Destination entries beyond n keep
    // their values.
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      x[static_cast<size_t>(i)] = source->points[i].x;
      y[static_cast<size_t>(i)] = source->points[i].y;
    }
    // With either projection missing there is no native unit to scale by: the coordinates are
    // copied unchanged and the unit names are not looked at.
    if (sourceProjection && destinationProjection) {
      std::string why;
      double s1 = 1.0, s2 = 1.0;
      if (!sc::prj::scaleToNative(sourceUnits, sourceProjection->srs, s1, why) ||
          !sc::prj::scaleToNative(destinationUnits, destinationProjection->srs, s2, why))
        return e.fail(origin, __LINE__, nullptr, u"%hs", why.c_str()), -1;
      for (int32_t i = 0; i < n; ++i) {
        x[static_cast<size_t>(i)] *= s1;
        y[static_cast<size_t>(i)] *= s1;
      }
      // Equal systems need no transformation, but the unit factors still apply. On one metre
      // system, 1000 feet become 304.8 above and are then divided by the destination's factor,
      // giving 304.8 for meters or 1000 for feet.
      if (!yprj_MapProjectionEqual(sourceProjection, destinationProjection)) {
        sc::gdalu::ErrorScope scope;
        std::unique_ptr<OGRCoordinateTransformation> ct(
            OGRCreateCoordinateTransformation(&sourceProjection->srs, &destinationProjection->srs));
        if (!ct)
          return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                        u"no operation between the two projections"),
                 -1;
        if (!transformPoints(*ct, x.data(), y.data(), n, origin, e)) return -1;
      }
      // s2 leads from the destination's named units to its native ones, so the way out divides.
      for (int32_t i = 0; i < n; ++i) {
        x[static_cast<size_t>(i)] /= s2;
        y[static_cast<size_t>(i)] /= s2;
      }
    }
    for (int32_t i = 0; i < n; ++i) {
      destination->points[i].x = x[static_cast<size_t>(i)];
      destination->points[i].y = y[static_cast<size_t>(i)];
    }
    return 0;
  });
}

int32_t yprj_ProjectPairWithUnits(const Yprj_ProjectionPair* pair, const Ytxt_Text* fromUnits,
                                  const Ytxt_Text* toUnits, Yprj_Points* points,
                                  Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yprj_ProjectPairWithUnits";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!pair || !pair->ct) return e.fail(origin, __LINE__, nullptr, u"no projection pair"), -1;
    if (!points) return e.fail(origin, __LINE__, nullptr, u"no points"), -1;
    const int32_t n = points->count;
    // An empty list succeeds before the unit names are read, so unknown units go unreported here.
    if (n == 0) return 0;
    std::string why;
    double s1 = 1.0, s2 = 1.0;
    if (!sc::prj::scaleToNative(fromUnits, pair->from, s1, why) ||
        !sc::prj::scaleToNative(toUnits, pair->to, s2, why))
      return e.fail(origin, __LINE__, nullptr, u"%hs", why.c_str()), -1;
    // Scaled copies go through the transformation and the results are written back at the end, so
    // the caller's points stay as they were if one of them cannot be projected.
    std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      x[static_cast<size_t>(i)] = points->points[i].x * s1;
      y[static_cast<size_t>(i)] = points->points[i].y * s1;
    }
    Yerr_ErrorReport* cause = nullptr;
    if (yprj_ProjectionPairTransform(pair, x.data(), y.data(), n, &cause) != 0)
      return e.fail(origin, __LINE__, cause, u"cannot project the points"), -1;
    for (int32_t i = 0; i < n; ++i) {
      points->points[i].x = x[static_cast<size_t>(i)] / s2;
      points->points[i].y = y[static_cast<size_t>(i)] / s2;
    }
    return 0;
  });
}

}  // extern "C"
