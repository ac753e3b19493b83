// File existence and removal, exclusively created temporary files, the
// default search folders and pattern searches.
//
// Names are UTF-16 in the interface and UTF-8 at the operating system.  The
// default search folders are one process-wide list under a mutex, since any
// thread may register a folder or look a file up; lookups work on a copy so
// that the lock is never held across file-system calls.
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "sc_owners.hpp"
#include "yerr.hpp"
#include "yfio.h"
#include "ymsc.h"
#include "ytxt.hpp"

namespace fs = std::filesystem;

namespace {

std::mutex g_defaultsMutex;
std::vector<std::string> g_defaultFolders;  // most recent last; searched newest first

// TMPDIR when set, else /tmp, without trailing slashes (so that joining with
// "/" never gives "//"; the root itself stays "/").
std::string tempFolder() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Random characters for temporary names, from the system's entropy source.
// 12 characters of 36 give about 62 bits, so a name is practically never taken
// already; when it is, the exclusive create below notices and tries again.
std::string randomPart(size_t n) {
  static std::mutex m;
  static std::random_device rd;
  static std::mt19937_64 gen(rd());
  static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::lock_guard<std::mutex> lock(m);
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
  std::string s;
  for (size_t i = 0; i < n; ++i) s += alphabet[pick(gen)];
  return s;
}

// Creates a new empty file of a random name in folder and returns its name.
// The file is created with O_EXCL | O_NOFOLLOW and mode 0600, so the name is
// ours alone: no other process can have made it first, a symbolic link planted
// under that name is refused rather than followed, and nobody else can read
// what is written to it later.  A prefix holding '/' would place the file
// outside the folder and is refused.  A name already taken is retried with a
// new random part, up to 100 times; any other failure (no such folder, no
// permission) ends at once, since retrying cannot help.
Ytxt_Text* makeTemp(const char16_t* origin, const std::string& folder, const Ytxt_Text* prefix,
                    Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  std::string pre = sc::ytxt::toUtf8(sc::ytxt::view(prefix));
  if (pre.find('/') != std::string::npos) {
    e.fail(origin, __LINE__, nullptr, u"Invalid temporary file prefix %s", prefix);
    return nullptr;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = folder + "/" + pre + randomPart(12);
    // The wide name is made before the file, so that nothing can throw
    // between creating the file and handing out its name.
    const std::u16string wide = sc::ytxt::fromUtf8(path);
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      Ytxt_Text* name = sc::ytxt::heapCopy(wide);
      if (!name) {
        // A file nobody knows the name of would stay behind forever.
        ::unlink(path.c_str());
        e.fail(origin, __LINE__, nullptr, u"Unable to allocate the file name");
      }
      return name;
    }
    if (errno != EEXIST) {
      Ytxt_Text* f = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(folder));
      e.fail(origin, __LINE__, nullptr, u"Unable to create a temporary file in %s: %hs", f,
             std::strerror(errno));
      ymsc_HeapFree(f);
      return nullptr;
    }
  }
  e.fail(origin, __LINE__, nullptr, u"Unable to find a free temporary file name");
  return nullptr;
}

}  // namespace

extern "C" {

int32_t yfio_FileExists(const Ytxt_Text* name) {
  return sc::yerr::guardQuiet(u"yfio_FileExists", 0, [&]() -> int32_t {
    if (!name || !*name) return 0;
    struct stat st;
    return ::stat(sc::ytxt::toUtf8(name).c_str(), &st) == 0 ? 1 : 0;
  });
}

int32_t yfio_FileUnlink(const Ytxt_Text* name, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yfio_FileUnlink", e, -1, [&]() -> int32_t {
    if (!name || !*name) {
      e.fail(u"yfio_FileUnlink", __LINE__, nullptr, u"No file name given");
      return -1;
    }
    if (::unlink(sc::ytxt::toUtf8(name).c_str()) != 0) {
      e.fail(u"yfio_FileUnlink", __LINE__, nullptr, u"Unable to remove %s: %hs", name,
             std::strerror(errno));
      return -1;
    }
    return 0;
  });
}

Ytxt_Text* yfio_TempFolder(void) {
  return sc::yerr::guardQuiet(u"yfio_TempFolder", nullptr,
                              [] { return sc::ytxt::heapCopy(sc::ytxt::fromUtf8(tempFolder())); });
}

Ytxt_Text* yfio_TempNameInTmpdir(const Ytxt_Text* prefix, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yfio_TempNameInTmpdir", e, nullptr, [&] {
    return makeTemp(u"yfio_TempNameInTmpdir", tempFolder(), prefix, e);
  });
}

Ytxt_Text* yfio_TempName(const Ytxt_Text* folder, const Ytxt_Text* prefix, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yfio_TempName", e, nullptr, [&] {
    std::string dir = (folder && *folder) ? sc::ytxt::toUtf8(folder) : tempFolder();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return makeTemp(u"yfio_TempName", dir, prefix, e);
  });
}

int32_t yfio_FileNameVerifyReadable(const Ytxt_Text* name) {
  return sc::yerr::guardQuiet(u"yfio_FileNameVerifyReadable", 0, [&]() -> int32_t {
    if (!name || !*name) return 0;
    std::string n = sc::ytxt::toUtf8(name);
    struct stat st;
    // A regular file only: a folder of that name exists but cannot be read as
    // a file.
    return ::stat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(n.c_str(), R_OK) == 0;
  });
}

void yfio_FileNameVerifyAddDefaultPath(const Ytxt_Text* folder) {
  sc::yerr::guardQuiet(u"yfio_FileNameVerifyAddDefaultPath", [&] {
    if (!folder || !*folder) return;
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    g_defaultFolders.push_back(sc::ytxt::toUtf8(folder));
  });
}

void yfio_FileNameVerifyRemoveDefaultPath(const Ytxt_Text* folder) {
  sc::yerr::guardQuiet(u"yfio_FileNameVerifyRemoveDefaultPath", [&] {
    if (!folder) return;
    std::string f = sc::ytxt::toUtf8(folder);
    std::lock_guard<std::mutex> lock(g_defaultsMutex);
    // Removes the most recent registration of that folder, so that nested
    // add/remove pairs of one folder undo each other.
    auto it = std::find(g_defaultFolders.rbegin(), g_defaultFolders.rend(), f);
    if (it != g_defaultFolders.rend()) g_defaultFolders.erase(std::next(it).base());
  });
}

Ytxt_Text* yfio_FileNameLocateDefault(const Ytxt_Text* name) {
  return sc::yerr::guardQuiet(u"yfio_FileNameLocateDefault", nullptr, [&]() -> Ytxt_Text* {
    if (!name || !*name) return nullptr;
    // Only the file name counts: the folder the caller gave is the one where
    // the file was not found.  The newest folder is searched first.
    std::string base = fs::path(sc::ytxt::toUtf8(name)).filename().string();
    if (base.empty()) return nullptr;
    std::vector<std::string> folders;
    {
      std::lock_guard<std::mutex> lock(g_defaultsMutex);
      folders = g_defaultFolders;
    }
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
      std::string candidate = (fs::path(*it) / base).string();
      Ytxt_Text* c = sc::ytxt::heapCopy(sc::ytxt::fromUtf8(candidate));
      if (c && yfio_FileNameVerifyReadable(c)) return c;
      ymsc_HeapFree(c);
    }
    return nullptr;
  });
}

int32_t yfio_FileNameCorrect(Ytxt_Text** name, Yfio_VerifyFunc verify, Yfio_LocateFunc locate,
                             int32_t, Yerr_ErrorReport** err) {
  sc::yerr::Slot e(err);
  return sc::yerr::guard(u"yfio_FileNameCorrect", e, -1, [&]() -> int32_t {
    if (!name || !*name) {
      e.fail(u"yfio_FileNameCorrect", __LINE__, nullptr, u"No file name given");
      return -1;
    }
    // The name stands when it verifies; else the located name replaces it,
    // checked by the same rule.  On failure *name is left as it was.
    Yfio_VerifyFunc v = verify ? verify : yfio_FileNameVerifyReadable;
    if (v(*name)) return 0;
    Ytxt_Text* found = locate ? locate(*name) : yfio_FileNameLocateDefault(*name);
    if (!found || !v(found)) {
      ymsc_HeapFree(found);
      e.fail(u"yfio_FileNameCorrect", __LINE__, nullptr, u"File %s not found", *name);
      return -1;
    }
    ymsc_HeapFree(*name);
    *name = found;
    return 0;
  });
}

Ystr_StringList* yfio_SearchListFromPath(const Ytxt_Text* pathList) {
  return sc::yerr::guardQuiet(u"yfio_SearchListFromPath", nullptr, [&]() -> Ystr_StringList* {
    sc::own::Names list(ystr_StringListCreate(0));
    if (!list || !pathList) return list.release();
    // Both ':' and ';' separate folders, so lists written for either
    // convention are read; empty parts ("a::b", a trailing ':') are skipped.
    std::u16string_view v(pathList);
    size_t start = 0;
    while (start <= v.size()) {
      size_t end = v.find_first_of(u":;", start);
      if (end == std::u16string_view::npos) end = v.size();
      std::u16string part(v.substr(start, end - start));
      if (!part.empty() && ystr_StringListAppend(list.get(), part.c_str()) != 0) return nullptr;
      start = end + 1;
    }
    return list.release();
  });
}

Ystr_StringList* yfio_SearchListGenerateAndIdentifyFiles(const Ystr_StringList* folders,
                                                         const Ytxt_Text* pattern) {
  return sc::yerr::guardQuiet(
      u"yfio_SearchListGenerateAndIdentifyFiles", nullptr, [&]() -> Ystr_StringList* {
        sc::own::Names owned(ystr_StringListCreate(0));
        Ystr_StringList* out = owned.get();
        if (!out || !folders || !pattern) return owned.release();
        std::string pat = sc::ytxt::toUtf8(pattern);
        for (int32_t i = 0; i < folders->count; ++i) {
          if (!folders->strings[i]) continue;
          std::error_code ec;
          fs::path dir(sc::ytxt::toUtf8(folders->strings[i]));
          std::vector<std::string> names;
          for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fec;
            if (!it->is_regular_file(fec)) continue;
            std::string fname = it->path().filename().string();
            if (::fnmatch(pat.c_str(), fname.c_str(), 0) == 0) names.push_back(it->path().string());
          }
          // Directory order is arbitrary; sorted names make the list (and so
          // the order in which images are taken) the same on every run.  A
          // folder that cannot be read contributes nothing.
          std::sort(names.begin(), names.end());
          for (const auto& n : names) {
            std::u16string w = sc::ytxt::fromUtf8(n);
            if (ystr_StringListAppend(out, w.c_str()) != 0) return nullptr;
          }
        }
        return owned.release();
      });
}

}  // extern "C"
