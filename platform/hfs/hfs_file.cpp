// Hierarchical files (yhfs_): opening and loading the tree, saving it
// atomically at close, and the node operations.
//
// A file lives in memory as one tree of nodes (hfs_internal.hpp) from open
// to close:
//   1. open: the file is read whole and parsed into the tree
//      (hfs_format.cpp); nothing is read from disk again;
//   2. work: object reads decode a node's stored value with the caller's
//      design, writes encode a record into it (hfs_objects.cpp), and every
//      change marks the tree dirty;
//   3. close: a dirty tree of a writable file is serialised and saved
//      atomically (saveAtomically), so that a failed save leaves the file
//      on disk as it was.
// A path names a node by the names from the root joined with ':'; empty
// names are skipped, so "", ":" and "::" all name the root.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>

#include "hfs_internal.hpp"
#include "sc_owners.hpp"
#include "yerr.hpp"
#include "yfio.hpp"
#include "ytxt.hpp"

namespace sc::hfs {

// ---------------------------------------------------------------------------
// The tree

Node* Node::child(std::u16string_view childName) const {
  auto it = index_.find(std::u16string(childName));
  return it == index_.end() ? nullptr : it->second;
}

Node* Node::addChild(std::u16string childName) {
  removeChild(childName);
  auto n = std::make_unique<Node>();
  n->name = std::move(childName);
  n->parent = this;
  Node* raw = n.get();
  children.push_back(std::move(n));
  index_.emplace(raw->name, raw);
  return raw;
}

bool Node::removeChild(std::u16string_view childName) {
  auto it = index_.find(std::u16string(childName));
  if (it == index_.end()) return false;
  Node* victim = it->second;
  index_.erase(it);
  for (auto c = children.begin(); c != children.end(); ++c)
    if (c->get() == victim) {
      children.erase(c);
      break;
    }
  return true;
}

int Node::depth() const {
  int d = 0;
  for (const Node* p = parent; p; p = p->parent) ++d;
  return d;
}

const Object* Node::attachment(uint8_t kind) const {
  for (const auto& [k, o] : attachments)
    if (k == kind) return &o;
  return nullptr;
}

void Node::setAttachment(uint8_t kind, Object o) {
  for (auto& [k, old] : attachments)
    if (k == kind) {
      old = std::move(o);
      return;
    }
  auto at = attachments.begin();
  while (at != attachments.end() && at->first < kind) ++at;
  attachments.emplace(at, kind, std::move(o));
}

bool Node::clearAttachment(uint8_t kind) {
  for (auto it = attachments.begin(); it != attachments.end(); ++it)
    if (it->first == kind) {
      attachments.erase(it);
      return true;
    }
  return false;
}

bool validName(std::u16string_view name) {
  return !name.empty() && name.find(u':') == std::u16string_view::npos;
}

namespace {

// The names of a path; empty components are skipped.
std::vector<std::u16string_view> components(const Ytxt_Text* path) {
  std::vector<std::u16string_view> out;
  std::u16string_view p = sc::ytxt::view(path);
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(u':', start);
    if (end == std::u16string_view::npos) end = p.size();
    if (end > start) out.push_back(p.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace

Node* resolve(Yhfs_File* file, const Ytxt_Text* path) {
  Node* n = file->tree.root.get();
  for (std::u16string_view c : components(path)) {
    n = n->child(c);
    if (!n) return nullptr;
  }
  return n;
}

Node* resolve(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name) {
  Node* p = resolve(file, parent);
  if (!p || !name) return p;
  return p->child(sc::ytxt::view(name));
}

std::u16string showPath(const Ytxt_Text* parent, const Ytxt_Text* name) {
  std::u16string s;
  for (std::u16string_view c : components(parent)) {
    s.push_back(u':');
    s.append(c);
  }
  if (name && *name) {
    s.push_back(u':');
    s.append(name);
  }
  if (s.empty()) s.push_back(u':');
  return s;
}

namespace {
// Changes left before the one the test hook refuses (0: none is refused).
std::atomic<int32_t> g_failChange{0};
}  // namespace

bool injectedFailure() {
  int32_t left = g_failChange.load();
  while (left > 0 && !g_failChange.compare_exchange_weak(left, left - 1)) {
  }
  return left == 1;
}

bool checkWritable(Yhfs_File* file) { return file->writable && !injectedFailure(); }

Node* requireNode(Yhfs_File* file, const Ytxt_Text* path, const char16_t* origin,
                  sc::yerr::Slot& e) {
  Node* n = resolve(file, path);
  if (!n) e.fail(origin, __LINE__, nullptr, u"No node %s", showPath(path).c_str());
  return n;
}

bool requireWritable(Yhfs_File* file, const char16_t* origin, sc::yerr::Slot& e) {
  if (!file->writable) {
    e.fail(origin, __LINE__, nullptr, u"The file is open for reading only");
    return false;
  }
  if (injectedFailure()) {
    e.fail(origin, __LINE__, nullptr, u"Change refused by the test hook");
    return false;
  }
  return true;
}

}  // namespace sc::hfs

namespace {

using sc::hfs::Node;

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::u16string errnoText(int e) { return sc::ytxt::fromUtf8(std::strerror(e)); }

// The real file behind a name (symbolic links resolved), or the name itself
// when it does not exist yet: a save renames its new file over this one, so
// a link to the file stays a link and the file it names is replaced.
std::string realTarget(const std::string& name) {
  char buf[PATH_MAX];
  if (realpath(name.c_str(), buf)) return buf;
  return name;
}

bool readWhole(int fd, std::vector<uint8_t>& out, int& error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = errno;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
    return false;
  }
  out.clear();
  out.reserve(static_cast<size_t>(st.st_size));
  uint8_t chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (n == 0) return true;
    out.insert(out.end(), chunk, chunk + n);
  }
}

bool writeAll(int fd, const uint8_t* p, size_t n, int& error) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Writes the bytes next to target and renames them over it: a new file of a
// random hidden name in the target's folder (the rename must not cross file
// systems; O_EXCL and O_NOFOLLOW keep it from taking over a name someone
// else made), written, synced, then renamed, and the folder synced so that
// the rename survives a crash.  On any failure the new file goes and the
// target is untouched.
bool saveAtomically(const Yhfs_File& f, const std::vector<uint8_t>& bytes, std::u16string& why) {
  std::string folder = folderOf(f.target);
  std::string base =
      f.target.substr(f.target.rfind('/') == std::string::npos ? 0 : f.target.rfind('/') + 1);
  // The new file takes the permissions of the file it replaces, as that file
  // is now (so a private file made over a 0600 placeholder stays private);
  // without one, 0666 less the umask.  It is created private and widened
  // only to that mode, so that no one opens it while it is more open than
  // the file it replaces.
  struct stat old;
  const bool replaces = stat(f.target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const bool keepMode = replaces || f.hasMode;
  const mode_t mode = static_cast<mode_t>((replaces ? old.st_mode : f.mode) & 07777);
  std::random_device rd;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(rd()));
    temp = folder + "/." + base + "." + suffix + ".tmp";
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
              keepMode ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = u"cannot create a file in the folder " + sc::ytxt::fromUtf8(folder) + u": " +
          errnoText(errno);
    return false;
  }
  int error = 0;
  bool ok = true;
  if (keepMode && fchmod(fd, mode) != 0) {
    ok = false;
    error = errno;
  }
  ok = ok && writeAll(fd, bytes.data(), bytes.size(), error);
  if (ok && fsync(fd) != 0) {
    ok = false;
    error = errno;
  }
  if (close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && rename(temp.c_str(), f.target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    why = u"cannot write " + sc::ytxt::fromUtf8(f.target) + u": " + errnoText(error);
    return false;
  }
  // Make the rename itself durable.
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return true;
}

Yhfs_File* newFile() {
  auto f = std::make_unique<Yhfs_File>();  // freed when the dictionary cannot be made
  f->dictionary = sc::hfs::dictionaryCreate();
  return f.release();
}

void freeFile(Yhfs_File* f) {
  if (!f) return;
  sc::hfs::dictionaryDestroy(f->dictionary);
  delete f;
}

}  // namespace

extern "C" {

Yhfs_File* yhfs_FileOpen(const Ytxt_Text* name, const Ytxt_Text* mode, const Yint_InitData*,
                         Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yhfs_FileOpen";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yhfs_File* {
    if (!name || !*name || !mode) {
      e.fail(origin, __LINE__, nullptr, u"No file name or mode");
      return nullptr;
    }
    std::u16string_view m(mode);
    bool update = m == u"r+b" || m == u"r+";
    if (!update && m != u"rb" && m != u"r") {
      e.fail(origin, __LINE__, nullptr, u"Unknown mode %s for %s", mode, name);
      return nullptr;
    }
    std::string path = sc::ytxt::toUtf8(name);
    struct stat st {};
    std::string refused;
    int fd = sc::yfio::openRegular(path, 0, st, refused);
    if (fd < 0) {
      e.fail(origin, __LINE__, nullptr, u"Cannot open %s: %hs", name, refused.c_str());
      return nullptr;
    }
    std::vector<uint8_t> bytes;
    int error = 0;
    bool read = readWhole(fd, bytes, error);
    close(fd);
    if (!read) {
      e.fail(origin, __LINE__, nullptr, u"Cannot read %s: %hs", name, std::strerror(error));
      return nullptr;
    }

    // Freed without saving until it is handed over (freeFile is this file's own release).
    sc::own::Owner<Yhfs_File, freeFile> f(newFile());
    if (update) {
      f->target = realTarget(path);
      // A file without any write permission stays read-only, also for a
      // privileged process: saving renames a new file over it.
      if (access(f->target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0) {
        e.fail(origin, __LINE__, nullptr, u"%s is read-only", name);
        return nullptr;
      }
      if (access(folderOf(f->target).c_str(), W_OK | X_OK) != 0) {
        e.fail(origin, __LINE__, nullptr, u"The folder of %s is not writable", name);
        return nullptr;
      }
      f->writable = true;
      f->hasMode = true;
      f->mode = st.st_mode;
    }
    std::u16string why;
    if (!sc::hfs::parseFile(bytes.data(), bytes.size(), f->tree, why)) {
      e.fail(origin, __LINE__, nullptr, u"%s: %s", name, why.c_str());
      return nullptr;
    }
    return f.release();
  });
}

Yhfs_File* yhfs_FileCreate(const Ytxt_Text* name, const Yint_InitData*, Yerr_ErrorReport** err,
                           int32_t) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yhfs_FileCreate";
  return sc::yerr::guard(origin, e, nullptr, [&]() -> Yhfs_File* {
    if (!name || !*name) {
      e.fail(origin, __LINE__, nullptr, u"No file name");
      return nullptr;
    }
    std::string path = realTarget(sc::ytxt::toUtf8(name));
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      e.fail(origin, __LINE__, nullptr, u"%s exists and is not a file", name);
      return nullptr;
    }
    std::string folder = folderOf(path);
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        access(folder.c_str(), W_OK | X_OK) != 0) {
      e.fail(origin, __LINE__, nullptr, u"Cannot create %s: its folder is missing or not writable",
             name);
      return nullptr;
    }
    Yhfs_File* f = newFile();
    f->target = std::move(path);
    f->writable = true;
    f->dirty = true;
    return f;
  });
}

int32_t yhfs_FileClose(Yhfs_File* file, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  if (!file) return 0;
  int32_t result = 0;
  // The file is released whether or not it could be saved.
  if (file->writable && file->dirty) {
    result = sc::yerr::guard(u"yhfs_FileClose", e, -1, [&] {
      std::u16string why;
      if (sc::hfs::injectedFailure()) {
        e.fail(u"yhfs_FileClose", __LINE__, nullptr, u"Save refused by the test hook");
        return -1;
      }
      if (!saveAtomically(*file, sc::hfs::serializeFile(file->tree), why)) {
        e.fail(u"yhfs_FileClose", __LINE__, nullptr, u"%s", why.c_str());
        return -1;
      }
      return 0;
    });
  }
  freeFile(file);
  return result;
}

void yhfs_TestFailChangeAfter(int32_t n) { sc::hfs::g_failChange.store(n > 0 ? n : 0); }

void yhfs_FileAbandon(Yhfs_File* file) {
  // Nothing reaches the disk before a committing close, so releasing the
  // file discards every change: an existing file keeps its bytes and a new
  // one is never made.
  if (file) freeFile(file);
}

Ymif_Dictionary* yhfs_FileDesignDictionary(Yhfs_File* file) {
  return file ? file->dictionary : nullptr;
}

Yhfs_Entry* yhfs_EntrySeek(Yhfs_File* file, int32_t mode, const Ytxt_Text* path,
                           Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yhfs_EntrySeek", e, nullptr, [&]() -> Yhfs_Entry* {
    if (!file || mode != YHFS_SEEK_PATH) {
      e.fail(u"yhfs_EntrySeek", __LINE__, nullptr, u"No file, or mode %d is not 8", mode);
      return nullptr;
    }
    Node* n = sc::hfs::requireNode(file, path, u"yhfs_EntrySeek", e);
    return n ? sc::hfs::toEntry(n) : nullptr;
  });
}

int32_t yhfs_ObjectRead(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                        int32_t mode, void* record, const Ymif_Design* design,
                        Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yhfs_ObjectRead";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!file || !record || !sc::hfs::layoutOf(design) || !name) {
      e.fail(origin, __LINE__, nullptr, u"No file, name, record or design");
      return -1;
    }
    Node* p = sc::hfs::requireNode(file, parent, origin, e);
    if (!p) return -1;
    Node* n = nullptr;
    if (mode == YHFS_BY_NAME) {
      n = p->child(sc::ytxt::view(name));
      if (!n) {
        e.fail(origin, __LINE__, nullptr, u"No node %s", sc::hfs::showPath(parent, name).c_str());
        return -1;
      }
    } else if (mode == YHFS_BY_TYPE) {
      for (const auto& c : p->children)
        if (c->object && c->object->typeName == sc::ytxt::view(name)) {
          n = c.get();
          break;
        }
      if (!n) {
        e.fail(origin, __LINE__, nullptr, u"No node of type %s under %s", name,
               sc::hfs::showPath(parent).c_str());
        return -1;
      }
    } else {
      e.fail(origin, __LINE__, nullptr, u"Unknown read mode %d", mode);
      return -1;
    }
    if (!n->object) {
      e.fail(origin, __LINE__, nullptr, u"The node %s holds no object",
             sc::hfs::showPath(parent, n->name.c_str()).c_str());
      return -1;
    }
    std::u16string why;
    if (!sc::hfs::decodeRecord(*n->object, design, record, why)) {
      e.fail(origin, __LINE__, nullptr, u"Cannot read %s: %s",
             sc::hfs::showPath(parent, n->name.c_str()).c_str(), why.c_str());
      return -1;
    }
    return 0;
  });
}

int32_t yhfs_ObjectWrite(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                         const Ytxt_Text* typeName, int32_t mode, const void* record,
                         const Ymif_Design* design, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yhfs_ObjectWrite";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!file || !record || !sc::hfs::layoutOf(design)) {
      e.fail(origin, __LINE__, nullptr, u"No file, record or design");
      return -1;
    }
    if (!sc::hfs::requireWritable(file, origin, e)) return -1;
    Node* p = sc::hfs::requireNode(file, parent, origin, e);
    if (!p) return -1;
    sc::hfs::Object o;
    std::u16string why;
    if (mode == YHFS_WRITE_OVERWRITE) {
      // A node without an object (the root of a new file) takes the design's
      // name as its type name.
      const Ytxt_Text* keep = p->object ? p->object->typeName.c_str() : nullptr;
      if (!sc::hfs::encodeRecord(design, record, keep, o, why)) {
        e.fail(origin, __LINE__, nullptr, u"Cannot write %s: %s", sc::hfs::showPath(parent).c_str(),
               why.c_str());
        return -1;
      }
      p->object = std::move(o);
    } else if (mode == YHFS_WRITE_CREATE) {
      if (!name || !sc::hfs::validName(sc::ytxt::view(name))) {
        e.fail(origin, __LINE__, nullptr, u"Bad node name %s under %s", name,
               sc::hfs::showPath(parent).c_str());
        return -1;
      }
      if (p->depth() + 1 > sc::hfs::kMaxDepth) {
        e.fail(origin, __LINE__, nullptr, u"The tree would be nested too deeply at %s",
               sc::hfs::showPath(parent, name).c_str());
        return -1;
      }
      if (!sc::hfs::encodeRecord(design, record, typeName, o, why)) {
        e.fail(origin, __LINE__, nullptr, u"Cannot write %s: %s",
               sc::hfs::showPath(parent, name).c_str(), why.c_str());
        return -1;
      }
      Node* n = p->addChild(std::u16string(name));
      n->object = std::move(o);
    } else {
      e.fail(origin, __LINE__, nullptr, u"Unknown write mode %d", mode);
      return -1;
    }
    sc::hfs::touch(file);
    return 0;
  });
}

int32_t yhfs_ObjectDelete(Yhfs_File* file, const Ytxt_Text* parent, const Ytxt_Text* name,
                          int32_t mode, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  constexpr const char16_t* origin = u"yhfs_ObjectDelete";
  return sc::yerr::guard(origin, e, -1, [&]() -> int32_t {
    if (!file || !name || mode != YHFS_BY_NAME) {
      e.fail(origin, __LINE__, nullptr, u"No file or name, or mode %d is not 12", mode);
      return -1;
    }
    if (!sc::hfs::requireWritable(file, origin, e)) return -1;
    Node* p = sc::hfs::resolve(file, parent);
    if (!p || !p->removeChild(sc::ytxt::view(name))) {
      e.fail(origin, __LINE__, nullptr, u"No node %s", sc::hfs::showPath(parent, name).c_str());
      return -1;
    }
    sc::hfs::touch(file);
    return 0;
  });
}

const Ytxt_Text* yhfs_EntryTypeName(const Yhfs_Entry* entry) {
  const Node* n = sc::hfs::fromEntry(entry);
  return (n && n->object) ? n->object->typeName.c_str() : nullptr;
}

int32_t yhfs_EntryChildCount(const Yhfs_Entry* entry) {
  const Node* n = sc::hfs::fromEntry(entry);
  return n ? static_cast<int32_t>(n->children.size()) : 0;
}

const Ytxt_Text* yhfs_EntryChildName(const Yhfs_Entry* entry, int32_t index) {
  const Node* n = sc::hfs::fromEntry(entry);
  if (!n || index < 0 || static_cast<size_t>(index) >= n->children.size()) return nullptr;
  return n->children[static_cast<size_t>(index)]->name.c_str();
}

}  // extern "C"
