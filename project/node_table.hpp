// The designs of the project file's nodes as one table of descriptors, and
// the generic define, read, write and free that every node's operations are
// thin entries over.
//
// A descriptor names the design, the type name its nodes are stored with, the
// common name of its operations (the origin of their reports) and its fields
// in order: code, name, value words, the member of the node record it fills
// and how the field is bound to the source record on writing (a member of the
// same type, a constant, a negated flag, or filled by the node's own code).
// The special conversions (coordinate blocks, the resample transform,
// colour-balancing layers and statistics, both external-reference layouts,
// dodging and exclusion ranges) are written by hand over the same functions.
#ifndef PROJECT_NODE_TABLE_HPP
#define PROJECT_NODE_TABLE_HPP

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "node_records.hpp"
#include "project_internal.hpp"
#include "yerr.hpp"

namespace sc::mso {

// How a field gets its value from the source record on writing.
enum class Bind : uint8_t {
  None,    // filled by the node's own code
  Member,  // the member at `source` of the source record (a string member is a
           // Ytxt_Text*, a block list a Yfga_CoordBlock, a table a pointer)
  Const,   // the constant `value`
  Negated  // 1 when the int32 member at `source` is 0, else 0
};

struct FieldDesc {
  int32_t code;
  const char16_t* name;
  std::span<const char16_t* const> words;  // of an enumeration
  int32_t count;                           // of a fixed array (270)
  int32_t node;                            // offset of the member in the node record
  Bind bind;
  int32_t source;  // offset in the source record (Member, Negated)
  int32_t value;   // Const
};

struct DesignDesc {
  const char16_t* name;      // the design
  const char16_t* typeName;  // the type nodes are created with and singletons found by
  const char16_t* ops;       // "ymso_IntersectNode": the operations' common name
  std::span<const FieldDesc> fields;
  int32_t recordSize;
  bool singleton;  // a node under the root, found by its type name
  int32_t gate;    // a write needs this Member string field set (-1: none)
};

// One entry of the table: the descriptor and the definition made from it.
struct NodeType {
  const DesignDesc* desc;
  const Ymif_Design* (*create)(Ymif_Dictionary* dictionary, Yerr_ErrorReport** err);
};

// The 34 designs, in the order of the project file's description.
enum Design : int {
  kMosaic,
  kImage,
  kResample,
  kMatch,
  kCblock,
  kIntersect,
  kCutline,
  kOutput,
  kCBInfo,
  kImageCBInfo,
  kLayerCBInfo,
  kParabolic,
  kExponential,
  kLinear,
  kConic,
  kCBStats,
  kExcludeInfo,
  kSpectralExcludeArea,
  kExtReference2,
  kExtReference,
  kElevation,
  kImageElevation,
  k86Specific,
  kImageDodging,
  kImageIDInfo,
  kRotation,
  kOutputParams,
  kAOIOutput,
  kASCIIOutput,
  kMSHOutput,
  kUSGSOutput,
  kVECOutput,
  kClipAOIName,
  kCollar,
  kDesignCount
};

const NodeType& nodeType(Design d);

// ---- The generic operations ----

// "Error reported from <ops>DefineDesign" and the like: an operation's name.
std::u16string opName(const DesignDesc& d, const char16_t* suffix);

// The design of the file's dictionary, defined on first use; null with a
// report under <ops>DefineDesign.
const Ymif_Design* define(Yhfs_File* file, Design d, Yerr_ErrorReport** err);

// The path of a child: parent ":" name (parent ":" or empty is the root).
std::u16string childPath(const Ytxt_Text* parent, const Ytxt_Text* name);

// A new zeroed node record read from the node (mode 12: the child name of
// parent; a singleton: the first child of parent of the design's type), or
// null with a report under origin.
void* readRecord(Yhfs_File* file, Design d, const Ytxt_Text* parent, const Ytxt_Text* name,
                 const char16_t* origin, sc::yerr::Slot& e);

// Fills a node record (zeroed, of the design's layout) from source by the
// bindings; Bind::None fields are left for the caller.  Strings, arrays and
// tables are borrowed from the source, not copied.
void fillRecord(Design d, const void* source, void* record);

// Writes a filled record at the node: overwritten in place when it exists
// (by its path, or for a singleton the first child of the root of its type),
// else created under parent with name and the design's type name.  0, or
// -1 with a report under origin.
int32_t writeRecord(Yhfs_File* file, Design d, const Ytxt_Text* parent, const Ytxt_Text* name,
                    const void* record, const char16_t* origin, sc::yerr::Slot& e);

// The whole plain write: nothing for a null source or an unset gate string;
// else fill and write.
int32_t writeFrom(Yhfs_File* file, Design d, const Ytxt_Text* parent, const Ytxt_Text* name,
                  const void* source, Yerr_ErrorReport** err);

// The plain read: readRecord under the origin <ops>Read.
void* readNode(Yhfs_File* file, Design d, const Ytxt_Text* parent, const Ytxt_Text* name,
               Yerr_ErrorReport** err);

// Frees what a node record read with the design holds, then the record.
void freeRecord(Design d, void* record);

// Limits on what a node's counts may ask for where the count alone sizes
// memory: bands of a project (the older external reference is repeated for
// each), and cells of a colour-balancing statistics grid.
constexpr int32_t kMaxBands = 1 << 16;
constexpr int64_t kMaxStatsCells = 1 << 20;

// Reports a node whose counts are negative or disagree with what it holds:
// "<path>: <what>" under origin.  Returns null for the caller to return.
std::nullptr_t unreadable(sc::yerr::Slot& e, const char16_t* origin, const std::u16string& path,
                          const char16_t* format, ...);

// ---- A band's colour balancing: the layer node and what hangs below it ----

// Writes layer `name` of parent (":CB_Info:Image_N"): the layer node, the
// surface node of the info's model and, when the band has statistics, its
// CBStats node.  Nothing for a null info.  0, or -1 with a report.
int32_t writeLayerCBInfo(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                         const Ymos_CBInfo* info, Yerr_ErrorReport** err);
// Reads it back into a new info (*info): made by ymos_SetSurfaceMethod of
// the stored model, with the stored parameters and statistics.  A layer
// whose surface node is missing gives no info (*info null, 0, no report).
// -1 with a report when the layer node is missing or a node is unreadable.
int32_t readLayerCBInfo(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                        Ymos_CBInfo** info, Yerr_ErrorReport** err);

// An owner of a node record of design D.
template <Design D>
struct RecordReleaser {
  void operator()(void* r) const { freeRecord(D, r); }
};
template <typename R, Design D>
using RecordOwner = std::unique_ptr<R, RecordReleaser<D>>;

}  // namespace sc::mso

#endif
