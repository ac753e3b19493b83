// Compositions of transforms, and compaction.
//
// A composition node holds its parts in the order they apply to a point, each
// owned.  Composing never changes its inputs: both are cloned, so the caller
// keeps and frees its own transforms.  Compaction (below) gives an equivalent
// transform with fewer steps.
#include <new>

#include "yerr.hpp"
#include "yxfr.hpp"

namespace {

constexpr std::string_view kKind = "composition";

class CompositionNode final : public sc::yxfr::Node {
 public:
  explicit CompositionNode(std::vector<std::unique_ptr<Node>> parts) : parts_(std::move(parts)) {}

  const std::vector<std::unique_ptr<Node>>& parts() const { return parts_; }

  std::string_view kind() const override { return kKind; }

  // The points are carried through every part in place; the first part that
  // fails stops the walk (the points are then partly carried and must not be
  // used), and its report becomes the cause.
  bool apply(double* x, double* y, std::size_t n, Yerr_ErrorReport** err) const override {
    sc::yerr::Slot e(err);
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      Yerr_ErrorReport* cause = nullptr;
      if (!parts_[i]->apply(x, y, n, &cause)) {
        e.fail(u"yxfr_Transform", __LINE__, cause, u"Part %d of the composition failed",
               static_cast<int32_t>(i));
        return false;
      }
    }
    return true;
  }

  std::unique_ptr<Node> clone() const override {
    std::vector<std::unique_ptr<Node>> c;
    c.reserve(parts_.size());
    for (const auto& p : parts_) c.push_back(p->clone());
    return std::make_unique<CompositionNode>(std::move(c));
  }

  // The inverses of the parts in reverse order.
  std::unique_ptr<Node> inverse(Yerr_ErrorReport** err) const override {
    sc::yerr::Slot e(err);
    std::vector<std::unique_ptr<Node>> inv;
    inv.reserve(parts_.size());
    for (std::size_t i = parts_.size(); i-- > 0;) {
      Yerr_ErrorReport* cause = nullptr;
      std::unique_ptr<Node> p = parts_[i]->inverse(&cause);
      if (!p) {
        e.fail(u"yxfr_XFormInvert", __LINE__, cause,
               u"Part %d of the composition cannot be inverted", static_cast<int32_t>(i));
        return nullptr;
      }
      inv.push_back(std::move(p));
    }
    return std::make_unique<CompositionNode>(std::move(inv));
  }

  // Affine when every part is; the product is built in the order the parts
  // apply (each new part outside the product so far).
  bool affine(sc::yxfr::Affine* out) const override {
    sc::yxfr::Affine m;
    for (const auto& p : parts_) {
      sc::yxfr::Affine k;
      if (!p->affine(&k)) return false;
      m = sc::yxfr::compose(k, m);
    }
    if (out) *out = m;
    return true;
  }

  bool collapsible() const override {
    for (const auto& p : parts_)
      if (!p->collapsible()) return false;
    return true;
  }

  void save(sc::yxfr::Encoder& out) const override {
    out.setKind(std::string(kKind));
    for (const auto& p : parts_) p->save(out.addPart());
  }

 private:
  std::vector<std::unique_ptr<Node>> parts_;
};

std::unique_ptr<sc::yxfr::Node> loadComposition(const sc::yxfr::Encoder& in,
                                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  std::vector<std::unique_ptr<sc::yxfr::Node>> parts;
  for (std::size_t i = 0; i < in.parts().size(); ++i) {
    Yerr_ErrorReport* cause = nullptr;
    std::unique_ptr<sc::yxfr::Node> p = sc::yxfr::load(in.parts()[i], &cause);
    if (!p) {
      e.fail(u"sc::yxfr::load", __LINE__, cause, u"Invalid part %d of a composition",
             static_cast<int32_t>(i));
      return nullptr;
    }
    parts.push_back(std::move(p));
  }
  return std::make_unique<CompositionNode>(std::move(parts));
}

const bool registered = sc::yxfr::registerLoader(kKind, &loadComposition);

// The leaves of a node in the order they apply, cloned.
void flatten(const sc::yxfr::Node& n, std::vector<std::unique_ptr<sc::yxfr::Node>>& out) {
  if (auto* c = dynamic_cast<const CompositionNode*>(&n)) {
    for (const auto& p : c->parts()) flatten(*p, out);
  } else {
    out.push_back(n.clone());
  }
}

// Exact comparison: only a run that multiplies out to exactly the identity is
// dropped, so compaction never moves a point by even the last bit of rounding
// that an almost-identity carries.
bool isIdentity(const sc::yxfr::Affine& m) {
  return m.a == 1 && m.b == 0 && m.c == 0 && m.d == 0 && m.e == 1 && m.f == 0;
}

// Compaction: the composition tree is flattened into its leaves in the
// order they apply, every run of consecutive collapsible affine leaves is
// multiplied into one affine map (dropped when it is the identity), and the
// rest is kept as it is.  A leaf that is not collapsible (one whose inverse
// would change if it were replaced by its affine form) breaks a run, so the
// compacted transform carries points, and inverts, as the original does.
std::unique_ptr<sc::yxfr::Node> compact(const sc::yxfr::Node& n) {
  std::vector<std::unique_ptr<sc::yxfr::Node>> leaves, out;
  flatten(n, leaves);
  bool pending = false;
  sc::yxfr::Affine run;
  auto flush = [&]() {
    if (pending && !isIdentity(run)) out.push_back(sc::yxfr::makeAffine(run));
    pending = false;
    run = sc::yxfr::Affine{};
  };
  for (auto& leaf : leaves) {
    sc::yxfr::Affine m;
    if (leaf->collapsible() && leaf->affine(&m)) {
      run = sc::yxfr::compose(m, run);
      pending = true;
    } else {
      flush();
      out.push_back(std::move(leaf));
    }
  }
  flush();
  if (out.empty()) return sc::yxfr::makeAffine(sc::yxfr::Affine{});
  if (out.size() == 1) return std::move(out.front());
  return std::make_unique<CompositionNode>(std::move(out));
}

}  // namespace

namespace sc::yxfr {

std::unique_ptr<Node> makeComposition(std::vector<std::unique_ptr<Node>>&& parts) {
  (void)registered;
  return std::make_unique<CompositionNode>(std::move(parts));
}

}  // namespace sc::yxfr

extern "C" {

Yxfr_XForm* yxfr_XFormCompose(const Yxfr_XForm* t, const Yxfr_XForm* extra, int32_t,
                              Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_XFormCompose";
  const sc::yxfr::Node* outer = sc::yxfr::node(t);
  const sc::yxfr::Node* inner = sc::yxfr::node(extra);
  if (!outer || !inner) {
    e.fail(origin, __LINE__, nullptr, u"No transform");
    return nullptr;
  }
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yxfr_XForm* {
    // extra applies first, then t: the result is t(extra(p)).
    std::vector<std::unique_ptr<sc::yxfr::Node>> parts;
    parts.push_back(inner->clone());
    parts.push_back(outer->clone());
    Yerr_ErrorReport* cause = nullptr;
    Yxfr_XForm* r = sc::yxfr::wrap(sc::yxfr::makeComposition(std::move(parts)), &cause);
    if (!r) e.fail(origin, __LINE__, cause, u"Unable to create the composition");
    return r;
  });
}

Yxfr_XForm* yxfr_XFormCompact(const Yxfr_XForm* t, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yxfr_XFormCompact";
  const sc::yxfr::Node* n = sc::yxfr::node(t);
  if (!n) {
    e.fail(origin, __LINE__, nullptr, u"No transform");
    return nullptr;
  }
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yxfr_XForm* {
    Yerr_ErrorReport* cause = nullptr;
    Yxfr_XForm* r = sc::yxfr::wrap(compact(*n), &cause);
    if (!r) e.fail(origin, __LINE__, cause, u"Unable to create the transform");
    return r;
  });
}

}  // extern "C"
