// The node-tree dump: a depth-first walk over the entries of the file, each
// object read with the layout it was stored with.
#include "treedump.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ymif.h"
#include "ymsc.h"
#include "ytxt.h"

namespace sc::tools {
namespace {

// UTF-8 of a library text, control characters escaped.
std::string utf8(const Ytxt_Text* s) {
  // A null text becomes an empty string, so callers can pass names, enum words and messages
  // without testing them first.
  if (!s) return "";
  char* narrow = ytxt_Text_DTextToUtf8(s);
  std::string out;
  for (const char* p = narrow; p && *p; ++p) {
    // The cast matters where plain char is signed: bytes of multi-byte UTF-8 characters would be
    // negative there, pass the test below 0x20 and be escaped.
    const auto c = static_cast<unsigned char>(*p);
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

// Joins the messages along the cause chain, outermost first, as "a: b: c". The report is deleted
// here, so the caller must not use err afterwards.
std::string reason(Yerr_ErrorReport* err) {
  std::string s;
  for (const Yerr_ErrorReport* r = err; r; r = r->cause) {
    if (!s.empty()) s += ": ";
    s += utf8(r->message);
  }
  yerr_DeleteErrorReport(err);
  return s.empty() ? "unknown error" : s;
}

std::string number(double v) {
  char buf[32];
  // Ten significant digits keep 0.1 as "0.1"; the text is for reading and does not restore every
  // double exactly.
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// One walk over one file. The options are held by reference and must outlive the walker; the
// recursive calls share out_ and ok_, and ok_ never returns to true after a failure.
class Walker {
 public:
  Walker(Yhfs_File* file, const TreeDumpOptions& o) : file_(file), o_(o) {}

  void node(const std::u16string& path, const std::string& label, int depth) {
    Yerr_ErrorReport* err = nullptr;
    const Yhfs_Entry* e = yhfs_EntrySeek(file_, YHFS_SEEK_PATH, path.c_str(), &err);
    std::string pad;
    for (int i = 0; i < depth; ++i) pad += o_.indent;
    // A failed node gets its one line and its children are not visited, but the caller's loop goes
    // on with the siblings.
    if (!e) {
      out_ += pad + label + "  (cannot be read: " + reason(err) + ")\n";
      ok_ = false;
      return;
    }
    out_ += pad + label;
    const int32_t count = yhfs_EntryObjectCount(e);
    std::string attached;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t kind = yhfs_EntryObjectKind(e, i);
      // Objects of kind 0 put their type on the node's own line; the other kinds are gathered and
      // printed after the field lines.
      if (kind == 0)
        out_ += "  [" + utf8(yhfs_EntryObjectTypeName(e, i)) + "]";
      else
        attached += std::string(attached.empty() ? "" : ", ") + kindName(kind);
    }
    out_ += "\n";
    if (o_.fields)
      for (int32_t i = 0; i < count; ++i)
        if (yhfs_EntryObjectKind(e, i) == 0) fields(e, i, pad + o_.indent);
    if (!attached.empty()) out_ += pad + o_.indent + "with " + attached + "\n";
    // e is used again after each recursive call has sought other entries, so it must stay valid
    // across those seeks.
    for (int32_t i = 0; i < yhfs_EntryChildCount(e); ++i) {
      const Ytxt_Text* name = yhfs_EntryChildName(e, i);
      std::u16string child = path;
      // The root path ":" already ends in the separator, giving ":A"; below it one is added,
      // giving ":A:B".
      if (child.empty() || child.back() != u':') child += u':';
      node(child + name, utf8(name), depth + 1);
    }
  }

  // Moves the text out, so call it once, after the walk.
  std::string text() { return std::move(out_); }
  bool ok() const { return ok_; }

 private:
  static const char* kindName(int32_t kind) {
    switch (kind) {
      case 1:
        return "map information";
      case 2:
        return "projection parameters";
      case 3:
        return "transform";
      default:
        return "another attachment";
    }
  }

  // Calls get for the shown elements only. With n = 6 and maxValues = 4 the result is "[a, b, c,
  // d, ... 6 in all]"; n = 0 gives "[]".
  template <typename Get>
  std::string list(int32_t n, Get get) const {
    std::string s = "[";
    const int32_t shown = n < o_.maxValues ? n : o_.maxValues;
    for (int32_t i = 0; i < shown; ++i) s += (i ? ", " : "") + get(i);
    if (shown < n) s += ", ... " + std::to_string(n) + " in all";
    return s + "]";
  }

  // m points at the field inside the record, and f.code alone decides how the bytes there are
  // read, so the two must come from the same design.
  std::string value(const Ymif_Field& f, const char* m) const {
    switch (f.code) {
      case YMIF_ENUM:
      case YMIF_LONG: {
        int32_t v;
        std::memcpy(&v, m, sizeof v);
        std::string s = std::to_string(v);
        // The word is added only when the value indexes the word list: with three words, 2 shows
        // its word and 3 shows the bare number.
        if (f.code == YMIF_ENUM && v >= 0 && v < f.wordCount) s += " \"" + utf8(f.words[v]) + "\"";
        return s;
      }
      case YMIF_DOUBLE: {
        double v;
        std::memcpy(&v, m, sizeof v);
        return number(v);
      }
      case YMIF_DOUBLE_FIXED: {
        const auto* v = reinterpret_cast<const double*>(m);
        // The count comes from the design here, while the array cases below take it from the
        // record itself.
        return list(f.count, [&](int32_t i) { return number(v[i]); });
      }
      case YMIF_STRING: {
        const auto* s = reinterpret_cast<const Ymif_String*>(m);
        // A missing text is shown without quotes, which keeps it distinct from a present but empty
        // one, shown as "".
        if (s->count == 0) return "(missing)";
        std::string t = utf8(s->text);
        if (t.size() > o_.maxText) t = t.substr(0, o_.maxText) + "...";
        return "\"" + t + "\"";
      }
      case YMIF_DOUBLE_ARRAY: {
        const auto* a = reinterpret_cast<const Ymif_DoubleArray*>(m);
        return list(a->count, [&](int32_t i) { return number(a->values[i]); });
      }
      case YMIF_ENUM_ARRAY: {
        const auto* a = reinterpret_cast<const Ymif_EnumArray*>(m);
        return list(a->count, [&](int32_t i) { return std::to_string(a->values[i]); });
      }
      case YMIF_BLOCK_PARTS: {
        const auto* a = reinterpret_cast<const Ymif_BlockParts*>(m);
        return list(a->count, [&](int32_t i) {
          const Ygda_BaseData* t = a->parts[i];
          return t ? std::to_string(t->rows) + " x " + std::to_string(t->columns) : "none";
        });
      }
      case YMIF_TABLE: {
        // The field holds a pointer to the table, hence the extra dereference; null means no
        // table.
        const auto* t = *reinterpret_cast<Ygda_BaseData* const*>(m);
        return t ? "table " + std::to_string(t->rows) + " x " + std::to_string(t->columns)
                 : "(none)";
      }
      default:
        return "(code " + std::to_string(f.code) + ")";
    }
  }

  void fields(const Yhfs_Entry* e, int32_t index, const std::string& pad) {
    Yerr_ErrorReport* err = nullptr;
    const Ymif_Design* d = yhfs_EntryObjectDesign(e, index, &err);
    if (!d) {
      out_ += pad + "(cannot be read: " + reason(err) + ")\n";
      ok_ = false;
      return;
    }
    // 64-bit words align the buffer for the doubles and pointers that value() reads in place. The
    // size is rounded up and one word added: a recordSize of 20 gives 3 + 1 words, 32 zeroed
    // bytes.
    std::vector<uint64_t> record((static_cast<size_t>(d->recordSize) + 7) / 8 + 1, 0);
    if (yhfs_EntryObjectRead(e, index, record.data(), d, &err) != 0) {
      out_ += pad + "(cannot be read: " + reason(err) + ")\n";
      ok_ = false;
    } else {
      // "name = value" of every field, as many to a line as fit.
      std::string line;
      const char* base = reinterpret_cast<const char*>(record.data());
      for (int32_t i = 0; i < d->fieldCount; ++i) {
        std::string one =
            utf8(d->fields[i].name) + " = " + value(d->fields[i], base + d->fields[i].offset);
        if (!line.empty() && pad.size() + line.size() + 2 + one.size() > o_.width) {
          out_ += pad + line + ",\n";
          line.clear();
        } else if (!line.empty()) {
          line += ", ";
        }
        line += one;
      }
      out_ += pad + line + "\n";
      // The values are already copied into out_ as text. Clearing needs the design, so this comes
      // before the design is destroyed.
      ymif_RecordClear(d, record.data());
    }
    ymif_DesignDestroy(d);
  }

  Yhfs_File* file_;
  const TreeDumpOptions& o_;
  std::string out_;
  bool ok_ = true;
};

}  // namespace

std::string treeDump(Yhfs_File* file, const Ytxt_Text* path, const TreeDumpOptions& options,
                     bool* ok) {
  Walker w(file, options);
  // A null or empty path means the whole file. The starting node is labelled with its full path,
  // the nodes below it with their names only.
  const std::u16string start = path && *path ? path : u":";
  w.node(start, start == u":" ? ":" : utf8(start.c_str()), 0);
  if (ok) *ok = w.ok();
  return w.text();
}

}  // namespace sc::tools
