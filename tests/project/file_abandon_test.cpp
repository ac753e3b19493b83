// Abandoning a hierarchical file: the changes are discarded, so that a
// project write that fails half-way leaves the previous file byte for byte
// and a new file never appears.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "project_fixtures.hpp"
#include "yhfs.h"
#include "yint.h"

namespace sctest::prj {
namespace {

std::string bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FileAbandon, DiscardsChangesOfOpenedAndCreatedFiles) {
  TempDir dir;
  const std::string path = dir.file("old.mos");
  sc::own::Aoi aoi(squareAoi(0, 0, 10));
  Yhfs_File* f = yhfs_FileCreate(wide(path).c_str(), yint_GetInit(), nullptr, 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(yaoi_WriteAoiToHfsFile(f, u":", u"first", aoi.get(), nullptr), 0);
  ASSERT_EQ(yhfs_FileClose(f, nullptr), 0);
  const std::string before = bytes(path);
  ASSERT_FALSE(before.empty());

  f = yhfs_FileOpen(wide(path).c_str(), u"r+b", yint_GetInit(), nullptr);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(yaoi_WriteAoiToHfsFile(f, u":", u"second", aoi.get(), nullptr), 0);
  yhfs_FileAbandon(f);
  EXPECT_EQ(bytes(path), before);

  const std::string fresh = dir.file("new.mos");
  f = yhfs_FileCreate(wide(fresh).c_str(), yint_GetInit(), nullptr, 0);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(yaoi_WriteAoiToHfsFile(f, u":", u"first", aoi.get(), nullptr), 0);
  yhfs_FileAbandon(f);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  yhfs_FileAbandon(nullptr);
}

}  // namespace
}  // namespace sctest::prj
