// The nodes of the radiometric settings, whose reading and writing convert:
// a band's colour balancing (its layer node, the surface node of its model
// and its statistics), the pixel-value exclusion ranges, both layouts of the
// external reference and the dodging record.
//
// Reading trusts no count that a node stores: every count is checked against
// the arrays the node holds, and a node whose counts are negative or
// disagree is unreadable (a report naming the node and the count, and null).
// Memory is sized from what the node holds, or from a count checked against
// it; where a count alone sizes memory it is bounded (kMaxBands,
// kMaxStatsCells).
#include <cstdint>
#include <cstring>
#include <vector>

#include "matching_internal.hpp"
#include "node_table.hpp"
#include "ymos_colour_balance.h"
#include "ymos_dodging.h"
#include "ymos_matching.h"
#include "ytxt.hpp"

namespace m = sc::mso;

namespace {

// The surface node of each model: design, node name and value count.
struct Surface {
  // Selects the record layout for both the writing and the reading of the model's values.
  m::Design design;
  // Name of the child under the layer node that holds the values.
  const char16_t* node;
  // Used in the message that refuses an info of another model.
  const char16_t* word;
  // Number of doubles that readLayerCBInfo copies from the record into the info's parameter block.
  size_t values;
};
// Indexed directly by the surface method, so the rows must stay in the order of the YMOS_SURFACE_
// values. A row out of place would store one model's values under another model's node.
constexpr Surface kSurfaces[] = {
    {m::kParabolic, u"ParabolicCBInfo", u"parabolic", YMOS_PARABOLIC_PARAM_COUNT},
    {m::kExponential, u"ExponentialCBInfo", u"exponential", YMOS_EXPONENTIAL_PARAM_COUNT},
    {m::kLinear, u"LinearCBInfo", u"linear", YMOS_LINEAR_PARAM_COUNT},
    {m::kConic, u"ConicCBInfo", u"conic", YMOS_CONIC_PARAM_COUNT},
};
// These sizes let a record and a parameter block be treated as the same run of doubles:
// writeSurface uses the block as the source of the record, and readLayerCBInfo copies the record
// back with one memcpy. Padding or an added field would break both, so it stops the build here.
static_assert(sizeof(Ymso_ParabolicCBInfoNode) == YMOS_PARABOLIC_PARAM_COUNT * sizeof(double));
static_assert(sizeof(Ymso_ExponentialCBInfoNode) == YMOS_EXPONENTIAL_PARAM_COUNT * sizeof(double));
static_assert(sizeof(Ymso_LinearCBInfoNode) == YMOS_LINEAR_PARAM_COUNT * sizeof(double));
static_assert(sizeof(Ymso_ConicCBInfoNode) == YMOS_CONIC_PARAM_COUNT * sizeof(double));

// A failed seek counts as a missing node because its report is dropped. readLayerCBInfo relies on
// this to tell an optional node that is not there from one that cannot be read.
bool exists(Yhfs_File* f, const std::u16string& path) {
  sc::yerr::Owned dropped;
  return yhfs_EntrySeek(f, YHFS_SEEK_PATH, path.c_str(), &dropped) != nullptr;
}

// Counts the terminator: a text of 4 characters gives 5, and null gives 0. The text still belongs
// to its owner, so a record filled this way must not go to freeRecord.
Ymif_String borrowText(Ytxt_Text* text) { return {text ? ytxt_Text_strlen(text) + 1 : 0, text}; }

// Takes an array read from a node: the values move to the caller.
double* takeValues(Ymif_DoubleArray& a) {
  double* v = a.values;
  // With the field emptied, freeing the record no longer touches the values, which the caller must
  // now free or hand on.
  a = {};
  return v;
}

// The surface writers: the band's parameter block into the node of its
// model; an info of another model is refused (its block has another length).
int32_t writeSurface(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                     const Ymos_CBInfo* info, int32_t method, const char16_t* origin,
                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!info) return 0;
  return sc::yerr::guard(origin, e, -1, [&] {
    Yerr_ErrorReport* cause = nullptr;
    // Failure is judged by cause, because the returned number alone does not say whether the call
    // worked.
    const int32_t has = ymos_CBInfoGetSurfaceMethod(info, &cause);
    if (cause) return e.fail(origin, __LINE__, cause, u"No surface model"), -1;
    // The method argument also indexes kSurfaces, so it has to be a valid row: the exported
    // writers pass constants, and writeLayerCBInfo checks its value first.
    if (has != method) {
      e.fail(origin, __LINE__, nullptr, u"The band's surface model %d is not %s", has,
             kSurfaces[method].word);
      return -1;
    }
    const double* params = ymos_CBInfoGetParams(info, &cause);
    if (!params) return e.fail(origin, __LINE__, cause, u"No surface parameters"), -1;
    // The parameter block itself is the source here, so the design's source offsets count from its
    // first double.
    return m::writeFrom(f, kSurfaces[method].design, parent, name, params, e);
  });
}

}  // namespace

extern "C" {

/* ---- :CB_Info:Image_N:Layer_L and its surface node ---- */

const Ymif_Design* ymso_LayerCBInfoNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kLayerCBInfo, err);
}
// Returns the raw record, which holds just the number of the surface model. readLayerCBInfo needs
// it first, to know which surface node to look for.
Ymso_LayerCBInfoNode* ymso_LayerCBInfoNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                               const Ytxt_Text* name, Yerr_ErrorReport** err) {
  return static_cast<Ymso_LayerCBInfoNode*>(m::readNode(f, m::kLayerCBInfo, parent, name, err));
}
// Stores the model number alone. The parameters and the statistics live in child nodes of this
// one, and writeLayerCBInfo writes all three together.
int32_t ymso_LayerCBInfoNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  const Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_LayerCBInfoNodeWrite";
  if (!info) return 0;
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    Ymso_LayerCBInfoNode node{};
    Yerr_ErrorReport* cause = nullptr;
    node.surfaceMethod = ymos_CBInfoGetSurfaceMethod(info, &cause);
    if (cause) return e.fail(kOrigin, __LINE__, cause, u"No surface model"), -1;
    return m::writeRecord(f, m::kLayerCBInfo, parent, name, &node, kOrigin, e);
  });
}

const Ymif_Design* ymso_ParabolicCBInfoNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kParabolic, err);
}
// The caller gets the model's values as consecutive doubles and releases them with freeRecord for
// the same design.
Ymso_ParabolicCBInfoNode* ymso_ParabolicCBInfoNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                                       const Ytxt_Text* name,
                                                       Yerr_ErrorReport** err) {
  return static_cast<Ymso_ParabolicCBInfoNode*>(m::readNode(f, m::kParabolic, parent, name, err));
}
// A null info writes nothing and returns 0, while an info of another model returns -1 with a
// report. The same holds for the three other surface writers, which differ in the method and
// origin they pass.
int32_t ymso_ParabolicCBInfoNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                      const Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  return writeSurface(f, parent, name, info, YMOS_SURFACE_PARABOLIC,
                      u"ymso_ParabolicCBInfoNodeWrite", err);
}

const Ymif_Design* ymso_ExponentialCBInfoNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kExponential, err);
}
Ymso_ExponentialCBInfoNode* ymso_ExponentialCBInfoNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                                           const Ytxt_Text* name,
                                                           Yerr_ErrorReport** err) {
  return static_cast<Ymso_ExponentialCBInfoNode*>(
      m::readNode(f, m::kExponential, parent, name, err));
}
int32_t ymso_ExponentialCBInfoNodeWrite(Yhfs_File* f, const Ytxt_Text* parent,
                                        const Ytxt_Text* name, const Ymos_CBInfo* info,
                                        Yerr_ErrorReport** err) {
  return writeSurface(f, parent, name, info, YMOS_SURFACE_EXPONENTIAL,
                      u"ymso_ExponentialCBInfoNodeWrite", err);
}

const Ymif_Design* ymso_LinearCBInfoNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kLinear, err);
}
Ymso_LinearCBInfoNode* ymso_LinearCBInfoNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                                 const Ytxt_Text* name, Yerr_ErrorReport** err) {
  return static_cast<Ymso_LinearCBInfoNode*>(m::readNode(f, m::kLinear, parent, name, err));
}
int32_t ymso_LinearCBInfoNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                   const Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  return writeSurface(f, parent, name, info, YMOS_SURFACE_LINEAR, u"ymso_LinearCBInfoNodeWrite",
                      err);
}

const Ymif_Design* ymso_ConicCBInfoNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kConic, err);
}
Ymso_ConicCBInfoNode* ymso_ConicCBInfoNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                               const Ytxt_Text* name, Yerr_ErrorReport** err) {
  return static_cast<Ymso_ConicCBInfoNode*>(m::readNode(f, m::kConic, parent, name, err));
}
// YMOS_SURFACE_CONIC is also the upper limit for a method in writeLayerCBInfo and readLayerCBInfo.
// A further model would need that limit raised and its own row in kSurfaces.
int32_t ymso_ConicCBInfoNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                                  const Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  return writeSurface(f, parent, name, info, YMOS_SURFACE_CONIC, u"ymso_ConicCBInfoNodeWrite", err);
}

/* ---- :CB_Info:Image_N:Layer_L:CBStats ---- */

const Ymif_Design* ymso_CBStatsNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kCBStats, err);
}

// Puts the stored statistics into an info that already exists. Nothing is returned, so the caller
// learns of a failure through err alone, as readLayerCBInfo does by testing its cause.
void ymso_CBStatsNodeRead(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                          Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_CBStatsNodeRead";
  sc::yerr::guard(kOrigin, e, 0, [&] {
    if (!info) return e.fail(kOrigin, __LINE__, nullptr, u"No colour-balancing info"), 0;
    m::RecordOwner<Ymso_CBStatsNode, m::kCBStats> node(
        static_cast<Ymso_CBStatsNode*>(m::readRecord(f, m::kCBStats, parent, name, kOrigin, e)));
    if (!node) return 0;
    const std::u16string path = m::childPath(parent, name);
    const Ymso_CBStatsNode& n = *node;
    // The sample points are npts values in each array; the grid of size_x x
    // size_y cells (t_count) holds them, and it is bounded because the info
    // makes arrays of t_count values.
    if (n.npts < 0) return m::unreadable(e, kOrigin, path, u"npts is %d", n.npts), 0;
    // A single length has to hold for all three arrays, because the info gets npts and no separate
    // counts. With npts 5 and four values in y, the node is refused, naming y.
    const Ymif_DoubleArray* arrays[] = {&n.x, &n.y, &n.z};
    const char16_t* names[] = {u"x", u"y", u"z"};
    for (int k = 0; k < 3; ++k)
      if (arrays[k]->count != n.npts)
        return m::unreadable(e, kOrigin, path, u"npts is %d but %s holds %d values", n.npts,
                             names[k], arrays[k]->count),
               0;
    // The product is taken in 64 bits so that it cannot wrap: 100000 x 100000 is 10000000000,
    // beyond int32_t, and a wrapped value might match t_count by chance. A grid of 4 x 3 needs a
    // t_count of 12.
    const int64_t cells = static_cast<int64_t>(n.size_x) * n.size_y;
    if (n.size_x < 1 || n.size_y < 1 || cells != n.t_count || cells > m::kMaxStatsCells)
      return m::unreadable(
                 e, kOrigin, path,
                 u"t_count is %d for a grid of size_x %d x size_y %d (at most %lld cells)",
                 n.t_count, n.size_x, n.size_y, static_cast<long long>(m::kMaxStatsCells)),
             0;
    // A grid of 12 cells holds at most 12 points, so 13 are refused.
    if (n.npts > n.t_count)
      return m::unreadable(e, kOrigin, path, u"npts is %d, more than t_count %d", n.npts,
                           n.t_count),
             0;
    // The info takes the arrays over, whatever becomes of the call.
    Ymos_CBStats stats{n.size_x,
                       n.size_y,
                       n.t_count,
                       n.npts,
                       takeValues(node->x),
                       takeValues(node->y),
                       takeValues(node->z),
                       n.detailed};
    Yerr_ErrorReport* cause = nullptr;
    // The arrays have left the record by now, so neither the success nor the failure path frees
    // them here.
    ymos_CBInfoSetStats(info, &stats, &cause);
    if (cause) e.fail(kOrigin, __LINE__, cause, u"Node %s cannot be read", path.c_str());
    return 0;
  });
}

// Copies the plain fields through the design table, then sets the arrays by hand with one common
// count, which is what the reader checks for.
int32_t ymso_CBStatsNodeWrite(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                              const Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_CBStatsNodeWrite";
  if (!info) return 0;
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    sc::yerr::Owned dropped;
    // The report is dropped, so a failure to get the statistics is handled like a band that has
    // none.
    const Ymos_CBStats* stats = ymos_CBInfoGetStats(info, &dropped);
    if (!stats) return 0;  // a band without statistics has no node
    Ymso_CBStatsNode node{};
    m::fillRecord(m::kCBStats, stats, &node);
    // The points are written as a whole or not at all: 5 points with z missing give n = 0, so npts
    // and the three counts still agree when the node is read back.
    const int32_t n = stats->npts > 0 && stats->x && stats->y && stats->z ? stats->npts : 0;
    node.npts = n;
    // The arrays are borrowed from the info for the write, and the record on the stack is not
    // freed.
    node.x = {n, stats->x};
    node.y = {n, stats->y};
    node.z = {n, stats->z};
    return m::writeRecord(f, m::kCBStats, parent, name, &node, kOrigin, e);
  });
}

/* ---- :Exclude_Info:Image_N_LikeArea ---- */

const Ymif_Design* ymso_SpectralExcludeAreaNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kSpectralExcludeArea, err);
}

// Validates the counts first and moves the arrays last, so a refused node leaves them with the
// record. The band count is not stored; it follows from the array length and the number of ranges.
Ymso_SpectralExcludeArea* ymso_SpectralExcludeAreaNodeRead(Yhfs_File* f, const Ytxt_Text* parent,
                                                           const Ytxt_Text* name,
                                                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_SpectralExcludeAreaNodeRead";
  return sc::yerr::guard(
      kOrigin, e, static_cast<Ymso_SpectralExcludeArea*>(nullptr),
      [&]() -> Ymso_SpectralExcludeArea* {
        m::RecordOwner<Ymso_SpectralExcludeAreaNode, m::kSpectralExcludeArea> node(
            static_cast<Ymso_SpectralExcludeAreaNode*>(
                m::readRecord(f, m::kSpectralExcludeArea, parent, name, kOrigin, e)));
        if (!node) return nullptr;
        const std::u16string path = m::childPath(parent, name);
        Ymso_SpectralExcludeAreaNode& n = *node;
        // Each range holds one value a band: both arrays of pair_count x bands
        // values; no ranges, no values.  The band count is length / pair_count
        // only when pair_count is above 0.
        if (n.pair_count < 0)
          return m::unreadable(e, kOrigin, path, u"pair_count is %d", n.pair_count);
        // The two arrays are read in pairs, a lower and an upper limit, so one length must fit
        // both.
        if (n.minpixelvalue.count != n.maxpixelvalue.count)
          return m::unreadable(e, kOrigin, path, u"minpixelvalue holds %d values, maxpixelvalue %d",
                               n.minpixelvalue.count, n.maxpixelvalue.count);
        const int32_t length = n.minpixelvalue.count;
        // Testing pair_count for 0 first keeps the remainder from dividing by zero. With
        // pair_count 2, a length of 6 passes, while 5 and 0 are refused; with pair_count 0, just a
        // length of 0 passes.
        if (n.pair_count == 0 ? length != 0 : length == 0 || length % n.pair_count != 0)
          return m::unreadable(e, kOrigin, path, u"pair_count is %d but the ranges hold %d values",
                               n.pair_count, length);
        // Makes sure the memcpy into area->color below has three values to read.
        if (n.color.count != 3)
          return m::unreadable(e, kOrigin, path, u"color holds %d values, not 3", n.color.count);
        Yerr_ErrorReport* cause = nullptr;
        // Created for no ranges and no bands because the arrays come from the node and the counts
        // are set below.
        Ymso_SpectralExcludeArea* area = ymso_SpectralExcludeAreaCreate(0, 0, &cause);
        if (!area) return e.set(cause), nullptr;
        area->bSpectralExcludeArea = n.bSpectralExcludeArea;
        area->rangeCount = n.pair_count;
        // Six values in 2 ranges give 3 bands; without ranges the band count is 0.
        area->bandCount = n.pair_count > 0 ? length / n.pair_count : 0;
        area->minpixelvalue = takeValues(n.minpixelvalue);
        area->maxpixelvalue = takeValues(n.maxpixelvalue);
        // The colour is copied, not moved, as the area keeps it in an array of its own. The node's
        // array is freed with the record.
        std::memcpy(area->color, n.color.values, sizeof area->color);
        return area;
      });
}

int32_t ymso_SpectralExcludeAreaNodeWrite(Yhfs_File* f, const Ytxt_Text* parent,
                                          const Ytxt_Text* name,
                                          const Ymso_SpectralExcludeArea* area,
                                          Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_SpectralExcludeAreaNodeWrite";
  if (!area) return 0;
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    Ymso_SpectralExcludeAreaNode node{};
    m::fillRecord(m::kSpectralExcludeArea, area, &node);
    // If a count is not above 0 or an array is missing, the ranges are dropped together, giving
    // pair_count 0 with empty arrays, a combination the reader accepts.
    const bool values =
        area->rangeCount > 0 && area->bandCount > 0 && area->minpixelvalue && area->maxpixelvalue;
    // Both arrays hold a value for each band of each range: 2 ranges of 3 bands make 6.
    const int32_t n = values ? area->rangeCount * area->bandCount : 0;
    node.pair_count = values ? area->rangeCount : 0;
    node.minpixelvalue = {n, area->minpixelvalue};
    node.maxpixelvalue = {n, area->maxpixelvalue};
    // The cast just fits the record's field type; the colour is borrowed for the write. The count
    // of 3 is the one the reader insists on.
    node.color = {3, const_cast<double*>(area->color)};
    return m::writeRecord(f, m::kSpectralExcludeArea, parent, name, &node, kOrigin, e);
  });
}

// Releases a raw record together with the arrays it still holds. Null is accepted and does
// nothing.
void ymso_SpectralExcludeAreaNodeFree(Ymso_SpectralExcludeAreaNode* node) {
  m::freeRecord(m::kSpectralExcludeArea, node);
}

/* ---- :ExternalReference ---- */

const Ymif_Design* ymso_ExtReferenceNode2DefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kExtReference2, err);
}

// Reads the layout that stores a mean and a deviation for each band. The null name relies on the
// design being a singleton, which readRecord finds by type; the name in the report is just the
// usual one.
Ymos_ExtReference* ymso_ExtReferenceNode2Read(Yhfs_File* f, const Ytxt_Text* parent,
                                              Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_ExtReferenceNode2Read";
  return sc::yerr::guard(
      kOrigin, e, static_cast<Ymos_ExtReference*>(nullptr), [&]() -> Ymos_ExtReference* {
        m::RecordOwner<Ymso_ExternalReferenceNode2, m::kExtReference2> node(
            static_cast<Ymso_ExternalReferenceNode2*>(
                m::readRecord(f, m::kExtReference2, parent, nullptr, kOrigin, e)));
        if (!node) return nullptr;
        Ymso_ExternalReferenceNode2& n = *node;
        // One mean and one deviation a band: the two arrays go together.
        if (n.mean.count != n.stdDev.count)
          return m::unreadable(e, kOrigin, m::childPath(parent, u"ExternalReference"),
                               u"mean holds %d values, stdDev %d", n.mean.count, n.stdDev.count);
        Ymos_ExtReference* ref = ymos_ExtReferenceCreate();
        if (!ref) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
        ref->useExternalReference = n.useExternalReference;
        ref->usingParams = n.usingParams;
        ref->sourceFile.length = n.sourceFile.count;
        ref->sourceFile.text = n.sourceFile.text;
        // The text now belongs to ref, so the record must forget it before it is released.
        n.sourceFile = {};
        // With no values stored, ref keeps the arrays it was created with, and the record keeps
        // its own empty ones.
        if (n.mean.count > 0) {
          ref->mean = takeValues(n.mean);
          ref->stdDev = takeValues(n.stdDev);
        }
        return ref;
      });
}

const Ymif_Design* ymso_ExtReferenceNodeDefineDesign(Yhfs_File* f, Yerr_ErrorReport** err) {
  return m::define(f, m::kExtReference, err);
}

// Reads the layout with one mean and one deviation for the whole image and spreads them over
// nbands, so callers get the same per-band form as from the newer layout.
Ymos_ExtReference* ymso_ExtReferenceNodeRead(Yhfs_File* f, const Ytxt_Text* parent, int32_t nbands,
                                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_ExtReferenceNodeRead";
  return sc::yerr::guard(
      kOrigin, e, static_cast<Ymos_ExtReference*>(nullptr), [&]() -> Ymos_ExtReference* {
        m::RecordOwner<Ymso_ExternalReferenceNode, m::kExtReference> node(
            static_cast<Ymso_ExternalReferenceNode*>(
                m::readRecord(f, m::kExtReference, parent, nullptr, kOrigin, e)));
        if (!node) return nullptr;
        // The band count comes from elsewhere in the file: bounded before it
        // sizes the arrays.
        if (nbands > m::kMaxBands)
          return m::unreadable(e, kOrigin, m::childPath(parent, u"ExternalReference"),
                               u"%d bands asked for, at most %d", nbands, m::kMaxBands);
        Ymos_ExtReference* ref = ymos_ExtReferenceCreate();
        if (!ref) return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
        ref->useExternalReference = node->useExternalReference;
        ref->usingParams = node->usingParams;
        ref->sourceFile.length = node->sourceFile.count;
        ref->sourceFile.text = node->sourceFile.text;
        node->sourceFile = {};
        // A band count below 1 is not an error: the reference comes back with its flags and file
        // name but without per-band arrays being made.
        if (nbands >= 1) {
          ref->mean = m::heapNew<double>(static_cast<size_t>(nbands));
          ref->stdDev = m::heapNew<double>(static_cast<size_t>(nbands));
          if (!ref->mean || !ref->stdDev) {
            // ref already holds the file name taken from the node, so it has to be deleted as a
            // whole; the record can no longer free that text.
            ymos_ExtReferenceDelete(ref);
            return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
          }
          // With nbands 3 and a stored mean of 120, mean becomes {120, 120, 120}.
          for (int32_t b = 0; b < nbands; ++b) {
            ref->mean[b] = node->mean;
            ref->stdDev[b] = node->stdDev;
          }
        }
        return ref;
      });
}

// Writes under the root. The name matters when the node is created; an existing singleton is
// overwritten under the name it already has. No mosaic info or no reference counts as success with
// nothing written.
int32_t ymso_ExtReferenceNodeWrite(Yhfs_File* f, const Ytxt_Text* name, const Ymso_MosaicInfo* p,
                                   Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_ExtReferenceNodeWrite";
  if (!p || !p->extReference) return 0;
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    const Ymos_ExtReference* ref = p->extReference;
    Ymso_ExternalReferenceNode2 node{};
    m::fillRecord(m::kExtReference2, ref, &node);
    // The whole name is written, whatever length the record gives it.
    node.sourceFile = borrowText(ref->sourceFile.text);
    // The length comes from the mosaic's band count, so both arrays must hold at least nbands
    // values. If one is missing, both are written empty, since the reader requires equal counts.
    const int32_t n = p->nbands > 0 && ref->mean && ref->stdDev ? p->nbands : 0;
    node.mean = {n, ref->mean};
    node.stdDev = {n, ref->stdDev};
    // Written in the newer layout under the type name of both, over a node
    // of the older layout when the file has one.
    return m::writeRecord(f, m::kExtReference2, u":", name, &node, kOrigin, e);
  });
}

// Releases a raw record of the newer layout with its file name and arrays; null does nothing.
void ymso_ExtReferenceNode2Free(Ymso_ExternalReferenceNode2* node) {
  m::freeRecord(m::kExtReference2, node);
}

}  // extern "C"

namespace sc::mso {

// Writes a band as a small tree: the layer node with the model number, below it the surface node
// of that model, then the statistics. The first failing step ends the work with -1, and the nodes
// written before it stay in the file.
int32_t writeLayerCBInfo(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                         const Ymos_CBInfo* info, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_LayerCBInfoNodeWrite";
  if (!info) return 0;
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    if (ymso_LayerCBInfoNodeWrite(f, parent, name, info, e) != 0) return -1;
    Yerr_ErrorReport* cause = nullptr;
    const int32_t method = ymos_CBInfoGetSurfaceMethod(info, &cause);
    // The range has to be checked before the method is used as an index into kSurfaces.
    if (cause || method < 0 || method > YMOS_SURFACE_CONIC)
      return e.fail(kOrigin, __LINE__, cause, u"Unknown surface method %d", method), -1;
    const std::u16string layer = childPath(parent, name);
    const Surface& s = kSurfaces[method];
    // The layer's path is the parent here: parent :CB_Info:Image_1 and name Layer_2 give
    // :CB_Info:Image_1:Layer_2, with the surface node directly below.
    if (writeSurface(f, layer.c_str(), s.node, info, method, kOrigin, e) != 0) return -1;
    // A band without statistics makes this step return 0, so it does not fail the band.
    return ymso_CBStatsNodeWrite(f, layer.c_str(), u"CBStats", info, e);
  });
}

// Rebuilds a band's info from the tree that writeLayerCBInfo makes. A return of 0 does not promise
// an info: *out stays null when the layer has no surface node, so callers must test both. On -1,
// *out is null too.
int32_t readLayerCBInfo(Yhfs_File* f, const Ytxt_Text* parent, const Ytxt_Text* name,
                        Ymos_CBInfo** out, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  static const char16_t* kOrigin = u"ymso_LayerCBInfoNodeRead";
  *out = nullptr;
  return sc::yerr::guard(kOrigin, e, -1, [&] {
    RecordOwner<Ymso_LayerCBInfoNode, kLayerCBInfo> layerNode(
        ymso_LayerCBInfoNodeRead(f, parent, name, e));
    if (!layerNode) return -1;
    const std::u16string layer = childPath(parent, name);
    const int32_t method = layerNode->surfaceMethod;
    // The number comes from the file and picks a row of kSurfaces, so it is checked before use.
    if (method < 0 || method > YMOS_SURFACE_CONIC)
      return unreadable(e, kOrigin, layer, u"surfaceMethod is %d", method), -1;
    const Surface& s = kSurfaces[method];
    // Without this test, a layer that has no surface node would end as a read error instead of an
    // empty result.
    if (!exists(f, childPath(layer.c_str(), s.node))) return 0;
    void* params = readRecord(f, s.design, layer.c_str(), s.node, kOrigin, e);
    if (!params) return -1;
    Yerr_ErrorReport* cause = nullptr;
    // Passing no existing info asks for a new one of this model; its parameter block is then
    // overwritten with the stored values.
    Ymos_CBInfo* info = ymos_SetSurfaceMethod(nullptr, method, 0.0, 0.0, &cause);
    double* block = info ? ymos_CBInfoGetParams(info, &cause) : nullptr;
    if (!block) {
      // params is a plain pointer without an owner, so it is freed by hand on this path and again
      // on the normal one below.
      freeRecord(s.design, params);
      ymos_CBInfoDestroy(info);
      return e.fail(kOrigin, __LINE__, cause, u"Cannot make the band's colour balancing"), -1;
    }
    // The static_asserts above guarantee that the record is exactly s.values doubles long, so the
    // copy stays inside it.
    std::memcpy(block, params, s.values * sizeof(double));
    freeRecord(s.design, params);
    // Statistics are optional: without the node, the info is returned with its parameters alone.
    if (exists(f, childPath(layer.c_str(), u"CBStats"))) {
      ymso_CBStatsNodeRead(f, layer.c_str(), u"CBStats", info, &cause);
      if (cause) {
        // An info whose statistics could not be read is discarded, so the caller does not get a
        // half-read band. *out has not been set yet.
        ymos_CBInfoDestroy(info);
        return e.set(cause), -1;
      }
    }
    *out = info;
    return 0;
  });
}

}  // namespace sc::mso
