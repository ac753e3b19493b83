// The line buffer's band kept from mix to mix (line_buffer_band.hpp): its
// records and their indexes, the mix over the arcs near the shape, the
// proof that the band stays one ring, and the region made of it.
#include "line_buffer_band.hpp"

#include <algorithm>
#include <cmath>

#include "buffer_internal.hpp"
#include "region_internal.hpp"
#include "yerr.hpp"

namespace sc::ovl {

namespace {

// How far apart boxes may lie and the overlay still try their segments
// (overlay_core.cpp): the cells take in arcs from farther.
constexpr double kNear = sc::geom::kTol;
constexpr uint64_t kGap = uint64_t(1) << 32;
// An arc or segment over more cells than this is kept on a list of its own,
// looked at by every query.
constexpr int64_t kMaxCells = 64;
// The ring's trapezoid sum, taken term by term as ymos_PolyArea takes it,
// is above this share of the sum of its terms' sizes: no rounding of any
// order of the terms can make the ring's area 0 or less.
constexpr double kAreaShare = 1e-9;

}  // namespace

int64_t Band::cellOf(double v, double side) {
  return static_cast<int64_t>(std::clamp(std::floor(v / side), -1e12, 1e12));
}

// An empty band holds no cell arrays (adopt makes them anew).
void Band::clear() {
  const int64_t limit = limit_;
  *this = Band(tol_, cell_, row_, x0_, y0_, x1_, y1_, 0);
  limit_ = limit;
}

int32_t Band::addPoint(const Ymos_Point& p) {
  pts_.push_back(p);
  refs_.push_back(0);
  ringRefs_.push_back(0);
  from_.emplace_back();
  out_.emplace_back();
  in_.emplace_back();
  return static_cast<int32_t>(pts_.size() - 1);
}

// The record's uses, nodes, ring and area.  The cells and rows are filled
// once, when the record is made (see insert and revive).
void Band::enter(int32_t id) {
  Rec& r = recs_[static_cast<size_t>(id)];
  r.alive = true;
  ++live_;
  for (const int32_t q : pointsOf(r)) ++refs_[static_cast<size_t>(q)];
  from_[static_cast<size_t>(r.f.fnode)].push_back(id);
  if (!r.walked()) return;
  out_[static_cast<size_t>(r.start())].push_back(id);
  in_[static_cast<size_t>(r.end())].push_back(id);
  for (const int32_t q : pointsOf(r)) {
    if (ringRefs_[static_cast<size_t>(q)]++ > 0) continue;
    const Ymos_Point& p = pts_[static_cast<size_t>(q)];
    boxHeaps_[0].push({p.x, q});
    boxHeaps_[1].push({-p.x, q});
    boxHeaps_[2].push({p.y, q});
    boxHeaps_[3].push({-p.y, q});
  }
  const auto [sum, size] = trapezoids(r);
  area_ += sum;
  areaAbs_ += size;
}

void Band::leave(int32_t id) {
  Rec& r = recs_[static_cast<size_t>(id)];
  r.alive = false;
  --live_;
  for (const int32_t q : pointsOf(r)) --refs_[static_cast<size_t>(q)];
  from_[static_cast<size_t>(r.f.fnode)].erase(id);
  if (!r.walked()) return;
  out_[static_cast<size_t>(r.start())].erase(id);
  in_[static_cast<size_t>(r.end())].erase(id);
  for (const int32_t q : pointsOf(r)) --ringRefs_[static_cast<size_t>(q)];
  const auto [sum, size] = trapezoids(r);
  area_ -= sum;
  areaAbs_ -= size;
}

// ymos_PolyArea's terms (y1 - y0)(x0 + x1) over the record walked with the
// band on its left, and the sum of their sizes.
std::pair<double, double> Band::trapezoids(const Rec& r) const {
  double sum = 0.0, size = 0.0;
  for (size_t j = 1; j < pointsOf(r).size(); ++j) {
    const Ymos_Point& a = pts_[static_cast<size_t>(pointsOf(r)[j - 1])];
    const Ymos_Point& b = pts_[static_cast<size_t>(pointsOf(r)[j])];
    const double t = (b.y - a.y) * (a.x + b.x);
    sum += t;
    size += std::fabs(t);
  }
  return {r.f.lpoly != 0 ? -sum : sum, size};
}

// The cells of the record's box (widened for the overlay's reach), and the
// rows of each of its segments when it is on the ring.  present: only
// where it is not there yet (a record taken out and put back).
void Band::index(int32_t id, bool present) {
  Rec& r = recs_[static_cast<size_t>(id)];
  const auto put = [&](std::vector<int32_t>& list) {
    if (!present || std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
  };
  double xmin = pts_[static_cast<size_t>(pointsOf(r)[0])].x, xmax = xmin;
  double ymin = pts_[static_cast<size_t>(pointsOf(r)[0])].y, ymax = ymin;
  for (const int32_t q : pointsOf(r)) {
    const Ymos_Point& p = pts_[static_cast<size_t>(q)];
    xmin = std::min(xmin, p.x);
    xmax = std::max(xmax, p.x);
    ymin = std::min(ymin, p.y);
    ymax = std::max(ymax, p.y);
  }
  r.xmin = xmin;
  r.ymin = ymin;
  r.xmax = xmax;
  r.ymax = ymax;
  const double m = 2.0 * kNear;
  const int64_t cx0 = cellOf(xmin - m), cx1 = cellOf(xmax + m);
  const int64_t cy0 = cellOf(ymin - m), cy1 = cellOf(ymax + m);
  if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCells) {
    put(bigCells_);
  } else {
    for (int64_t cx = cx0; cx <= cx1; ++cx)
      for (int64_t cy = cy0; cy <= cy1; ++cy) put(cells_.at(cx, cy));
  }
  if (!r.walked()) return;
  for (size_t j = 1; j < pointsOf(r).size(); ++j) {
    const Ymos_Point& a = pts_[static_cast<size_t>(pointsOf(r)[j - 1])];
    const Ymos_Point& b = pts_[static_cast<size_t>(pointsOf(r)[j])];
    const int64_t r0 = rowOf(std::min(a.y, b.y)), r1 = rowOf(std::max(a.y, b.y));
    const RowSeg seg{id, static_cast<int32_t>(j), a, b};
    const auto putSeg = [&](std::vector<RowSeg>& list) {
      if (!present || std::find(list.begin(), list.end(), seg) == list.end()) list.push_back(seg);
    };
    if (r1 - r0 + 1 > kMaxCells) {
      putSeg(bigRows_);
    } else {
      for (int64_t row = r0; row <= r1; ++row) putSeg(rows_.at(0, row));
    }
  }
}

bool Band::labelBefore(int32_t at, uint64_t* label) const {
  if (at < 0) {
    const uint64_t last = tail_ < 0 ? 0 : recs_[static_cast<size_t>(tail_)].label;
    if (last > ~uint64_t(0) - 2 * kGap) return false;
    *label = last + kGap;
    return true;
  }
  const Rec& r = recs_[static_cast<size_t>(at)];
  const uint64_t before = r.prev < 0 ? 0 : recs_[static_cast<size_t>(r.prev)].label;
  if (r.label - before < 2) return false;
  *label = before + (r.label - before) / 2;
  return true;
}

void Band::relabel() {
  uint64_t label = 0;
  for (int32_t id = head_; id >= 0; id = recs_[static_cast<size_t>(id)].next)
    recs_[static_cast<size_t>(id)].label = (label += kGap);
}

uint64_t Band::labelFor(int32_t at) {
  uint64_t label = 0;
  if (!labelBefore(at, &label)) {
    relabel();
    labelBefore(at, &label);
  }
  return label;
}

int32_t Band::insert(Rec r, int32_t at, uint64_t label) {
  const int32_t id = static_cast<int32_t>(recs_.size());
  r.label = label;
  if (at < 0) {
    r.prev = tail_;
    r.next = -1;
  } else {
    r.prev = recs_[static_cast<size_t>(at)].prev;
    r.next = at;
  }
  recs_.push_back(std::move(r));
  Rec& n = recs_.back();
  if (n.prev >= 0)
    recs_[static_cast<size_t>(n.prev)].next = id;
  else
    head_ = id;
  if (n.next >= 0)
    recs_[static_cast<size_t>(n.next)].prev = id;
  else
    tail_ = id;
  enter(id);
  index(id, false);
  added_.push_back(id);
  return id;
}

void Band::kill(int32_t id) {
  leave(id);
  killed_.push_back(id);
}

void Band::revive(int32_t id) {
  enter(id);
  index(id, true);
}

// Takes back this mix: the records it put in go (they stay in the list,
// taken out) and those it took out come back.  Its new points stay unused.
void Band::undo() {
  for (auto it = added_.rbegin(); it != added_.rend(); ++it) leave(*it);
  for (auto it = killed_.rbegin(); it != killed_.rend(); ++it) revive(*it);
  added_.clear();
  killed_.clear();
}

// Mix::addUnique: an arc written before this one that joins the same nodes
// with the same sides, either way round, and has as many points.
bool Band::repeated(const Ymos_Arc& arc, uint64_t label) const {
  // The same way round from its from-node, or reversed from its to-node.
  const auto joins = [&](int32_t from, int32_t l, int32_t r, int32_t to) {
    const FewIds& list = from_[static_cast<size_t>(from)];
    for (size_t i = 0; i < list.size(); ++i) {
      const Rec& w = recs_[static_cast<size_t>(list[i])];
      if (w.label < label && w.f.npoints == arc.npoints && w.f.lpoly == l && w.f.rpoly == r &&
          w.f.tnode == to)
        return true;
    }
    return false;
  };
  return joins(arc.fnode, arc.lpoly, arc.rpoly, arc.tnode) ||
         joins(arc.tnode, arc.rpoly, arc.lpoly, arc.fnode);
}

void Band::addUnique(Ymos_Arc arc, std::span<const int32_t> idx, int32_t at) {
  arc.points = nullptr;
  arc.pointIdx = nullptr;
  arc.fnode = num_[static_cast<size_t>(idx.front())];
  arc.tnode = num_[static_cast<size_t>(idx.back())];
  const uint64_t label = labelFor(at);
  if (repeated(arc, label)) return;
  Rec r;
  r.f = arc;
  r.at = static_cast<uint32_t>(pool_.size());
  r.n = static_cast<uint32_t>(idx.size());
  for (const int32_t q : idx) pool_.push_back(num_[static_cast<size_t>(q)]);
  insert(std::move(r), at, label);
}

const std::vector<int32_t>& Band::near(const Yvec_Bbox& box) {
  std::vector<int32_t>& ids = nearIds_;
  ids.clear();
  // The overlay takes part only arcs whose box comes within its reach of the
  // shape's; the cells hold arcs from a little farther.
  const double m = 4.0 * kNear;
  const auto take = [&](std::vector<int32_t>& list) {
    for (size_t k = 0; k < list.size();) {
      const Rec& r = recs_[static_cast<size_t>(list[k])];
      if (!r.alive) {
        list[k] = list.back();
        list.pop_back();
        continue;
      }
      if (r.xmin - m <= box.xmax && box.xmin <= r.xmax + m && r.ymin - m <= box.ymax &&
          box.ymin <= r.ymax + m)
        ids.push_back(list[k]);
      ++k;
    }
  };
  const int64_t cx0 = cellOf(box.xmin - m), cx1 = cellOf(box.xmax + m);
  const int64_t cy0 = cellOf(box.ymin - m), cy1 = cellOf(box.ymax + m);
  take(bigCells_);
  if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCells * kMaxCells) {
    // A shape over very many cells: every record.
    ids.clear();
    for (int32_t id = head_; id >= 0; id = recs_[static_cast<size_t>(id)].next)
      if (recs_[static_cast<size_t>(id)].alive) ids.push_back(id);
    return ids;
  }
  for (int64_t cx = cx0; cx <= cx1; ++cx)
    for (int64_t cy = cy0; cy <= cy1; ++cy) {
      if (std::vector<int32_t>* list = cells_.find(cx, cy)) take(*list);
    }
  std::sort(ids.begin(), ids.end(), [&](int32_t a, int32_t b) {
    return recs_[static_cast<size_t>(a)].label < recs_[static_cast<size_t>(b)].label;
  });
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

Band::Box Band::box() const {
  double v[4];
  for (int k = 0; k < 4; ++k) {
    auto& heap = boxHeaps_[k];
    while (!heap.empty() && ringRefs_[static_cast<size_t>(heap.top().second)] == 0) heap.pop();
    v[k] = heap.empty() ? 0.0 : heap.top().first;
  }
  return {-v[1], -v[3], v[0], v[2]};
}

// ymos_PointInsidePoly of the ring's one polygon: its box, inclusive, then
// the boundary test and the even-odd count over the ring's segments that
// reach the point's row (no other can count for it), each with its points
// in the arc's order.
bool Band::inside(const Ymos_Point& p, const Box& b) const {
  if (p.x < b.xmin || p.x > b.xmax || p.y < b.ymin || p.y > b.ymax) return false;
  // The ring is closed, so the row crosses it as often on the left of p as
  // on the right, but for parity: a segment wholly on the left of p (with
  // room for the rounding of its crossing) can neither hold p nor change
  // the answer.
  int32_t right = 0, left = 0;
  bool on = false;
  const auto count = [&](std::vector<RowSeg>& list) {
    for (size_t k = 0; k < list.size() && !on;) {
      const RowSeg& s = list[k];
      if (!recs_[static_cast<size_t>(s.rec)].alive) {
        list[k] = list.back();
        list.pop_back();
        continue;
      }
      ++k;
      const double reach = std::max(s.a.x, s.b.x);
      if (reach + 1e-9 * (1.0 + std::fabs(s.a.x) + std::fabs(s.b.x)) < p.x) continue;
      on = sc::geom::onSegmentElseCount(p, s.a, s.b, right, left);
    }
  };
  count(bigRows_);
  if (auto* list = rows_.find(0, rowOf(p.y))) count(*list);
  return on || right % 2 == 1;
}

void Band::leftRight(const Ymos_Point* const* segment, double offset, int32_t* rightOut,
                     int32_t* leftOut) const {
  *rightOut = -1;
  *leftOut = -1;
  Ymos_Point right, left;
  if (!sideProbes(segment, offset, &right, &left)) return;
  // The band's one polygon has id 0.
  const Box b = box();
  if (inside(right, b)) *rightOut = 0;
  if (inside(left, b)) *leftOut = 0;
}

// The arcs the mix took off the ring (walked) run as one path from u to v,
// and those it put on run as one path from u to v: the ring is the rest of
// the old one closed by the new path.  Every node they touch is entered and
// left once, or no longer at all.
bool Band::ringStaysOne() const {
  std::vector<int32_t>& gone = gone_;
  std::vector<int32_t>& come = come_;
  gone.clear();
  come.clear();
  for (const int32_t id : killed_)
    if (recs_[static_cast<size_t>(id)].walked()) gone.push_back(id);
  for (const int32_t id : added_) {
    const Rec& r = recs_[static_cast<size_t>(id)];
    if (r.alive && r.walked()) come.push_back(id);
  }
  if (gone.empty() && come.empty()) return true;
  if (gone.empty() || come.empty()) return false;
  const auto once = [&](int32_t v) {
    const size_t o = out_[static_cast<size_t>(v)].size(), i = in_[static_cast<size_t>(v)].size();
    return o == i && o <= 1;
  };
  for (const std::vector<int32_t>* set : {&gone, &come})
    for (const int32_t id : *set)
      if (!once(recs_[static_cast<size_t>(id)].start()) ||
          !once(recs_[static_cast<size_t>(id)].end()))
        return false;
  const auto rec = [&](int32_t id) -> const Rec& { return recs_[static_cast<size_t>(id)]; };
  // The old path: its first arc starts where none of the others ends.
  int32_t first = -1;
  for (const int32_t d : gone) {
    bool follows = false;
    for (const int32_t e : gone) follows = follows || rec(e).end() == rec(d).start();
    if (follows) continue;
    if (first >= 0) return false;
    first = d;
  }
  if (first < 0) return false;
  int32_t at = first;
  for (size_t n = 1; n < gone.size(); ++n) {
    int32_t next = -1;
    for (const int32_t e : gone)
      if (rec(e).start() == rec(at).end()) next = e;
    if (next < 0) return false;
    at = next;
  }
  const int32_t u = rec(first).start(), v = rec(at).end();
  // The new path from u, over the new arcs alone, to v.
  int32_t node = u;
  for (size_t n = 0; n < come.size(); ++n) {
    const FewIds& leaving = out_[static_cast<size_t>(node)];
    if (leaving.size() != 1) return false;
    const int32_t id = leaving[0];
    if (std::find(come.begin(), come.end(), id) == come.end()) return false;
    node = rec(id).end();
  }
  return node == v;
}

bool Band::adopt(sc::own::Region& owned) {
  const Ymos_Region* r = owned.get();
  if (!r || r->npolygons != 1 || !r->polygons || r->narcs < 1 || !r->arcs || r->npoints < 1 ||
      !r->points)
    return false;
  const Ymos_Polygon& poly = r->polygons[0];
  if (poly.id != 0 || !poly.arcIdx || !poly.dirs) return false;
  // The polygon is every walked arc once, each walked with the band on its
  // left, and no hole.
  std::vector<char> seen(static_cast<size_t>(r->narcs), 0);
  int32_t walked = 0;
  for (int32_t k = 0; k < r->narcs; ++k) {
    const Ymos_Arc& a = r->arcs[k];
    if (a.npoints < 2 || !a.pointIdx) return false;
    for (int32_t q = 0; q < a.npoints; ++q)
      if (a.pointIdx[q] < 0 || a.pointIdx[q] >= r->npoints) return false;
    if (a.fnode != a.pointIdx[0] || a.tnode != a.pointIdx[a.npoints - 1]) return false;
    if ((a.lpoly != 0 && a.lpoly != -1) || (a.rpoly != 0 && a.rpoly != -1)) return false;
    if (a.lpoly != a.rpoly) ++walked;
  }
  if (poly.narcs != walked) return false;
  for (int32_t k = 0; k < poly.narcs; ++k) {
    const int32_t ai = poly.arcIdx[k];
    if (ai < 0 || ai >= r->narcs || seen[static_cast<size_t>(ai)]) return false;
    seen[static_cast<size_t>(ai)] = 1;
    const Ymos_Arc& a = r->arcs[ai];
    if (a.lpoly == a.rpoly || poly.dirs[k] != (a.lpoly != 0 ? 1 : 0)) return false;
  }
  Band fresh(tol_, cell_, row_, x0_, y0_, x1_, y1_, limit_);
  for (int32_t i = 0; i < r->npoints; ++i) fresh.addPoint(r->points[i]);
  for (int32_t k = 0; k < r->narcs; ++k) {
    Rec rec;
    rec.f = r->arcs[k];
    rec.f.points = nullptr;
    rec.f.pointIdx = nullptr;
    rec.at = static_cast<uint32_t>(fresh.pool_.size());
    rec.n = static_cast<uint32_t>(r->arcs[k].npoints);
    fresh.pool_.insert(fresh.pool_.end(), r->arcs[k].pointIdx,
                       r->arcs[k].pointIdx + r->arcs[k].npoints);
    fresh.insert(std::move(rec), -1, (static_cast<uint64_t>(k) + 1) * kGap);
  }
  for (size_t v = 0; v < fresh.pts_.size(); ++v)
    if (fresh.out_[v].size() != fresh.in_[v].size() || fresh.out_[v].size() > 1) return false;
  if (!(fresh.area_ > kAreaShare * fresh.areaAbs_)) return false;
  // The side test's box is the polygon's box and the region's.
  const Box b = fresh.box();
  const Yvec_Bbox pb = sc::geom::storedBox(poly);
  const Yvec_Bbox rb = regionBox(*r);
  for (const Yvec_Bbox& s : {pb, rb})
    if (s.xmin != b.xmin || s.ymin != b.ymin || s.xmax != b.xmax || s.ymax != b.ymax) return false;
  fresh.added_.clear();
  fresh.active_ = true;
  fresh.plain_ = std::move(owned);
  *this = std::move(fresh);
  return true;
}

Ymos_Region* Band::region() const {
  sc::own::Region r(ymos_RegionInit(nullptr));
  if (!r) return nullptr;
  std::vector<int32_t> renum(pts_.size(), -1);
  int32_t np = 0;
  for (size_t i = 0; i < pts_.size(); ++i)
    if (refs_[i] > 0) renum[i] = np++;
  r->points = sc::geom::heapArray<Ymos_Point>(static_cast<size_t>(std::max(np, 1)));
  r->arcs = sc::geom::heapArray<Ymos_Arc>(static_cast<size_t>(std::max(live_, 1)));
  if (!r->points || !r->arcs) return nullptr;
  for (size_t i = 0; i < pts_.size(); ++i)
    if (renum[i] >= 0) r->points[renum[i]] = pts_[i];
  r->npoints = np;
  int32_t k = 0;
  for (int32_t id = head_; id >= 0; id = recs_[static_cast<size_t>(id)].next) {
    const Rec& rec = recs_[static_cast<size_t>(id)];
    if (!rec.alive) continue;
    Ymos_Arc& a = r->arcs[k];
    a = rec.f;
    a.points = nullptr;
    a.pointIdx = nullptr;
    r->narcs = ++k;  // the region frees what the arc holds from here on
    const size_t n = pointsOf(rec).size();
    a.pointIdx = sc::geom::heapArray<int32_t>(n);
    a.points = sc::geom::heapArray<Ymos_Point*>(n);
    if (!a.pointIdx || !a.points) return nullptr;
    for (size_t q = 0; q < n; ++q) a.pointIdx[q] = renum[static_cast<size_t>(pointsOf(rec)[q])];
    a.npoints = static_cast<int32_t>(n);
    a.fnode = a.pointIdx[0];
    a.tnode = a.pointIdx[n - 1];
    a.id = k - 1;
    sc::geom::rebuildArcPoints(a, r->points, r->npoints);
  }
  return r.release();
}

Ymos_Region* Band::release() {
  if (!active_) return nullptr;
  sc::own::Region out;
  if (plain_) {
    out = std::move(plain_);
  } else {
    sc::own::Region r(region());
    if (r && closeMixedRegion(r.get())) out = std::move(r);
  }
  clear();
  return out.release();
}

Band::Outcome Band::mix(const Ymos_Region* shape, sc::own::Region* out) {
  killed_.clear();
  added_.clear();
  const Yvec_Bbox boxA = regionBox(*shape);
  const std::vector<int32_t>& nearIds = near(boxA);

  // The region of the arcs near the shape, in the band's order, over their
  // points: its arrays are the band's own, kept from mix to mix.
  std::vector<int32_t>& globalOf = localGlobal_;
  globalOf.clear();
  localOf_.resize(pts_.size(), -1);
  // Every number given is taken back, whichever way the mix is left.
  struct Reset {
    std::vector<int32_t>& of;
    const std::vector<int32_t>& given;
    ~Reset() {
      for (const int32_t q : given) of[static_cast<size_t>(q)] = -1;
    }
  } reset{localOf_, globalOf};
  size_t slots = 0;
  for (const int32_t id : nearIds) {
    const Rec& rec = recs_[static_cast<size_t>(id)];
    slots += rec.n;
    for (const int32_t q : pointsOf(rec))
      if (localOf_[static_cast<size_t>(q)] < 0) {
        localOf_[static_cast<size_t>(q)] = static_cast<int32_t>(globalOf.size());
        globalOf.push_back(q);
      }
  }
  localPoints_.resize(std::max<size_t>(globalOf.size(), 1));
  localArcs_.resize(std::max<size_t>(nearIds.size(), 1));
  localIdx_.resize(std::max<size_t>(slots, 1));
  localPtrs_.resize(std::max<size_t>(slots, 1));
  for (size_t i = 0; i < globalOf.size(); ++i)
    localPoints_[i] = pts_[static_cast<size_t>(globalOf[i])];
  size_t at = 0;
  for (size_t i = 0; i < nearIds.size(); ++i) {
    const Rec& rec = recs_[static_cast<size_t>(nearIds[i])];
    Ymos_Arc& a = localArcs_[i];
    a = rec.f;
    a.pointIdx = localIdx_.data() + at;
    a.points = localPtrs_.data() + at;
    const std::span<const int32_t> own = pointsOf(rec);
    for (size_t q = 0; q < own.size(); ++q) {
      const int32_t k = localOf_[static_cast<size_t>(own[q])];
      a.pointIdx[q] = k;
      a.points[q] = &localPoints_[static_cast<size_t>(k)];
    }
    a.fnode = a.pointIdx[0];
    a.tnode = a.pointIdx[a.npoints - 1];
    at += own.size();
  }
  Ymos_Region localRegion{};
  Ymos_Region* local = &localRegion;
  local->npoints = static_cast<int32_t>(globalOf.size());
  local->points = localPoints_.data();
  local->narcs = static_cast<int32_t>(nearIds.size());
  local->arcs = localArcs_.data();

  // The overlay and its result's points are kept from mix to mix too.
  if (!ov_)
    ov_ = std::make_unique<Overlay>(shape, local, Matcher::absolute(tol_));
  else
    ov_->reset(shape, local, Matcher::absolute(tol_));
  Overlay& ov = *ov_;
  ov.indexB = true;
  ov.sidesOfB = this;
  const Box bb = box();
  ov.boxB = {bb.xmin, bb.ymin, bb.xmax, bb.ymax};
  ov.findCrossings();
  ov.removeDuplicates();
  resultPoints_.resize(ov.pointCapacity());
  const int32_t nresult = ov.writePoints(resultPoints_.data());
  const Ymos_Point* rp = resultPoints_.data();
  // The result's points: the near arcs' keep their numbers, the new ones
  // (the shape's, then the crossings') get new numbers in that order.
  std::vector<int32_t>& num = num_;
  num.resize(static_cast<size_t>(nresult));
  for (size_t k = 0; k < num.size(); ++k)
    num[k] = k < globalOf.size() ? globalOf[k] : addPoint(rp[k]);

  // Mix::takeArcs over the near arcs, then over the shape's.  The sides of
  // the shape's arcs are those against the band before the mix, so they
  // are taken first (their point indexes in the result, in one list).
  fromShape_.clear();
  shapeIdx_.clear();
  // The pieces of the arc just cut that the mix writes (their sides
  // differ), each as a result arc over its point indexes.
  const auto eachKeptPiece = [&](const Ymos_Arc& own, auto&& take) {
    for (const PieceList::Item& piece : pieces_.items) {
      int32_t l, r;
      if (!mixSides(own, piece.other, &l, &r) || l == r) continue;
      Ymos_Arc arc = pieceArc(pieces_.points(piece), piece.n);
      arc.lpoly = l;
      arc.rpoly = r;
      take(arc, std::span<const int32_t>(pieces_.points(piece), piece.n));
    }
  };
  const auto keep = [&](const Ymos_Arc& arc, std::span<const int32_t> idx) {
    fromShape_.push_back({arc, shapeIdx_.size(), idx.size()});
    shapeIdx_.insert(shapeIdx_.end(), idx.begin(), idx.end());
  };
  for (int32_t i = 0; i < shape->narcs; ++i) {
    const Ymos_Arc& own = shape->arcs[i];
    if (own.npoints < 2) continue;
    if (ov.arcFlagA[static_cast<size_t>(i)] == 0) {
      std::vector<int32_t> idx = ov.resultIndexes(false, own);
      int32_t l, r;
      if (!mixSides(own, ov.uncutSides(false, idx, rp), &l, &r) || l == r) continue;
      Ymos_Arc arc = uncutArc(own, idx);
      arc.lpoly = l;
      arc.rpoly = r;
      keep(arc, idx);
      continue;
    }
    ov.cutArcInto(false, i, rp, pieces_);
    eachKeptPiece(own, keep);
  }
  for (int32_t i = 0; i < local->narcs; ++i) {
    const int32_t g = nearIds[static_cast<size_t>(i)];
    const Ymos_Arc& own = local->arcs[i];
    if (ov.arcFlagB[static_cast<size_t>(i)] == 0) {
      int32_t l, r;
      if (!mixSides(own, ov.uncutSides(true, own.pointIdx, own.npoints, rp), &l, &r)) {
        kill(g);
        continue;
      }
      if (l == own.lpoly && r == own.rpoly) continue;
      Rec moved = recs_[static_cast<size_t>(g)];
      moved.f.lpoly = l;
      moved.f.rpoly = r;
      moved.f.id = 1;
      kill(g);
      insert(std::move(moved), g, labelFor(g));
      continue;
    }
    ov.cutArcInto(true, i, rp, pieces_);
    kill(g);
    eachKeptPiece(
        own, [&](const Ymos_Arc& arc, std::span<const int32_t> idx) { addUnique(arc, idx, g); });
  }
  for (const ShapeArc& k : fromShape_)
    addUnique(k.arc, std::span<const int32_t>(shapeIdx_.data() + k.at, k.n), -1);

  // Nothing written: the plain mix gives nothing.
  if (live_ == 0) {
    undo();
    return Outcome::LeftOut;
  }
  const bool changed = !killed_.empty() || !added_.empty();
  if (ringStaysOne() && area_ > kAreaShare * areaAbs_) {
    if (changed) plain_.reset();
    killed_.clear();
    added_.clear();
    return Outcome::Mixed;
  }
  // Not proven one ring: the region of the band and its polygons decide.
  sc::own::Region r(region());
  if (!r) {
    undo();
    return Outcome::Failed;
  }
  if (!closeMixedRegion(r.get())) {
    undo();
    return Outcome::LeftOut;
  }
  killed_.clear();
  added_.clear();
  sc::own::Region copy(std::move(r));
  if (adopt(copy)) return Outcome::Mixed;
  *out = std::move(copy);
  clear();
  return Outcome::Handed;
}

}  // namespace sc::ovl
