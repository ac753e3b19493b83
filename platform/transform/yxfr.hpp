// The inside of the transforms: every Yxfr_XForm holds one node, and a node
// kind is a class derived from sc::yxfr::Node.  Other parts of the platform add
// kinds (reprojections) by deriving from Node and registering a loader for
// their kind tag, and store any transform through its encoded form (a kind
// tag with named numbers, texts and arrays, and nested parts).
//
// Nodes work on whole arrays of points, so that one virtual call carries a
// row or a block of coordinates.
#ifndef YXFR_HPP
#define YXFR_HPP

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "yxfr.h"

namespace sc::yxfr {

// x' = a x + b y + c, y' = d x + e y + f.
struct Affine {
  double a = 1, b = 0, c = 0;
  double d = 0, e = 1, f = 0;
};

// outer(inner(p)).
Affine compose(const Affine& outer, const Affine& inner);
// The inverse; false when the linear part is singular.
bool invert(const Affine& m, Affine* out);

// The encoded form of a node: its kind tag, named values in the order they
// were put, and the encoded forms of its parts (the members of a composition,
// in the order they apply).  Names are unique within one node; putting a name
// again replaces its value.
class Encoder {
 public:
  using Value = std::variant<double, std::u16string, std::vector<double>>;
  struct Field {
    std::string name;
    Value value;
  };

  Encoder() = default;
  explicit Encoder(std::string kind) : kind_(std::move(kind)) {}

  const std::string& kind() const { return kind_; }
  void setKind(std::string kind) { kind_ = std::move(kind); }

  void putNumber(std::string name, double value);
  void putText(std::string name, std::u16string value);
  void putArray(std::string name, std::vector<double> values);
  // A new empty part appended after the others.
  Encoder& addPart();

  // The value of that name and type, or null.
  const double* number(std::string_view name) const;
  const std::u16string* text(std::string_view name) const;
  const std::vector<double>* array(std::string_view name) const;

  const std::vector<Field>& fields() const { return fields_; }
  const std::vector<Encoder>& parts() const { return parts_; }

 private:
  void put(std::string name, Value value);
  const Value* find(std::string_view name) const;

  std::string kind_;
  std::vector<Field> fields_;
  std::vector<Encoder> parts_;
};

class Node {
 public:
  virtual ~Node() = default;

  // The kind tag under which the node is saved and its loader registered.
  virtual std::string_view kind() const = 0;

  // Carries the n points (x[i], y[i]) in place.  False with a report (the
  // error convention of sc::yerr::Slot) when a point cannot be carried.
  virtual bool apply(double* x, double* y, std::size_t n, Yerr_ErrorReport** err) const = 0;

  virtual std::unique_ptr<Node> clone() const = 0;

  // A new node for the opposite direction, or null with a report.
  virtual std::unique_ptr<Node> inverse(Yerr_ErrorReport** err) const = 0;

  // True with the coefficients when the node is affine by its kind (never for
  // kinds that only happen to be affine numerically); out may be null.
  virtual bool affine(Affine* out) const {
    (void)out;
    return false;
  }

  // True when compaction may replace the node by its affine form without
  // changing what its inverse does.
  virtual bool collapsible() const { return affine(nullptr); }

  // Writes the kind tag and everything its loader needs.
  virtual void save(Encoder& out) const = 0;
};

// Rebuilds a node of one kind from its encoded form, or gives null with a
// report.
using Loader = std::unique_ptr<Node> (*)(const Encoder& in, Yerr_ErrorReport** err);

// Registers the loader of a kind; false when the kind already has one.  Kinds
// defined elsewhere register from a static initialiser of their source file.
bool registerLoader(std::string_view kind, Loader loader);

// A node from its encoded form, through the loader of its kind; null with a
// report for an unknown kind or bad values.
std::unique_ptr<Node> load(const Encoder& in, Yerr_ErrorReport** err);

// Handles.  wrap takes the node over (also on failure) and gives a new
// transform, or null with a report when out of memory.
Yxfr_XForm* wrap(std::unique_ptr<Node> node, Yerr_ErrorReport** err);
// The node of a transform (borrowed), or null for a null transform.
const Node* node(const Yxfr_XForm* t);
// Takes the node out of a transform and frees the handle.
std::unique_ptr<Node> unwrap(Yxfr_XForm* t);

// The encoded form of a transform, and a new transform from one.
void encode(const Yxfr_XForm* t, Encoder& out);
Yxfr_XForm* decode(const Encoder& in, Yerr_ErrorReport** err);

// Carries n points in place through a transform.
bool apply(const Yxfr_XForm* t, double* x, double* y, std::size_t n, Yerr_ErrorReport** err);

// Nodes of the algebraic kinds, for code that builds transforms of its own.
std::unique_ptr<Node> makeAffine(const Affine& m);
// Copies of the polynomials are kept; null with a report for a bad polynomial.
std::unique_ptr<Node> makePolynomialPair(const Yfga_Polynomial* forward,
                                         const Yfga_Polynomial* inverse, Yerr_ErrorReport** err);
// The parts apply in the order given.  When it throws, parts is unchanged.
std::unique_ptr<Node> makeComposition(std::vector<std::unique_ptr<Node>>&& parts);

}  // namespace sc::yxfr

#endif
