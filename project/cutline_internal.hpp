// The inner steps of the cutline operations, shared by their sources and
// reached by the tests: the clip of a drawn line to its overlap polygon and
// the splice into an earlier cutline, and the most-nadir line with its
// chains.
//
// Most-nadir line.  For an intersect of image K (position k) the line runs
// where the image whose centre lies nearest changes from K to an earlier
// image J, inside the intersect's polygon P.  It is built from chains: lines
// that carry, for every segment, the image on its left and the image on its
// right as the chain is walked from its first point to its last.
#ifndef PROJECT_CUTLINE_INTERNAL_HPP
#define PROJECT_CUTLINE_INTERNAL_HPP

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sc_mosaic_owners.hpp"
#include "ymos_polyline.h"
#include "ymos_region.h"
#include "ymso_project.h"

namespace sc::mso::cut {

// ---- The records ----

// The current geometry of an object (clipped, else output, else native), or
// null.
Ymos_CoordinateBlockArray* currentGeometry(const Ymso_Object* object);
// The first block of the current geometry, or null.
Yfga_CoordBlock* firstBlock(const Ymso_Object* object);
// The cutline an intersect names (null when it names none or one that is
// not there).
Ymso_Cutline* cutlineOf(const Ymso_MosaicInfo* project, const Ymso_Intersect* intersect);
// A name list of the image's name, and one of the names of the images
// before position (both new; null when the heap refuses).
Ystr_StringList* ownNames(const Ymso_Image* image);
Ystr_StringList* earlierNames(const Ymso_MosaicInfo* project, int32_t position);

// The longest of the lines by the sum of their segment lengths (the first
// of equal ones), or null for none.
const Ymos_Polyline* longestLine(const Ymos_PolylinePtr* lines);

// ---- New cutlines of the generators ----

// The settings a generator stores on each intersect it gives a cutline.
struct CutlineSettings {
  int32_t stitchtype, feathertype, smoothtype;
  double feather_distance, smooth_distance;
};

// A new cutline of the line, georeferenced as the project; null when the
// line's geometry cannot be made (a failed copy of the georeference only
// leaves that member empty).
Ymso_Cutline* newCutline(const Ymso_MosaicInfo* p, const Ymos_Polyline& line);
// Appends the cutline to the project's list and makes it the intersect's,
// with the settings and cutline_type 1 (the side is the caller's); false,
// the cutline freed and the intersect unchanged, when the list refuses it.
bool attachCutline(Ymso_MosaicInfo* p, Ymso_Intersect* in, sc::own::Cutline c,
                   const CutlineSettings& s);

// ---- Clipping a drawn cutline and splicing it into an earlier one ----

// The list comparator of crossings: each entry points to a point, taken as
// an offset; -1, 0 or 1 as the first point's x*x + y*y is smaller, equal or
// larger than the second's.
int32_t comparePointsByRadius(const void* first, const void* second);

// The points of the open line L clipped to the overlap: for each segment PQ
// in order, P when it lies in the polygon (boundary included), every
// crossing of PQ with a segment of the closed ring R (the last point joined
// to the first) sorted by distance from P (stable), then Q when it lies in
// the polygon.  A vertex inside therefore comes twice, and a crossing on a
// vertex of R once for each ring segment that meets there.  Empty when the
// line has fewer than 2 points or never meets the polygon.
std::vector<Ymos_Point> clipLineToOverlap(const std::vector<Ymos_Point>& line,
                                          const std::vector<Ymos_Point>& ring,
                                          const Ymos_Polygon& polygon);

// The spliced line of the earlier cutline B and the clipped line C, joined
// at the first single crossing of a segment of B with one of C, else at
// their nearest pair of vertices (the first of equal pairs).  Each line
// keeps its longer side of the join by sums of squared segment lengths (the
// side after the join on a tie); with a crossing X on segment i, the side
// after it weighs |B[i+1] - X|^2 plus the segments from vertex i + 1 on.
std::vector<Ymos_Point> mergeCutlines(const std::vector<Ymos_Point>& previous,
                                      const std::vector<Ymos_Point>& clipped);

// The points of the first matrix of a block (empty for a missing one).
std::vector<Ymos_Point> blockPoints(const Yfga_CoordBlock* block);
// A new one-part block of the points, or null with a report.
Yfga_CoordBlock* pointsBlock(const std::vector<Ymos_Point>& points, Yerr_ErrorReport** err);

// ---- Chains ----

struct Chain {
  std::vector<Ymos_Point> points;
  std::vector<std::u16string> left;   // per segment: the image on its left
  std::vector<std::u16string> right;  // per segment: the image on its right
  const Ymos_Point& first() const { return points.front(); }
  const Ymos_Point& last() const { return points.back(); }
  bool closed() const;
};
using Chains = std::vector<Chain>;

bool samePoint(const Ymos_Point& a, const Ymos_Point& b);

// Appends the chain p0 p1 with one name on each side.
void chainNew(Chains& chains, const Ymos_Point& p0, const Ymos_Point& p1, std::u16string_view left,
              std::u16string_view right);
// Attaches the segment p0 p1 to the first chain that ends at p0 or at p1
// (turned to fit, its names with it), then joins on the first other chain
// that starts or ends at the new end (the joined chain takes the lower of
// the two positions); a new chain when none ends there.  The position of the
// chain that holds the segment.
size_t chainAddSegment(Chains& chains, const Ymos_Point& p0, const Ymos_Point& p1,
                       std::u16string_view left, std::u16string_view right);
// Reverses the points; name s of each side becomes name n - 2 - s of the
// other side.
void polylineReverse(Chain& chain);
// One pass of joining chains that share an end point: each chain, in order,
// takes in every later chain it shares an end with.
void chainsMerge(Chains& chains);
// chainsMerge repeated while there is more than one chain and their number
// still falls.
void chainsMergeWhileFalling(Chains& chains);
// The chains as a new polyline array (polygon index 0, one name per segment
// on each side), or null with a report.
Ymos_PolylinePtr* chainsToPolylines(const Chains& chains, Yerr_ErrorReport** err);

// ---- The most-nadir line ----

// One image as the most-nadir line sees it.
struct NadirImage {
  std::u16string name;
  Ymos_Point centre{0.0, 0.0};
  const Ymos_Region* active = nullptr;  // its active area (first polygon used), may be null
};

// The images 0 .. k (the last is K, the intersect's own), the intersect's
// polygon and the project's pixel size.
struct NadirScene {
  std::vector<NadirImage> images;
  const Ymos_Polygon* overlap = nullptr;
  double psx = 1.0, psy = 1.0;
  size_t k() const { return images.size() - 1; }
  const NadirImage& own() const { return images.back(); }
  double pixelDistance(const Ymos_Point& a, const Ymos_Point& b) const;
};

// The crossings of segment AB with the boundary of the polygon (every
// segment of every arc, in order), nearest A first.  A crossing on the end
// point of an arc segment is left to the segment that starts there.
std::vector<Ymos_Point> polylineClipToPolygon(const Ymos_Point& a, const Ymos_Point& b,
                                              const Ymos_Polygon& polygon);

// The images whose centres lie nearest to the probes just inside and just
// outside the polygon (P when null) at the boundary point q, each among the
// images that cover its probe: (inside, outside), -1 for none.
std::pair<int32_t, int32_t> segmentNearestCenters(const Ymos_Point& q, const NadirScene& scene,
                                                  const Ymos_Polygon* polygon);

// The bisector step for image K and the earlier image j.  With zoned set
// and rj (J's area within P, one polygon) given, it adds J's side of rj to
// the pieces and the chord through rj to the chains, or clears zoned when
// the bisector crosses rj more than twice; otherwise it adds the parts of
// the bisector inside both J's area and P to the chains.
void cutlineClipPieces(const NadirScene& scene, size_t j, const Ymos_Region* rj, bool& zoned,
                       Chains& chains, std::vector<sc::own::Region>& pieces);

// Joins crossing chains: each later chain's first segment against every
// segment of an earlier chain; at every crossing the pieces seen from K's
// centre survive, and the kept pieces become one chain.
void chainsResolveCrossings(Chains& chains, const NadirScene& scene);

// Continues the chain at its end (atEnd) or its start along the outline of
// the earlier image named on its left there, up to P's boundary.  The
// position of the chain afterwards.
size_t chainExtend(Chains& chains, size_t index, bool atEnd, const NadirScene& scene);

// Removes the chains that lie behind, seen from K's centre, a chain that is
// closed or runs from P's boundary to P's boundary.
void chainsDropHidden(Chains& chains, const NadirScene& scene);

// The chains along P's own boundary where K's nearest area meets another
// image's, sampled at most 4 pixels apart, their ends found to 0.01 pixel.
Chains chainsBuild(const NadirScene& scene);

// The chains of the boundary of the outline of the earlier images' nearest
// areas, where K is nearest outside it and another image inside.
Chains chainsFromOutline(const Ymos_Polygon& outline, const NadirScene& scene);

// The most-nadir line of the scene (the intersect's image being the last of
// the scene's images): the steps of the zoned path or of its fallback, then
// the boundary chains.
Chains mostNadirChains(const NadirScene& scene);

// The centre of an image: the map position of its centre pixel through its
// calibration's transform, else the middle of its active area's box.
Ymos_Point imageCenterPoint(const Ymso_Image& image);

}  // namespace sc::mso::cut

namespace sc::mso {

// The most-nadir line of the intersect as chains (each as a polyline with
// one name per segment on each side, polygon index 0): an empty array when
// no chain is found, null for an intersect without an owning image.  The
// one failure is a shortage: null with "Out of memory" when the heap refused
// any allocation of the construction or of the hand-over of the chains.  The
// caller frees the array with ymos_PolylinePtrFree.
Ymos_PolylinePtr* GenerateMostNadirCutlineX(const Ymso_MosaicInfo* project,
                                            const Ymso_Intersect* intersect,
                                            Yerr_ErrorReport** err);

}  // namespace sc::mso

#endif
