// Transforms: the handle around a node, the encoded form and the loader
// registry, affine algebra, and the operations common to every kind
// (applying, copying, inverting, affine extraction, freeing).
//
// A Yxfr_XForm is a handle owning one node (yxfr.hpp); a node kind is a
// class (affine, polynomial pair, composition, reprojection) that carries
// points, copies and inverts itself and says whether it is affine.  Every
// node also encodes itself into a tree of named numbers, texts and arrays
// (Encoder): that is how a transform is stored in a hierarchical file and
// how one kind learns what another holds, without knowing its class.  The
// loader registry turns an encoded tree back into a node by its kind tag;
// kinds of higher layers (reprojections) register themselves at start-up.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "yerr.hpp"
#include "ygda.hpp"
#include "ymsc.h"
#include "yxfr.hpp"

// The node is freed by this struct's destructor, but the handle's own memory comes from the ymsc
// heap. Whoever disposes of a handle must therefore run the destructor explicitly and then call
// ymsc_HeapFree, as unwrap and yxfr_XFormFree do; a plain delete would not match the allocation.
struct Yxfr_XForm {
  std::unique_ptr<sc::yxfr::Node> node;
};

namespace sc::yxfr {

// The result applies i first and o second, so swapping the arguments gives a different map. With i
// a shift of x by 10 and o a scaling of x by 2, r.c = 2 * 10 = 20, that is x' = 2x + 20.
Affine compose(const Affine& o, const Affine& i) {
  Affine r;
  r.a = o.a * i.a + o.b * i.d;
  r.b = o.a * i.b + o.b * i.e;
  r.c = o.a * i.c + o.b * i.f + o.c;
  r.d = o.d * i.a + o.e * i.d;
  r.e = o.d * i.b + o.e * i.e;
  r.f = o.d * i.c + o.e * i.f + o.f;
  return r;
}

// Singular when the determinant vanishes relative to its own terms (1e-12):
// a scale-free test, so that map-to-pixel maps of 1e-6 degrees per pixel
// and of 1000 m per pixel are judged alike.
bool invert(const Affine& m, Affine* out) {
  const double det = m.a * m.e - m.b * m.d;
  // The comparison includes equality so that an all-zero linear part, where both sides are 0, is
  // rejected before the divisions. A NaN would fail every comparison, hence the separate
  // finiteness test.
  if (!std::isfinite(det) ||
      std::fabs(det) <= 1e-12 * (std::fabs(m.a * m.e) + std::fabs(m.b * m.d)))
    return false;
  // Built in a local, so out may be the same object as m and stays untouched when the map is
  // singular.
  Affine r;
  r.a = m.e / det;
  r.b = -m.b / det;
  r.d = -m.d / det;
  r.e = m.a / det;
  // The offsets use the inverted linear part just computed, so they must come after it. For x' =
  // 2x + 10 (b and d zero, e = 1), r.a = 0.5 and r.c = -(0.5 * 10) = -5, which takes 10 back to 0.
  r.c = -(r.a * m.c + r.b * m.f);
  r.f = -(r.d * m.c + r.e * m.f);
  *out = r;
  return true;
}

// ---- Encoder ----

void Encoder::put(std::string name, Value value) {
  // Names stay unique: a second put under the same name replaces the value, whatever its type was,
  // and keeps the field's position.
  for (Field& f : fields_)
    if (f.name == name) {
      f.value = std::move(value);
      return;
    }
  fields_.push_back({std::move(name), std::move(value)});
}

void Encoder::putNumber(std::string name, double value) { put(std::move(name), value); }
void Encoder::putText(std::string name, std::u16string value) {
  put(std::move(name), std::move(value));
}
void Encoder::putArray(std::string name, std::vector<double> values) {
  put(std::move(name), std::move(values));
}
// The caller fills the returned part, as a composition does by saving each of its parts into a new
// one. The order of the calls is the order in which the parts are loaded again, and so the order
// in which they apply.
Encoder& Encoder::addPart() { return parts_.emplace_back(); }

// The pointer refers to the value held in this encoder, not to a copy.
const Encoder::Value* Encoder::find(std::string_view name) const {
  for (const Field& f : fields_)
    if (f.name == name) return &f.value;
  return nullptr;
}
const double* Encoder::number(std::string_view name) const {
  // Null means either that the name is absent or that it holds another type, so a loader needs
  // only one test to reject both. The text and array lookups work the same way.
  const Value* v = find(name);
  return v ? std::get_if<double>(v) : nullptr;
}
const std::u16string* Encoder::text(std::string_view name) const {
  const Value* v = find(name);
  return v ? std::get_if<std::u16string>(v) : nullptr;
}
const std::vector<double>* Encoder::array(std::string_view name) const {
  const Value* v = find(name);
  return v ? std::get_if<std::vector<double>>(v) : nullptr;
}

// ---- Loader registry ----

namespace {

// The lock guards the map; registering and looking up both take it.
struct Registry {
  std::mutex lock;
  std::map<std::string, Loader, std::less<>> loaders;
};

Registry& registry() {
  // Constructed on the first call, so loaders registered during static initialisation of other
  // source files find a ready map whatever the order of initialisation.
  static Registry r;
  return r;
}

}  // namespace

bool registerLoader(std::string_view kind, Loader loader) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  // The first loader of a kind stays: emplace does not overwrite, and a repeated kind returns
  // false.
  return r.loaders.emplace(std::string(kind), loader).second;
}

std::unique_ptr<Node> load(const Encoder& in, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  Loader loader = nullptr;
  {
    // The lock covers only the lookup. A composition's loader calls load again for each part, so
    // holding this non-recursive mutex while the loader runs would deadlock.
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = r.loaders.find(in.kind());
    if (it != r.loaders.end()) loader = it->second;
  }
  if (!loader) {
    e.fail(u"sc::yxfr::load", __LINE__, nullptr, u"Unknown transform kind \"%hs\"",
           in.kind().c_str());
    return nullptr;
  }
  // The loader's own report becomes the cause of the one made here, so a failure deep in nested
  // parts keeps its whole chain.
  Yerr_ErrorReport* cause = nullptr;
  std::unique_ptr<Node> n = loader(in, &cause);
  if (!n)
    e.fail(u"sc::yxfr::load", __LINE__, cause, u"Unable to rebuild a transform of kind \"%hs\"",
           in.kind().c_str());
  return n;
}

// ---- Handles ----

Yxfr_XForm* wrap(std::unique_ptr<Node> node, Yerr_ErrorReport** err) {
  // The node is taken by value, so it is consumed even on failure: when the handle cannot be
  // allocated, the node is destroyed on return.
  sc::yerr::Slot e(err);
  if (!node) {
    e.fail(u"sc::yxfr::wrap", __LINE__, nullptr, u"No transform");
    return nullptr;
  }
  void* p = ymsc_HeapCalloc(1, sizeof(Yxfr_XForm));
  if (!p) {
    e.fail(u"sc::yxfr::wrap", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  return new (p) Yxfr_XForm{std::move(node)};
}

const Node* node(const Yxfr_XForm* t) { return t ? t->node.get() : nullptr; }

std::unique_ptr<Node> unwrap(Yxfr_XForm* t) {
  if (!t) return nullptr;
  // Moving the node out first leaves the handle empty, so its destructor does not destroy what is
  // being returned.
  std::unique_ptr<Node> n = std::move(t->node);
  t->~Yxfr_XForm();
  ymsc_HeapFree(t);
  return n;
}

void encode(const Yxfr_XForm* t, Encoder& out) {
  // Without a node, out is left as it was and nothing is reported.
  if (t && t->node) t->node->save(out);
}

Yxfr_XForm* decode(const Encoder& in, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // Loaders and nodes allocate with throwing calls; the guard turns an exception into a report and
  // a null result.
  return sc::yerr::guard(u"sc::yxfr::decode", e, nullptr, [&]() -> Yxfr_XForm* {
    Yerr_ErrorReport* cause = nullptr;
    std::unique_ptr<Node> n = load(in, &cause);
    if (!n) {
      e.fail(u"sc::yxfr::decode", __LINE__, cause, u"Unable to rebuild the transform");
      return nullptr;
    }
    return wrap(std::move(n), e);
  });
}

// Works in place on n points. After a failure the arrays may be partly carried, since a
// composition stops at the part that failed.
bool apply(const Yxfr_XForm* t, double* x, double* y, std::size_t n, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!t || !t->node) {
    e.fail(u"sc::yxfr::apply", __LINE__, nullptr, u"No transform");
    return false;
  }
  return sc::yerr::guard(u"sc::yxfr::apply", e, false,
                         [&]() -> bool { return t->node->apply(x, y, n, e); });
}

}  // namespace sc::yxfr

namespace {

// A handle can exist without a node, for instance after its node was moved out, so both levels are
// tested.
bool validTransform(const Yxfr_XForm* t) { return t && t->node; }

// Carries the matrices of block in place; the first failure stops.
bool transformBlockInPlace(const Yxfr_XForm* t, Yfga_CoordBlock* block, sc::yerr::Slot& e,
                           const char16_t* origin) {
  // Matrices before the failing one stay transformed; there is no rollback. A caller that must
  // keep its data works on a copy.
  for (int32_t i = 0; i < block->count; ++i) {
    Ygda_BaseData* m = block->matrices[i];
    if (!m) continue;
    Yerr_ErrorReport* cause = nullptr;
    if (yxfr_Transform(t, m, m, &cause) != 0) {
      e.fail(origin, __LINE__, cause, u"Unable to transform part %d", i);
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" {

int32_t yxfr_Transform(const Yxfr_XForm* t, const Ygda_BaseData* in, Ygda_BaseData* out,
                       Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_Transform";
  if (!validTransform(t)) {
    e.fail(origin, __LINE__, nullptr, u"No transform");
    return -1;
  }
  if (!sc::ygda::isPoints(in) || !sc::ygda::isPoints(out) || out->columns != in->columns) {
    e.fail(origin, __LINE__, nullptr, u"Points must be 2 x n f64 matrices of the same size");
    return -1;
  }
  const std::size_t n = static_cast<std::size_t>(in->columns);
  double* x = sc::ygda::row(out, 0);
  double* y = sc::ygda::row(out, 1);
  // The points are copied into out and carried there, which leaves in unchanged. With out equal to
  // in the copy is skipped and the input is overwritten.
  if (out != in) {
    std::copy(sc::ygda::row(in, 0), sc::ygda::row(in, 0) + n, x);
    std::copy(sc::ygda::row(in, 1), sc::ygda::row(in, 1) + n, y);
  }
  Yerr_ErrorReport* cause = nullptr;
  if (!sc::yxfr::apply(t, x, y, n, &cause)) {
    e.fail(origin, __LINE__, cause, u"Unable to transform the points");
    return -1;
  }
  return 0;
}

// There are three ways to return the result: out equal to block transforms in place, a null out
// gives a new block that the caller owns, and another out has its matrices replaced.
Yfga_CoordBlock* yxfr_CoordBlockTransform(const Yxfr_XForm* t, Yfga_CoordBlock* block,
                                          Yfga_CoordBlock* out, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_CoordBlockTransform";
  if (!validTransform(t)) {
    e.fail(origin, __LINE__, nullptr, u"No transform");
    return nullptr;
  }
  // An empty block may have a null matrix array; only a positive count needs one.
  if (!block || block->count < 0 || (block->count > 0 && !block->matrices)) {
    e.fail(origin, __LINE__, nullptr, u"Invalid coordinate block");
    return nullptr;
  }
  if (out == block) return transformBlockInPlace(t, block, e, origin) ? block : nullptr;
  Yerr_ErrorReport* cause = nullptr;
  // Working on a copy means that a failure leaves both block and out as they were; out's old
  // matrices are deleted only after every part has succeeded.
  Yfga_CoordBlock* copy = yfga_CoordBlockCopy(block, nullptr, &cause);
  if (!copy) {
    e.fail(origin, __LINE__, cause, u"Unable to copy the coordinate block");
    return nullptr;
  }
  if (!transformBlockInPlace(t, copy, e, origin)) {
    yfga_CoordBlockDelete(copy, nullptr);
    return nullptr;
  }
  if (!out) return copy;
  // Hand the new matrices over to out.
  for (int32_t i = 0; out->matrices && i < out->count; ++i) ygda_BaseDataDelete(out->matrices[i]);
  ymsc_HeapFree(out->matrices);
  out->matrices = copy->matrices;
  out->count = copy->count;
  // Only the outer struct is freed, because out now owns the matrix array and its entries.
  ymsc_HeapFree(copy);
  return out;
}

Yxfr_XForm* yxfr_XFormCopy(const Yxfr_XForm* t, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!validTransform(t)) {
    e.fail(u"yxfr_XFormCopy", __LINE__, nullptr, u"No transform");
    return nullptr;
  }
  return sc::yerr::guard(u"yxfr_XFormCopy", e, nullptr, [&]() -> Yxfr_XForm* {
    Yerr_ErrorReport* cause = nullptr;
    Yxfr_XForm* c = sc::yxfr::wrap(t->node->clone(), &cause);
    if (!c) e.fail(u"yxfr_XFormCopy", __LINE__, cause, u"Unable to copy the transform");
    return c;
  });
}

// The integer argument is ignored. The source is not changed, and the kind of node decides how it
// inverts: affine maps are solved, a polynomial pair swaps in its stored inverse, and a
// composition inverts its parts in reverse order.
Yxfr_XForm* yxfr_XFormInvert(const Yxfr_XForm* t, int32_t, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_XFormInvert";
  if (!validTransform(t)) {
    e.fail(origin, __LINE__, nullptr, u"No transform");
    return nullptr;
  }
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yxfr_XForm* {
    Yerr_ErrorReport* cause = nullptr;
    std::unique_ptr<sc::yxfr::Node> inv = t->node->inverse(&cause);
    if (!inv) {
      e.fail(origin, __LINE__, cause, u"The transform cannot be inverted");
      return nullptr;
    }
    Yxfr_XForm* r = sc::yxfr::wrap(std::move(inv), &cause);
    if (!r) e.fail(origin, __LINE__, cause, u"Unable to create the inverse");
    return r;
  });
}

// Carries points by first, then second. Unlike yxfr_XFormCompose, which clones, it consumes both
// handles on success; on failure the caller still owns them, with their nodes in place.
Yxfr_XForm* yxfr_XFormComposition(Yxfr_XForm* first, Yxfr_XForm* second, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_XFormComposition";
  if (!validTransform(first) || !validTransform(second)) {
    e.fail(origin, __LINE__, nullptr, u"No transform");
    return nullptr;
  }
  // The same handle twice would have its node moved out twice, leaving a null second part, and
  // would then be freed twice.
  if (first == second) {
    e.fail(origin, __LINE__, nullptr, u"A transform cannot be composed with itself");
    return nullptr;
  }
  // Everything that can fail comes before the inputs are taken over.
  void* handle = ymsc_HeapCalloc(1, sizeof(Yxfr_XForm));
  if (!handle) {
    e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  // The parts go back to their transforms when the composition cannot be made
  // (the composition takes them over only once it exists).
  std::vector<std::unique_ptr<sc::yxfr::Node>> parts;
  std::unique_ptr<sc::yxfr::Node> whole = sc::yerr::guard(origin, e, nullptr, [&] {
    // Reserving first means the two push_backs need no allocation. If the reserve itself throws,
    // parts is empty and both nodes are still in their handles, which is why the restore below
    // tests the size.
    parts.reserve(2);
    parts.push_back(std::move(first->node));
    parts.push_back(std::move(second->node));
    return sc::yxfr::makeComposition(std::move(parts));
  });
  if (!whole) {
    if (parts.size() > 0) first->node = std::move(parts[0]);
    if (parts.size() > 1) second->node = std::move(parts[1]);
    ymsc_HeapFree(handle);
    return nullptr;
  }
  // The handles are empty by now, so only their shells go. This nulls the local parameters, not
  // the caller's variables, which must not be used again.
  yxfr_XFormFree(&first, nullptr);
  yxfr_XFormFree(&second, nullptr);
  return new (handle) Yxfr_XForm{std::move(whole)};
}

int32_t yxfr_XFormFree(Yxfr_XForm** slot, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  // Freeing nulls the caller's variable, so a second call through the same variable ends here and
  // succeeds.
  if (!slot || !*slot) return 0;
  Yxfr_XForm* t = *slot;
  *slot = nullptr;
  t->~Yxfr_XForm();
  ymsc_HeapFree(t);
  return 0;
}

// Returns 1 with the coefficients written, or 0 with out untouched. A transform that is simply not
// affine gives 0 without a report, so the error pointer tells it apart from a failure.
int32_t yxfr_XFormAffineExtractIfPresent(const Yxfr_XForm* t, Ygda_BaseData* out,
                                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_XFormAffineExtractIfPresent";
  if (!validTransform(t)) {
    e.fail(origin, __LINE__, nullptr, u"No transform");
    return 0;
  }
  if (!sc::ygda::isF64(out, 2, 3)) {
    e.fail(origin, __LINE__, nullptr, u"The coefficients need a 2 x 3 f64 matrix");
    return 0;
  }
  sc::yxfr::Affine m;
  if (!sc::yerr::guard(origin, e, false, [&] { return t->node->affine(&m); })) return 0;
  double* r0 = sc::ygda::row(out, 0);
  double* r1 = sc::ygda::row(out, 1);
  // Row 0 receives a, b, c and row 1 receives d, e, f, so a shift by (5, 7) is stored as 1 0 5 and
  // 0 1 7.
  r0[0] = m.a;
  r0[1] = m.b;
  r0[2] = m.c;
  r1[0] = m.d;
  r1[1] = m.e;
  r1[2] = m.f;
  return 1;
}

}  // extern "C"
