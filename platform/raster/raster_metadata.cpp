// What layers keep besides pixels: null values, stored statistics and the
// values they exclude, colour tables, class names, descriptor tables,
// contrast tables and bin functions, and the metadata domains of files.
//
// Where the file format has a place of its own (null value, statistics,
// colour table, category names) the value goes there, so other programs read
// it too; everything else is a text item of the band in our own metadata
// domain (kDomain), numbers written with %.17g so that every double reads back
// to the same bits.  A stored item that does not parse is treated as absent,
// never as an error: files written by other programs may carry anything.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <cpl_string.h>

#include "gdal_util.hpp"
#include "raster_internal.hpp"
#include "sc_owners.hpp"
#include "ymsc.h"
#include "yrga.h"
#include "ytxt.hpp"

namespace {

std::string joinNumbers(const std::vector<double>& v) {
  std::string s;
  char buf[40];
  for (size_t i = 0; i < v.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%s%.17g", i ? "," : "", v[i]);
    s += buf;
  }
  return s;
}

// Numbers separated by commas (spaces allowed), read in the C locale, so a
// file written under a locale with decimal commas reads the same.  False at the
// first text that is not a number; `out` then holds what came before it.
bool splitNumbers(const char* text, std::vector<double>& out) {
  out.clear();
  if (!text) return false;
  const char* p = text;
  while (*p) {
    while (*p == ' ' || *p == ',') ++p;
    if (!*p) break;
    const char* end = p;
    const double v = CPLStrtod(p, const_cast<char**>(&end));
    if (end == p) return false;
    out.push_back(v);
    p = end;
  }
  return true;
}

// A table size stored as text: a whole number in [lo, kMaxTableEntries],
// else none.  The bound keeps a hostile file from making a reader allocate
// without limit by declaring a huge table.
std::optional<int32_t> storedCount(double v, int32_t lo) {
  if (!(v >= lo && v <= sc::rst::kMaxTableEntries) || v != std::floor(v)) return std::nullopt;
  return static_cast<int32_t>(v);
}
std::optional<int32_t> storedCount(const char* text, int32_t lo) {
  std::vector<double> v;
  if (!splitNumbers(text, v) || v.size() != 1) return std::nullopt;
  return storedCount(v[0], lo);
}

const char* item(Yimg_Layer* layer, const char* key) {
  if (!layer || !layer->priv->band) return nullptr;
  return GDALGetMetadataItem(layer->priv->band, key, sc::rst::kDomain);
}

bool setItem(Yimg_Layer* layer, const char* key, const char* value, const char16_t* origin,
             sc::yerr::Slot& e) {
  if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), false;
  if (!layer->priv->band)
    return e.fail(origin, __LINE__, nullptr, u"%s keeps no tables", layer->name), false;
  sc::gdalu::ErrorScope scope;
  if (GDALSetMetadataItem(layer->priv->band, key, value, sc::rst::kDomain) != CE_None)
    return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                  u"cannot write to %s", layer->name),
           false;
  return true;
}

Ygda_BaseData* valueTable(const std::vector<double>& v, const char16_t* origin, sc::yerr::Slot& e) {
  Yerr_ErrorReport* cause = nullptr;
  Ygda_BaseData* d = ygda_BaseDataCreate(static_cast<int32_t>(v.size()), 1, YGDA_F64,
                                         YGDA_OBJECT_TABLE, 0, &cause);
  if (!d) return e.fail(origin, __LINE__, cause, u"cannot make the list of values"), nullptr;
  for (size_t i = 0; i < v.size(); ++i)
    std::memcpy(static_cast<char*>(d->data) + i * static_cast<size_t>(d->rowStride), &v[i],
                sizeof(double));
  return d;
}

// The dataset of a file name (its layer or node part dropped): the one already
// open in this process when there is one, so metadata written here is seen by
// the layers open on the file and no second handle fights over the file's
// cache; else a new one, for update when asked and when the file allows it,
// else read-only.
std::shared_ptr<sc::rst::Dataset> datasetFor(const Ytxt_Text* fileName, bool update,
                                             const char16_t* origin, sc::yerr::Slot& e) {
  if (!fileName || !*fileName) return e.fail(origin, __LINE__, nullptr, u"no file name"), nullptr;
  std::u16string file, node;
  sc::yimg::splitLayerName(sc::ytxt::view(fileName), file, node);
  const std::string path = sc::rst::utf8(file);
  if (auto ds = sc::rst::findOpen(path)) return ds;
  std::string why;
  std::shared_ptr<sc::rst::Dataset> ds;
  if (update) ds = sc::rst::openDataset(path, true, why);
  if (!ds) ds = sc::rst::openDataset(path, false, why);
  if (!ds) {
    Yerr_ErrorReport* cause = yerr_CreateErrorReport(u"GDALOpen", __LINE__, YERR_CLASS_ERROR,
                                                     nullptr, u"%hs", why.c_str(), nullptr);
    return e.fail(origin, __LINE__, cause, u"Unable to open %s", file.c_str()), nullptr;
  }
  return ds;
}

}  // namespace

namespace sc::yimg {

bool readFileMetadataDomain(const Ytxt_Text* fileName, const char* domain, MetadataItems& items,
                            Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  items.clear();
  std::shared_ptr<sc::rst::Dataset> ds = datasetFor(fileName, false, u"yimg_FileMetadataRead", e);
  if (!ds) return false;
  // Items are "key=value"; an entry without '=' is not an item and is skipped.
  char** md = GDALGetMetadata(ds->handle, domain);
  for (char** p = md; p && *p; ++p) {
    const char* eq = std::strchr(*p, '=');
    if (!eq) continue;
    items.emplace_back(std::string(*p, static_cast<size_t>(eq - *p)), std::string(eq + 1));
  }
  return true;
}

bool writeFileMetadataDomain(const Ytxt_Text* fileName, const char* domain,
                             const MetadataItems& items, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_FileMetadataWrite";
  std::shared_ptr<sc::rst::Dataset> ds = datasetFor(fileName, true, origin, e);
  if (!ds) return false;
  CPLStringList list;
  for (const auto& [k, v] : items) list.SetNameValue(k.c_str(), v.c_str());
  sc::gdalu::ErrorScope scope;
  if (GDALSetMetadata(ds->handle, items.empty() ? nullptr : list.List(), domain) != CE_None)
    return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                  u"cannot write to %s", fileName),
           false;
  // Flushed at once so that the file holds the items when the call returns,
  // also while other layers keep the dataset open.
  if (ds->update) {
    sc::gdalu::SingleThreaded oneThread;
    GDALFlushCache(ds->handle);
  }
  return true;
}

}  // namespace sc::yimg

namespace sc::rst {

bool storeStatistics(Yimg_Layer* layer, const Ysta_Statistics& s, const char16_t* origin,
                     sc::yerr::Slot& e) {
  if (!layer->priv->band)
    return e.fail(origin, __LINE__, nullptr, u"%s keeps no statistics", layer->name), false;
  sc::gdalu::ErrorScope scope;
  if (GDALSetRasterStatistics(layer->priv->band, s.minimum, s.maximum, s.mean, s.stddev) != CE_None)
    return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                  u"cannot store the statistics of %s", layer->name),
           false;
  // The statistics are stored with the values they left out, so a reader can
  // tell whether they still hold under its own exclusions; an empty list
  // removes the item instead of storing an empty text.
  const Yimg_LayerPrivate* p = layer->priv;
  const std::string st = p->statsExcludedSet ? joinNumbers(p->statsExcluded) : std::string();
  const std::string hi = joinNumbers(p->nullRecord);
  return setItem(layer, "STATISTICS_EXCLUDED_VALUES", st.empty() ? nullptr : st.c_str(), origin,
                 e) &&
         setItem(layer, "HISTOGRAM_EXCLUDED_VALUES", hi.empty() ? nullptr : hi.c_str(), origin, e);
}

}  // namespace sc::rst

extern "C" {

// ---- Null values ----

double* yimg_LayerRasterNullValueGet(Yimg_Layer* layer, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!layer)
    return e.fail(u"yimg_LayerRasterNullValueGet", __LINE__, nullptr, u"no layer"), nullptr;
  // No null value is no error: null without a report.
  if (!layer->priv->rasterNull) return nullptr;
  auto* v = static_cast<double*>(ymsc_HeapCalloc(1, sizeof(double)));
  if (!v)
    return e.fail(u"yimg_LayerRasterNullValueGet", __LINE__, nullptr, sc::yerr::kOutOfMemory),
           nullptr;
  *v = *layer->priv->rasterNull;
  return v;
}

int32_t yimg_LayerRasterNullValueSet(Yimg_Layer* layer, const double* value,
                                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerRasterNullValueSet";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), -1;
    // Written to the file only when it is open for update; the layer's own
    // value changes in any case, since reads of this layer honour it.  The
    // record and the cache of the block hook are refreshed because both hold
    // the old value.
    Yimg_LayerPrivate* p = layer->priv;
    if (p->band && p->ds && p->ds->update) {
      sc::gdalu::ErrorScope scope;
      const CPLErr r =
          value ? GDALSetRasterNoDataValue(p->band, *value) : GDALDeleteRasterNoDataValue(p->band);
      if (r != CE_None)
        return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                      u"cannot write the null value of %s", layer->name),
               -1;
    }
    if (value)
      p->rasterNull = *value;
    else
      p->rasterNull.reset();
    sc::rst::refreshRecord(layer);
    sc::rst::dropHookCache(layer);
    return 0;
  });
}

// ---- Statistics and excluded values ----

Ysta_Statistics* yimg_StatisticsRead(Yimg_Layer* layer, Ysta_Statistics* destination,
                                     Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_StatisticsRead";
  if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), nullptr;
  if (!layer->priv->band)
    return e.fail(origin, __LINE__, nullptr, u"%s has no statistics", layer->name), nullptr;
  double mn = 0, mx = 0, mean = 0, sd = 0;
  sc::gdalu::ErrorScope scope;
  // Only statistics already stored (approximate and forced both off): reading
  // must never scan the layer; computing them is yimg_StatisticsCompute's work.
  if (GDALGetRasterStatistics(layer->priv->band, FALSE, FALSE, &mn, &mx, &mean, &sd) != CE_None)
    return e.fail(origin, __LINE__, nullptr, u"%s has no statistics", layer->name), nullptr;
  Ysta_Statistics* s = destination ? destination : ysta_StatisticsCreate();
  if (!s) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
  s->minimum = mn;
  s->maximum = mx;
  s->mean = mean;
  s->stddev = sd;
  s->count = 0;  // the file does not store the number of pixels counted
  return s;
}

Ygda_BaseData* yimg_HistogramAreValuesExcluded(Yimg_Layer* layer, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_HistogramAreValuesExcluded";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Ygda_BaseData* {
    if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), nullptr;
    // Without a stored list, the null value is what a histogram leaves out.
    std::vector<double> v;
    if (const char* s = item(layer, "HISTOGRAM_EXCLUDED_VALUES"))
      splitNumbers(s, v);
    else if (layer->priv->rasterNull)
      v.push_back(*layer->priv->rasterNull);
    if (v.empty()) return nullptr;
    return valueTable(v, origin, e);
  });
}

Ygda_BaseData* yimg_StatisticsAreValuesExcluded(Yimg_Layer* layer, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_StatisticsAreValuesExcluded";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Ygda_BaseData* {
    if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), nullptr;
    std::vector<double> v;
    if (const char* s = item(layer, "STATISTICS_EXCLUDED_VALUES")) splitNumbers(s, v);
    if (v.empty()) return nullptr;
    return valueTable(v, origin, e);
  });
}

// ---- Thematic metadata ----

int32_t yimg_TableCreate(Yimg_Layer* layer, const Ytxt_Text* tableName, int32_t rows,
                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_TableCreate";
  // Only the descriptor table exists, and only its size is kept: its columns
  // live in the colour table, class names and contrast table.
  if (!sc::ytxt::equalsIgnoreCase(sc::ytxt::view(tableName), u"Descriptor_Table"))
    return e.fail(origin, __LINE__, nullptr, u"unknown table \"%s\"", tableName), -1;
  if (rows < 0 || rows > sc::rst::kMaxTableEntries)
    return e.fail(origin, __LINE__, nullptr, u"a table of %d rows", rows), -1;
  return setItem(layer, "DESCRIPTOR_ROWS", std::to_string(rows).c_str(), origin, e) ? 0 : -1;
}

int32_t yimg_DescriptorEntryCount(Yimg_Layer* layer) {
  return sc::yerr::guardQuiet(u"yimg_DescriptorEntryCount", 0, [&]() -> int32_t {
    // The first source that says anything decides, in this order: the
    // declared size, then the columns that imply one.
    if (!layer || !layer->priv->band) return 0;
    if (auto n = storedCount(item(layer, "DESCRIPTOR_ROWS"), 0)) return *n;
    if (GDALColorTableH ct = GDALGetRasterColorTable(layer->priv->band))
      return GDALGetColorEntryCount(ct);
    if (char** names = GDALGetRasterCategoryNames(layer->priv->band)) return CSLCount(names);
    std::vector<double> v;
    if (splitNumbers(item(layer, "CONTRAST_TABLE"), v) && !v.empty())
      return static_cast<int32_t>(v.size());
    // A layer with statistics has the descriptor of its histogram: a class per
    // value up to the maximum for a thematic layer, the bins of its bin
    // function for any other.
    sc::yerr::Owned none;
    Ysta_Statistics st{};
    if (!yimg_StatisticsRead(layer, &st, &none)) return 0;
    if (layer->layerType == YIMG_LAYER_THEMATIC)
      return st.maximum >= 0 && st.maximum < 65536
                 ? static_cast<int32_t>(std::floor(st.maximum)) + 1
                 : 0;
    Ydsc_BinFunction* bf = yimg_LayerBinFunctionGet(layer, &none);
    const int32_t n = bf ? bf->numBins : 0;
    ydsc_BinFunctionFree(bf);
    return n;
  });
}

Ysta_ColorTable* yimg_ColorTableRead(Yimg_Layer* layer, int32_t n, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_ColorTableRead";
  if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), nullptr;
  GDALColorTableH ct = layer->priv->band ? GDALGetRasterColorTable(layer->priv->band) : nullptr;
  if (!ct)
    return e.fail(origin, __LINE__, nullptr, u"%s has no colour table", layer->name), nullptr;
  // Channels are stored as 0 .. 255 and read as fractions in [0, 1]; entries
  // asked for beyond the stored ones stay 0 (black).
  const int stored = GDALGetColorEntryCount(ct);
  const int count = n > 0 ? n : stored;
  Yerr_ErrorReport* cause = nullptr;
  Ysta_ColorTable* t = ysta_ColorTableCreate(count, &cause);
  if (!t) return e.fail(origin, __LINE__, cause, u"cannot make the colour table"), nullptr;
  for (int i = 0; i < count && i < stored; ++i) {
    const GDALColorEntry* c = GDALGetColorEntry(ct, i);
    t->channels[0][i] = c->c1 / 255.0;
    t->channels[1][i] = c->c2 / 255.0;
    t->channels[2][i] = c->c3 / 255.0;
  }
  return t;
}

int32_t yimg_ColorTableWrite(Yimg_Layer* layer, const Ysta_ColorTable* table,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_ColorTableWrite";
  if (!layer || !table) return e.fail(origin, __LINE__, nullptr, u"no layer or colour table"), -1;
  if (!layer->priv->band)
    return e.fail(origin, __LINE__, nullptr, u"%s keeps no colour table", layer->name), -1;
  GDALColorTableH ct = GDALCreateColorTable(GPI_RGB);
  // Fractions are clamped to [0, 1] and rounded to the nearest of 256 levels;
  // every entry is opaque.
  auto level = [](const double* ch, int i) {
    if (!ch) return static_cast<short>(0);
    const double v = std::fmin(1.0, std::fmax(0.0, ch[i]));
    return static_cast<short>(std::floor(v * 255.0 + 0.5));
  };
  for (int i = 0; i < table->count; ++i) {
    GDALColorEntry c{level(table->channels[0], i), level(table->channels[1], i),
                     level(table->channels[2], i), 255};
    GDALSetColorEntry(ct, i, &c);
  }
  sc::gdalu::ErrorScope scope;
  const CPLErr r = GDALSetRasterColorTable(layer->priv->band, ct);
  GDALDestroyColorTable(ct);
  if (r != CE_None)
    return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                  u"cannot write the colour table of %s", layer->name),
           -1;
  return 0;
}

Ystr_StringList* yimg_ClassNamesRead(Yimg_Layer* layer, int32_t n, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_ClassNamesRead";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Ystr_StringList* {
    if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), nullptr;
    char** names = layer->priv->band ? GDALGetRasterCategoryNames(layer->priv->band) : nullptr;
    const int stored = names ? CSLCount(names) : 0;
    if (stored == 0 && n < 1)
      return e.fail(origin, __LINE__, nullptr, u"%s has no class names", layer->name), nullptr;
    const int count = n > 0 ? n : stored;
    sc::own::Names list(ystr_StringListCreate(0));
    for (int i = 0; list && i < count; ++i) {
      const std::u16string s = i < stored ? sc::ytxt::fromUtf8(names[i]) : std::u16string();
      if (ystr_StringListAppend(list.get(), s.c_str()) != 0) list.reset();
    }
    if (!list) return e.fail(origin, __LINE__, nullptr, sc::yerr::kOutOfMemory), nullptr;
    return list.release();
  });
}

int32_t yimg_ClassNamesWrite(Yimg_Layer* layer, const Ystr_StringList* names,
                             Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_ClassNamesWrite";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!layer || !names) return e.fail(origin, __LINE__, nullptr, u"no layer or names"), -1;
    if (!layer->priv->band)
      return e.fail(origin, __LINE__, nullptr, u"%s keeps no class names", layer->name), -1;
    CPLStringList list;
    for (int32_t i = 0; i < names->count; ++i)
      list.AddString(names->strings[i] ? sc::ytxt::toUtf8(names->strings[i]).c_str() : "");
    sc::gdalu::ErrorScope scope;
    if (GDALSetRasterCategoryNames(layer->priv->band, list.List()) != CE_None)
      return e.fail(origin, __LINE__, sc::gdalu::causeReport(scope, origin, __LINE__),
                    u"cannot write the class names of %s", layer->name),
             -1;
    return 0;
  });
}

Ysta_ContrastTable* yimg_ContrastTableRead(Yimg_Layer* layer, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_ContrastTableRead";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Ysta_ContrastTable* {
    if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), nullptr;
    std::vector<double> v;
    const char* s = item(layer, "CONTRAST_TABLE");
    if (!s || !splitNumbers(s, v) || v.empty())
      return e.fail(origin, __LINE__, nullptr, u"%s has no contrast table", layer->name), nullptr;
    Yerr_ErrorReport* cause = nullptr;
    Ysta_ContrastTable* t = ysta_ContrastTableCreate(static_cast<int32_t>(v.size()), &cause);
    if (!t) return e.fail(origin, __LINE__, cause, u"cannot make the contrast table"), nullptr;
    std::memcpy(t->values, v.data(), v.size() * sizeof(double));
    return t;
  });
}

int32_t yimg_ContrastTableWrite(Yimg_Layer* layer, const Ysta_ContrastTable* table,
                                Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_ContrastTableWrite";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!table || table->count < 1 || !table->values)
      return e.fail(origin, __LINE__, nullptr, u"no contrast table"), -1;
    std::vector<double> v(table->values, table->values + table->count);
    for (double& x : v) x = std::fmin(1.0, std::fmax(0.0, x));
    return setItem(layer, "CONTRAST_TABLE", joinNumbers(v).c_str(), origin, e) ? 0 : -1;
  });
}

Ydsc_BinFunction* yimg_LayerBinFunctionGet(Yimg_Layer* layer, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerBinFunctionGet";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Ydsc_BinFunction* {
    if (!layer) return e.fail(origin, __LINE__, nullptr, u"no layer"), nullptr;
    // Stored as "type,bins,min,max".  A stored function that does not parse
    // or is refused by its creator gives way to the layer's default one.
    std::vector<double> v;
    const char* s = item(layer, "BIN_FUNCTION");
    std::optional<int32_t> bins;
    if (s && splitNumbers(s, v) && v.size() == 4 && (bins = storedCount(v[1], 1))) {
      Ydsc_BinFunction* bf = v[0] == double{YDSC_DIRECT}
                                 ? ydsc_BinFunctionCreateDirect(v[2], *bins)
                                 : ydsc_BinFunctionCreateLinear(v[2], v[3], *bins);
      if (bf) return bf;
    }
    Yerr_ErrorReport* cause = nullptr;
    Ydsc_BinFunction* bf = yrga_CreateDefaultBinfunction(layer, nullptr, nullptr, &cause);
    if (!bf) e.fail(origin, __LINE__, cause, u"%s has no bin function", layer->name);
    return bf;
  });
}

int32_t yimg_LayerBinFunctionWrite(Yimg_Layer* layer, const Ydsc_BinFunction* bf,
                                   Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  const char16_t* origin = u"yimg_LayerBinFunctionWrite";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!bf) return e.fail(origin, __LINE__, nullptr, u"no bin function"), -1;
    if (bf->numBins < 1 || bf->numBins > sc::rst::kMaxTableEntries)
      return e.fail(origin, __LINE__, nullptr, u"a bin function of %d bins", bf->numBins), -1;
    const std::string s =
        joinNumbers({static_cast<double>(bf->type), static_cast<double>(bf->numBins), bf->minLimit,
                     bf->maxLimit});
    return setItem(layer, "BIN_FUNCTION", s.c_str(), origin, e) ? 0 : -1;
  });
}

}  // extern "C"
