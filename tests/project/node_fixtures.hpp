// A project file for the node tests: created, closed and reopened, with the
// reports of the calls kept for the checks.
#ifndef TESTS_PROJECT_NODE_FIXTURES_HPP
#define TESTS_PROJECT_NODE_FIXTURES_HPP

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node_records.hpp"
#include "node_table.hpp"
#include "project_fixtures.hpp"

namespace sctest::prj {

class NodeFile : public ::testing::Test {
 public:
  ~NodeFile() override { yhfs_FileClose(f, nullptr); }
  // A new empty file.
  void create() {
    yhfs_FileClose(f, nullptr);
    Yerr_ErrorReport* e = nullptr;
    f = yhfs_FileCreate(path.c_str(), yint_GetInit(), &e, 0);
    ASSERT_NE(f, nullptr) << sctest::chain(e);
  }
  // Closes the file (writing it) and opens it again.
  void reopen(const char16_t* mode = u"rb") {
    Yerr_ErrorReport* e = nullptr;
    ASSERT_EQ(yhfs_FileClose(f, &e), 0) << sctest::chain(e);
    f = yhfs_FileOpen(path.c_str(), mode, yint_GetInit(), &e);
    ASSERT_NE(f, nullptr) << sctest::chain(e);
  }
  // Writes a node record made by hand (a hostile or an older node).
  int32_t writeRaw(sc::mso::Design d, const char16_t* parent, const char16_t* name,
                   const void* record) {
    sc::yerr::Slot e(&err);
    return sc::mso::writeRecord(f, d, parent, name, record, u"test", e);
  }
  // Takes the report of the last call (null when there was none).
  sc::own::Report report() {
    sc::own::Report r(err);
    err = nullptr;
    return r;
  }
  std::string chain() {
    std::string s = sctest::chain(err);
    yerr_DeleteErrorReport(err);
    err = nullptr;
    return s;
  }
  int32_t children(const char16_t* node) {
    sc::yerr::Owned dropped;
    return yhfs_EntryChildCount(yhfs_EntrySeek(f, YHFS_SEEK_PATH, node, &dropped));
  }
  bool exists(const char16_t* node) {
    sc::yerr::Owned dropped;
    return yhfs_EntrySeek(f, YHFS_SEEK_PATH, node, &dropped) != nullptr;
  }
  std::string typeOf(const char16_t* node) {
    sc::yerr::Owned dropped;
    return sctest::utf8(yhfs_EntryTypeName(yhfs_EntrySeek(f, YHFS_SEEK_PATH, node, &dropped)));
  }

  sctest::TempDir dir;
  std::u16string path = sctest::wide(dir.file("project.mos"));
  Yhfs_File* f = nullptr;
  Yerr_ErrorReport* err = nullptr;
};

// An owner of a node record read by the table's design d.
template <typename R, sc::mso::Design D>
using Node = sc::mso::RecordOwner<R, D>;

inline std::vector<double> values(const Ymif_DoubleArray& a) {
  return std::vector<double>(a.values, a.values + (a.values ? a.count : 0));
}

}  // namespace sctest::prj

#endif
