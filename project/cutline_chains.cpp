// Chains of the most-nadir line: growing lines with the image on either side
// of every segment.  Points of chains are compared for exact equality; a
// chain is walked from its first point to its last, and reversing it swaps
// the sides of its names.
#include <algorithm>
#include <cstring>

#include "cutline_internal.hpp"
#include "yerr.hpp"
#include "ymsc.h"
#include "ystr.h"

namespace sc::mso::cut {
namespace {

// Appends the chain `tail` after `head`, whose last point is tail's first:
// tail's points after its first, with their names.
void appendAfter(Chain& head, const Chain& tail) {
  head.points.insert(head.points.end(), tail.points.begin() + 1, tail.points.end());
  head.left.insert(head.left.end(), tail.left.begin(), tail.left.end());
  head.right.insert(head.right.end(), tail.right.begin(), tail.right.end());
}

Chain reversed(Chain c) {
  polylineReverse(c);
  return c;
}

// A name list of one name per segment of the chain's side.
Ystr_StringList* sideList(const std::vector<std::u16string>& names) {
  Ystr_StringList* list = ystr_StringListCreate(0);
  if (!list) return nullptr;
  for (const std::u16string& n : names)
    if (ystr_StringListAppend(list, n.c_str()) != 0) {
      ystr_StringListDelete(list);
      return nullptr;
    }
  return list;
}

}  // namespace

bool samePoint(const Ymos_Point& a, const Ymos_Point& b) { return a.x == b.x && a.y == b.y; }

bool Chain::closed() const { return points.size() > 1 && samePoint(first(), last()); }

void chainNew(Chains& chains, const Ymos_Point& p0, const Ymos_Point& p1, std::u16string_view left,
              std::u16string_view right) {
  Chain c;
  c.points = {p0, p1};
  c.left = {std::u16string(left)};
  c.right = {std::u16string(right)};
  chains.push_back(std::move(c));
}

// Adding a segment:
//   1. the first chain whose last point is p0 (or p1) gets p1 (or p0), the
//      names exchanged when the segment is taken backwards;
//   2. the first other chain that starts or ends at the new last point is
//      joined on (reversed when it ends there) and removed, the joined chain
//      taking the lower of the two positions;
//   3. with no chain ending at p0 or p1, the segment starts a new chain.
size_t chainAddSegment(Chains& chains, const Ymos_Point& p0, const Ymos_Point& p1,
                       std::u16string_view left, std::u16string_view right) {
  size_t found = chains.size();
  for (size_t i = 0; i < chains.size() && found == chains.size(); ++i) {
    Chain& c = chains[i];
    if (samePoint(c.last(), p0)) {
      c.points.push_back(p1);
      c.left.emplace_back(left);
      c.right.emplace_back(right);
      found = i;
    } else if (samePoint(c.last(), p1)) {
      c.points.push_back(p0);
      c.left.emplace_back(right);
      c.right.emplace_back(left);
      found = i;
    }
  }
  if (found == chains.size()) {
    chainNew(chains, p0, p1, left, right);
    return chains.size() - 1;
  }

  const Ymos_Point end = chains[found].last();
  for (size_t j = 0; j < chains.size(); ++j) {
    if (j == found) continue;
    const bool atFirst = samePoint(chains[j].first(), end);
    if (!atFirst && !samePoint(chains[j].last(), end)) continue;
    Chain joined = std::move(chains[found]);
    appendAfter(joined, atFirst ? chains[j] : reversed(chains[j]));
    const size_t keep = j < found ? j : found;
    const size_t drop = j < found ? found : j;
    chains[keep] = std::move(joined);
    chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(drop));
    return keep;
  }
  return found;
}

void polylineReverse(Chain& chain) {
  std::reverse(chain.points.begin(), chain.points.end());
  std::reverse(chain.left.begin(), chain.left.end());
  std::reverse(chain.right.begin(), chain.right.end());
  std::swap(chain.left, chain.right);
}

// One merge pass: for each chain a in order and each later chain b, a chain
// that shares an end with a is joined into a (a's ends taken anew for the
// chains after it):
//   a's last = b's first: b follows a;     a's last = b's last: b reversed follows a;
//   a's first = b's last: b comes before a; a's first = b's first: a reversed, then b.
void chainsMerge(Chains& chains) {
  for (size_t a = 0; a < chains.size(); ++a) {
    for (size_t b = a + 1; b < chains.size();) {
      Chain& A = chains[a];
      const Chain& B = chains[b];
      if (samePoint(A.last(), B.first())) {
        appendAfter(A, B);
      } else if (samePoint(A.last(), B.last())) {
        appendAfter(A, reversed(B));
      } else if (samePoint(A.first(), B.last())) {
        Chain joined = B;
        appendAfter(joined, A);
        A = std::move(joined);
      } else if (samePoint(A.first(), B.first())) {
        polylineReverse(A);
        appendAfter(A, B);
      } else {
        ++b;
        continue;
      }
      chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(b));
    }
  }
}

void chainsMergeWhileFalling(Chains& chains) {
  while (chains.size() > 1) {
    const size_t before = chains.size();
    chainsMerge(chains);
    if (chains.size() >= before) break;
  }
}

Ymos_PolylinePtr* chainsToPolylines(const Chains& chains, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* kOrigin = u"chainsToPolylines";
  const int32_t n = static_cast<int32_t>(chains.size());
  Yerr_ErrorReport* cause = nullptr;
  sc::own::Polylines out(ymos_PolylinePtrCreate(n, nullptr, &cause));
  // The array can come back without its records (and a report).
  if (!out || (n > 0 && out->count != n))
    return e.fail(kOrigin, __LINE__, cause, sc::yerr::kOutOfMemory), nullptr;
  yerr_DeleteErrorReport(cause);
  for (size_t i = 0; i < chains.size(); ++i) {
    const Chain& c = chains[i];
    Ymos_Polyline& p = out->data[i];
    p.polygonIndex = 0;
    p.points = static_cast<Ymos_Point*>(ymsc_HeapCalloc(c.points.size(), sizeof(Ymos_Point)));
    p.leftNames = sideList(c.left);
    p.rightNames = sideList(c.right);
    if (!p.points || !p.leftNames || !p.rightNames)
      return e.fail(kOrigin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    std::memcpy(p.points, c.points.data(), c.points.size() * sizeof(Ymos_Point));
    p.npoints = static_cast<int32_t>(c.points.size());
  }
  return out.release();
}

}  // namespace sc::mso::cut
