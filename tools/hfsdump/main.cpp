// seamcraft_hfsdump: prints what hierarchical files (project files, AOI
// files, ...) hold: the tree of nodes, each node's object with its type name,
// its size and its field values, its attached objects (map information,
// projection parameters, transform), and for an AOI what it covers.
//
// It uses only the library's C interface: an object is read through a design
// made from the layout it was stored with, so that any object prints, also
// one written by a program the inspector does not know.  A file that cannot
// be opened (missing, not a hierarchical file, damaged) or an object that
// cannot be read is reported on standard error, and the exit status is then 1.
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "yaoi.h"
#include "yerr.h"
#include "yhfs.h"
#include "ymif.h"
#include "ymsc.h"
#include "ytxt.h"

namespace {

constexpr char kUsage[] =
    "usage: seamcraft_hfsdump [--brief | --full] FILE...\n"
    "Prints the node tree of hierarchical files (.mos project files, .aoi files):\n"
    "node names, object types and sizes, field values, attached map information,\n"
    "projection parameters and transforms, and what each AOI covers.\n"
    "  -b, --brief  names, types and sizes only\n"
    "  -f, --full   long texts and arrays in full (they are cut otherwise)\n"
    "  -h, --help   this text\n"
    "Exit status: 0 when every file was read, 1 when one could not be, 2 on a usage error.\n";

struct Options {
  bool brief = false;
  bool full = false;
};

// Values longer than this many characters or elements are cut unless --full.
constexpr size_t kTextCut = 72;
constexpr int32_t kElementCut = 8;

// UTF-8 of a library text, with control characters escaped so that a hostile
// file cannot drive the terminal.
std::string show(const Ytxt_Text* s) {
  if (!s) return "";
  char* narrow = ytxt_Text_DTextToUtf8(s);
  std::string out;
  for (const char* p = narrow; p && *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", c);
      out += esc;
    } else {
      out += *p;
    }
  }
  ymsc_HeapFree(narrow);
  return out;
}

// A report chain on one line, outermost first; frees it.
std::string why(Yerr_ErrorReport* err) {
  std::string s;
  for (const Yerr_ErrorReport* r = err; r; r = r->cause) {
    if (!s.empty()) s += ": ";
    s += show(r->message);
  }
  yerr_DeleteErrorReport(err);
  return s.empty() ? "unknown error" : s;
}

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The first characters of a text (in code points), or all with --full.
std::string cut(const std::string& s, const Options& o) {
  if (o.full) return s;
  size_t chars = 0, i = 0;
  for (; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && ++chars > kTextCut) break;
  if (i == s.size()) return s;
  size_t total = chars - 1;
  for (size_t k = i; k < s.size(); ++k) total += (static_cast<unsigned char>(s[k]) & 0xC0) != 0x80;
  return s.substr(0, i) + "... (" + std::to_string(total) + " characters)";
}

// "[a, b, c]" of n values, cut after a few unless --full.
template <typename Get>
std::string list(int32_t n, Get get, const Options& o) {
  std::string s = "[";
  const int32_t shown = o.full ? n : std::min(n, kElementCut);
  for (int32_t i = 0; i < shown; ++i) s += std::string(i ? ", " : "") + get(i);
  if (shown < n) s += std::string(", ... ") + std::to_string(n - shown) + " more";
  return s + "]";
}

const char* pixelTypeName(int32_t t) {
  static const char* const kNames[] = {"u1",  "u2",  "u4",  "u8",  "s8",  "u16", "s16",
                                       "u32", "s32", "f32", "f64", "c64", "c128"};
  return t >= 0 && t < 13 ? kNames[t] : "unknown";
}

std::string tableText(const Ygda_BaseData* t, const Options& o) {
  std::string s = std::string("table ") + std::to_string(t->rows) + " x " +
                  std::to_string(t->columns) + " " + pixelTypeName(t->pixelType);
  if (o.brief || t->rows <= 0 || t->columns <= 0 || t->pixelType >= 11) return s;
  // A coordinate table (2 x n) shows its points, any other its first row.
  if (t->rows == 2)
    return s + ": " +
           list(
               t->columns,
               [&](int32_t i) {
                 return std::string("(") + number(ygda_BaseDataGetElement(t, 0, i)) + ", " +
                        number(ygda_BaseDataGetElement(t, 1, i)) + ")";
               },
               o);
  return s + ", row 0: " +
         list(
             t->columns, [&](int32_t i) { return number(ygda_BaseDataGetElement(t, 0, i)); }, o);
}

// The value of one field of a record read with its stored design; further
// lines (the parts of a coordinate block) start with sub.
std::string fieldText(const Ymif_Field& f, const char* record, const std::string& sub,
                      const Options& o) {
  const char* m = record + f.offset;
  switch (f.code) {
    case YMIF_ENUM: {
      int32_t v;
      std::memcpy(&v, m, sizeof v);
      std::string s = std::to_string(v);
      if (v >= 0 && v < f.wordCount) s += " (" + show(f.words[v]) + ")";
      return s;
    }
    case YMIF_LONG: {
      int32_t v;
      std::memcpy(&v, m, sizeof v);
      return std::to_string(v);
    }
    case YMIF_DOUBLE: {
      double v;
      std::memcpy(&v, m, sizeof v);
      return number(v);
    }
    case YMIF_DOUBLE_FIXED: {
      const double* v = reinterpret_cast<const double*>(m);
      return list(
          f.count, [&](int32_t i) { return number(v[i]); }, o);
    }
    case YMIF_STRING: {
      const auto* s = reinterpret_cast<const Ymif_String*>(m);
      return s->count == 0 ? "(missing)" : std::string("\"") + cut(show(s->text), o) + "\"";
    }
    case YMIF_DOUBLE_ARRAY: {
      const auto* a = reinterpret_cast<const Ymif_DoubleArray*>(m);
      return std::to_string(a->count) + " values " +
             list(
                 a->count, [&](int32_t i) { return number(a->values[i]); }, o);
    }
    case YMIF_ENUM_ARRAY: {
      const auto* a = reinterpret_cast<const Ymif_EnumArray*>(m);
      return std::to_string(a->count) + " values " +
             list(
                 a->count, [&](int32_t i) { return std::to_string(a->values[i]); }, o);
    }
    case YMIF_BLOCK_PARTS: {
      const auto* a = reinterpret_cast<const Ymif_BlockParts*>(m);
      std::string s = std::to_string(a->count) + (a->count == 1 ? " part" : " parts");
      for (int32_t i = 0; i < a->count; ++i)
        s += "\n" + sub + "part " + std::to_string(i) + ": " + tableText(a->parts[i], o);
      return s;
    }
    case YMIF_TABLE: {
      const auto* t = *reinterpret_cast<Ygda_BaseData* const*>(m);
      return t ? tableText(t, o) : "(absent)";
    }
    default:
      return std::string("(code ") + std::to_string(f.code) + ")";
  }
}

const char* kindName(int32_t kind) {
  switch (kind) {
    case 0:
      return "object";
    case 1:
      return "map information";
    case 2:
      return "projection parameters";
    case 3:
      return "transform";
    default:
      return "attachment";
  }
}

class Dumper {
 public:
  Dumper(Yhfs_File* file, const char* fileName, const Options& o)
      : file_(file), fileName_(fileName), o_(o) {}

  // Prints the node at path and its subtree; false when something in it
  // could not be read.
  bool node(const std::u16string& path, const std::string& label, int depth) {
    Yerr_ErrorReport* err = nullptr;
    const Yhfs_Entry* e = yhfs_EntrySeek(file_, YHFS_SEEK_PATH, path.c_str(), &err);
    if (!e) return fail(path, why(err));
    const std::string indent(static_cast<size_t>(2 * depth), ' ');
    const int32_t children = yhfs_EntryChildCount(e);
    std::printf("%s%s", indent.c_str(), label.c_str());
    if (children) std::printf("  (%d %s)", children, children == 1 ? "child" : "children");
    std::printf("\n");
    bool ok = true;
    for (int32_t i = 0; i < yhfs_EntryObjectCount(e); ++i) ok = object(e, i, indent + "  ") && ok;
    const Ytxt_Text* type = yhfs_EntryTypeName(e);
    if (type && std::u16string_view(type) == u"Yaoi_AreaOfInterest") ok = aoi(path, indent) && ok;
    for (int32_t i = 0; i < children; ++i) {
      const Ytxt_Text* name = yhfs_EntryChildName(e, i);
      const std::u16string child = (path == u":" ? path : path + u":") + name;
      ok = node(child, show(name), depth + 1) && ok;
    }
    return ok;
  }

 private:
  bool object(const Yhfs_Entry* e, int32_t index, const std::string& indent) {
    const int32_t kind = yhfs_EntryObjectKind(e, index);
    const int64_t size = yhfs_EntryObjectSize(e, index);
    const std::string type = show(yhfs_EntryObjectTypeName(e, index));
    std::printf("%s%s %s, %" PRId64 " bytes", indent.c_str(), kindName(kind), type.c_str(), size);
    if (kind > 3) std::printf(" (kind %d, not known to this version)", kind);
    Yerr_ErrorReport* err = nullptr;
    const Ymif_Design* d = yhfs_EntryObjectDesign(e, index, &err);
    if (!d) {
      std::printf("\n");
      return fail(u"", type + ": " + why(err));
    }
    std::printf(", %d %s\n", d->fieldCount, d->fieldCount == 1 ? "field" : "fields");
    bool ok = true;
    if (!o_.brief) {
      std::vector<uint64_t> record((static_cast<size_t>(d->recordSize) + 7) / 8 + 1, 0);
      if (yhfs_EntryObjectRead(e, index, record.data(), d, &err) != 0) {
        ok = fail(u"", type + ": " + why(err));
      } else {
        const char* base = reinterpret_cast<const char*>(record.data());
        for (int32_t i = 0; i < d->fieldCount; ++i)
          std::printf("%s  %s = %s\n", indent.c_str(), show(d->fields[i].name).c_str(),
                      fieldText(d->fields[i], base, indent + "    ", o_).c_str());
        ymif_RecordClear(d, record.data());
      }
    }
    ymif_DesignDestroy(d);
    return ok;
  }

  // What an AOI covers, read as the library reads it.
  bool aoi(const std::u16string& path, const std::string& indent) {
    Yerr_ErrorReport* err = nullptr;
    Yaoi_AreaOfInterest* a = yaoi_ReadAoiFromHfsFile(file_, path.c_str(), nullptr, &err);
    if (!a) return fail(path, std::string("cannot be read as an AOI: ") + why(err));
    std::printf("%s  AOI: %d %s, %s", indent.c_str(), a->count,
                a->count == 1 ? "object" : "objects",
                a->mode == YAOI_MODE_INTERSECTION ? "their intersection" : "their union");
    if (Ygda_BaseData* box = yaoi_AreaOfInterestMapBBoxCompute(a)) {
      std::printf(", map box (%s, %s) - (%s, %s)",
                  number(ygda_BaseDataGetElement(box, 0, 0)).c_str(),
                  number(ygda_BaseDataGetElement(box, 1, 0)).c_str(),
                  number(ygda_BaseDataGetElement(box, 0, 1)).c_str(),
                  number(ygda_BaseDataGetElement(box, 1, 1)).c_str());
      ygda_BaseDataDelete(box);
    }
    std::printf("\n");
    yaoi_AreaOfInterestDelete(a);
    return true;
  }

  bool fail(const std::u16string& path, const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "seamcraft_hfsdump: %s%s%s: %s\n", fileName_, path.empty() ? "" : " node ",
                 show(path.c_str()).c_str(), message.c_str());
    return false;
  }

  Yhfs_File* file_;
  const char* fileName_;
  const Options& o_;
};

bool dump(const char* name, const Options& o) {
  Ytxt_Text* wide = ytxt_Text_Utf8ToDText(name);
  Yerr_ErrorReport* err = nullptr;
  Yhfs_File* f = wide ? yhfs_FileOpen(wide, u"rb", yint_GetInit(), &err) : nullptr;
  ymsc_HeapFree(wide);
  if (!f) {
    // The report names the file, unless the name could not be converted.
    const std::string reason = why(err);
    std::fflush(stdout);
    if (reason.find(name) != std::string::npos)
      std::fprintf(stderr, "seamcraft_hfsdump: %s\n", reason.c_str());
    else
      std::fprintf(stderr, "seamcraft_hfsdump: %s: %s\n", name, reason.c_str());
    return false;
  }
  struct stat st {};
  if (stat(name, &st) == 0)
    std::printf("%s: hierarchical file of %lld bytes\n", name, static_cast<long long>(st.st_size));
  else
    std::printf("%s: hierarchical file\n", name);
  const bool ok = Dumper(f, name, o).node(u":", ": (root)", 0);
  yhfs_FileClose(f, nullptr);  // opened for reading: never written
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<const char*> files;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "-h" || a == "--help")) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (options && (a == "-b" || a == "--brief")) {
      o.brief = true;
    } else if (options && (a == "-f" || a == "--full")) {
      o.full = true;
    } else if (options && a.size() > 1 && a[0] == '-') {
      std::fprintf(stderr, "seamcraft_hfsdump: unknown option %s\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  bool ok = true;
  for (size_t i = 0; i < files.size(); ++i) {
    if (i) std::printf("\n");
    ok = dump(files[i], o) && ok;
  }
  return ok ? 0 : 1;
}
