// The polygon scan: the column spans of pixel centres inside or on the
// boundary of a set of integer rings combined even-odd.
//
// A scan line y gets the crossings of the edges with min(y0, y1) <= y <
// max(y0, y1) (the half-open rule counts a vertex once), paired after
// sorting: each pair covers ceil(left) .. floor(right).  The pixels of
// horizontal edges and of vertices on the line are added, so that every
// centre on a ring's edge is in, and the spans are merged.  Crossings are
// exact rationals, so centres on sloped edges are never lost to rounding.
//
// Scanning lines in increasing order keeps an active edge list; a line below
// the last one scanned starts over.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "yerr.hpp"
#include "yfga.h"
#include "ymsc.h"

namespace {

using i64 = long long;
// 128-bit products keep the crossing test exact for any 64-bit coordinates.
__extension__ typedef __int128 i128;

struct Edge {
  i64 x0, y0, x1, y1;  // y0 < y1
};

struct Horizontal {
  i64 y, x0, x1;  // x0 <= x1
};

struct Vertex {
  i64 y, x;
};

// x = num / den with den > 0.
struct Crossing {
  i128 num;
  i64 den;
};

i64 floorDiv(i128 num, i64 den) {
  i128 q = num / den;
  if ((num % den != 0) && (num < 0)) --q;
  return static_cast<i64>(q);
}
i64 ceilDiv(i128 num, i64 den) {
  i128 q = num / den;
  if ((num % den != 0) && (num > 0)) ++q;
  return static_cast<i64>(q);
}

struct Scan {
  std::vector<Edge> edges;              // sorted by y0
  std::vector<Horizontal> horizontals;  // sorted by y
  std::vector<Vertex> vertices;         // sorted by y
  // Active edge state.
  std::vector<const Edge*> active;
  std::size_t next = 0;
  bool started = false;
  i64 lastLine = 0;
  // Work space.
  std::vector<Crossing> crossings;
  std::vector<std::pair<i64, i64>> spans;

  void reset() {
    active.clear();
    next = 0;
    started = false;
  }

  void advanceTo(i64 line) {
    if (started && line < lastLine) reset();
    started = true;
    lastLine = line;
    while (next < edges.size() && edges[next].y0 <= line) active.push_back(&edges[next++]);
    active.erase(std::remove_if(active.begin(), active.end(),
                                [line](const Edge* e) { return e->y1 <= line; }),
                 active.end());
  }

  void line(i64 y) {
    advanceTo(y);
    crossings.clear();
    spans.clear();
    for (const Edge* e : active) {
      const i64 dy = e->y1 - e->y0;
      crossings.push_back(
          {static_cast<i128>(e->x0) * dy + static_cast<i128>(y - e->y0) * (e->x1 - e->x0), dy});
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing& a, const Crossing& b) { return a.num * b.den < b.num * a.den; });
    for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
      const i64 first = ceilDiv(crossings[i].num, crossings[i].den);
      const i64 last = floorDiv(crossings[i + 1].num, crossings[i + 1].den);
      if (first <= last) spans.emplace_back(first, last);
    }
    auto h = std::lower_bound(horizontals.begin(), horizontals.end(), y,
                              [](const Horizontal& a, i64 v) { return a.y < v; });
    for (; h != horizontals.end() && h->y == y; ++h) spans.emplace_back(h->x0, h->x1);
    auto v = std::lower_bound(vertices.begin(), vertices.end(), y,
                              [](const Vertex& a, i64 w) { return a.y < w; });
    for (; v != vertices.end() && v->y == y; ++v) spans.emplace_back(v->x, v->x);
    std::sort(spans.begin(), spans.end());
    // Merge overlapping and adjacent spans.
    std::size_t out = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      if (out > 0 && spans[i].first <= spans[out - 1].second + 1)
        spans[out - 1].second = std::max(spans[out - 1].second, spans[i].second);
      else
        spans[out++] = spans[i];
    }
    spans.resize(out);
  }
};

i64 clampToI32(i64 v) { return std::clamp<i64>(v, INT32_MIN, INT32_MAX); }

}  // namespace

extern "C" {

Yfga_PolyComponent* yfga_CreatePolyComponent(int32_t count, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (count < 0) {
    e.fail(u"yfga_CreatePolyComponent", __LINE__, nullptr, u"Invalid vertex count %d", count);
    return nullptr;
  }
  auto* c = static_cast<Yfga_PolyComponent*>(ymsc_HeapCalloc(1, sizeof(Yfga_PolyComponent)));
  if (c)
    c->xy = static_cast<int32_t*>(
        ymsc_HeapCalloc(count > 0 ? 2 * static_cast<size_t>(count) : 1, sizeof(int32_t)));
  if (!c || !c->xy) {
    ymsc_HeapFree(c);
    e.fail(u"yfga_CreatePolyComponent", __LINE__, nullptr, sc::yerr::kOutOfMemory);
    return nullptr;
  }
  c->count = count;
  return c;
}

void yfga_FreePolyComponent(Yfga_PolyComponent* c) {
  if (!c) return;
  ymsc_HeapFree(c->xy);
  ymsc_HeapFree(c);
}

Yfga_PolyData* yfga_GetPolyData(const Yfga_PolyDescriptor* d, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yfga_GetPolyData";
  if (!d || d->dimension != 2 || d->count < 0 || (d->count > 0 && !d->components)) {
    e.fail(origin, __LINE__, nullptr, u"Invalid polygon descriptor");
    return nullptr;
  }
  for (int32_t i = 0; i < d->count; ++i) {
    const Yfga_PolyComponent* c = d->components[i];
    if (!c || c->count < 0 || (c->count > 0 && !c->xy)) {
      e.fail(origin, __LINE__, nullptr, u"Invalid polygon component %d", i);
      return nullptr;
    }
  }
  // The scan is built first and the record made last, so that nothing the
  // heap gave is held when an allocation of the scan fails.
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yfga_PolyData* {
    auto scan = std::make_unique<Scan>();
    for (int32_t i = 0; i < d->count; ++i) {
      const Yfga_PolyComponent* c = d->components[i];
      for (int32_t k = 0; k < c->count; ++k) {
        const int32_t* p = c->xy + 2 * k;
        const int32_t* q = c->xy + 2 * ((k + 1) % c->count);
        scan->vertices.push_back({p[1], p[0]});
        if (p[1] == q[1])
          scan->horizontals.push_back({p[1], std::min(p[0], q[0]), std::max(p[0], q[0])});
        else if (p[1] < q[1])
          scan->edges.push_back({p[0], p[1], q[0], q[1]});
        else
          scan->edges.push_back({q[0], q[1], p[0], p[1]});
      }
    }
    std::sort(scan->edges.begin(), scan->edges.end(),
              [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
    std::sort(scan->horizontals.begin(), scan->horizontals.end(),
              [](const Horizontal& a, const Horizontal& b) { return a.y < b.y; });
    std::sort(scan->vertices.begin(), scan->vertices.end(),
              [](const Vertex& a, const Vertex& b) { return a.y < b.y; });
    auto* data = static_cast<Yfga_PolyData*>(ymsc_HeapCalloc(1, sizeof(Yfga_PolyData)));
    if (!data) {
      e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
      return nullptr;
    }
    data->edges = scan.release();
    return data;
  });
}

int32_t yfga_GetSegments(int32_t line, Yfga_PolyData* data, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yfga_GetSegments";
  if (!data || !data->edges) {
    e.fail(origin, __LINE__, nullptr, u"Invalid poly data");
    return -1;
  }
  auto* scan = static_cast<Scan*>(data->edges);
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    scan->line(line);
    const std::size_t n = scan->spans.size();
    const size_t bytes = (n > 0 ? 2 * n : 1) * sizeof(int32_t);
    if (ymsc_HeapBlockSize(data->spans) < bytes) {
      void* grown = ymsc_HeapReCalloc(data->spans, bytes);
      if (!grown) {
        e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory);
        return -1;
      }
      data->spans = static_cast<int32_t*>(grown);
    }
    for (std::size_t i = 0; i < n; ++i) {
      data->spans[2 * i] = static_cast<int32_t>(clampToI32(scan->spans[i].first));
      data->spans[2 * i + 1] = static_cast<int32_t>(clampToI32(scan->spans[i].second));
    }
    data->count = static_cast<int32_t>(n);
    return data->count;
  });
}

void yfga_FreePolyData(Yfga_PolyData* data) {
  if (!data) return;
  delete static_cast<Scan*>(data->edges);
  ymsc_HeapFree(data->spans);
  ymsc_HeapFree(data);
}

}  // extern "C"
