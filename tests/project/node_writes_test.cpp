// Writing nodes into files that already hold them: each node stays one node,
// overwritten in place with what hangs below it kept; the older external
// reference gives way to the newer layout; a writer without a source writes
// nothing; a file opened for reading refuses every write.
#include <gtest/gtest.h>

#include <functional>

#include "node_fixtures.hpp"

namespace {

using namespace sctest::prj;
using sctest::utf8;
namespace m = sc::mso;

using NodeWrites = NodeFile;

// The nodes of one project written the way a project file holds them.
void writeAll(Yhfs_File* f, const Ymso_MosaicInfo* p, Yerr_ErrorReport** err) {
  // Only the image at index 0 is written, so the project handed in must hold at least one. A node
  // goes in before the nodes whose path runs through it. A failing ASSERT here returns from this
  // helper alone, not from the calling test, which is why callers look at err afterwards.
  const Ymso_Image* im = at<Ymso_Image>(p->images, 0);
  ASSERT_EQ(ymso_MosaicNodeWrite(f, u"Mosaic_Info", p, err), 0);
  ASSERT_EQ(ymso_ImageNodeWrite(f, u":Mosaic_Info", u"Image_1", im, err), 0);
  ASSERT_EQ(
      ymso_ResampleNodeWrite(f, u":Mosaic_Info:Image_1", u"Resample_Info", im->resampleInfo, err),
      0);
  ASSERT_EQ(ymso_CBInfoNodeWrite(f, u"CB_Info", p, err), 0);
  ASSERT_EQ(ymso_ExtReferenceNodeWrite(f, u"ExternalReference", p, err), 0);
  ASSERT_EQ(ymso_86SpecificNodeWrite(f, u"86Specific", p, err), 0);
  ASSERT_EQ(ymso_OutputParamsNodeWrite(f, u"OutputParameters", err), 0);
  ASSERT_EQ(ymso_AOIOutputNodeWrite(f, u":OutputParameters", u"AOI", p, err), 0);
}

// The first round stores the full project plus two things the helper doesn't write: a geometry
// node and a georeference below Image_1. The second round runs the same helper with changed
// values, so what changed must be new and those two extras must still be there.
TEST_F(NodeWrites, WritingTwiceGivesEachNodeOnceWithTheLastValues) {
  create();
  MosaicInfo p(fullProject());
  writeAll(f, p.get(), &err);
  ASSERT_EQ(err, nullptr) << chain();
  // Something hangs below the image node: an overwrite keeps it.
  ASSERT_EQ(ymso_CblockNodeWrite(f, u":Mosaic_Info:Image_1", u"Object_1",
                                 at<Ymso_Image>(p->images, 0)->object->native->blocks[0], &err),
            0);
  // The georeference is stored at the image node itself. It does not show up in the child count
  // taken at the end, so it needs a read of its own to prove that it was kept.
  sc::own::MapInfo mi(mapInfo(1, 2));
  ASSERT_EQ(yprj_MapInfoWrite(f, u":Mosaic_Info:Image_1", mi.get(), nullptr), 0);
  reopen(u"r+b");

  // The values differ from those of the first round, so a read can tell which write it sees. The
  // band count of 2 also shortens the arrays of the external reference.
  p->reference_image = 4;
  p->nbands = 2;
  Ymso_Image* im = at<Ymso_Image>(p->images, 0);
  im->image_ID = 99;
  // The second write has no transform: the one stored before goes.
  yxfr_XFormFree(&im->resampleInfo->transform, nullptr);
  // The project owns this string, so the old one is freed before the pointer is replaced.
  ymsc_HeapFree(p->aoiOutputFile);
  p->aoiOutputFile = text(u"/aoi/second.aoi");
  writeAll(f, p.get(), &err);
  ASSERT_EQ(err, nullptr) << chain();
  reopen();

  // The five are Mosaic_Info, CB_Info, ExternalReference, 86Specific and OutputParameters. A node
  // added a second time instead of overwritten would raise the count.
  EXPECT_EQ(children(u":"), 5);
  EXPECT_EQ(children(u":Mosaic_Info"), 1);
  EXPECT_EQ(children(u":Mosaic_Info:Image_1"), 2);  // Resample_Info and Object_1
  EXPECT_EQ(children(u":OutputParameters"), 1);
  Node<Ymso_MosaicNode, m::kMosaic> mosaic(ymso_MosaicNodeRead(f, u":", &err));
  ASSERT_TRUE(mosaic) << chain();
  EXPECT_EQ(mosaic->reference_image, 4);
  Node<Ymso_ImageNode, m::kImage> image(ymso_ImageNodeRead(f, u":Mosaic_Info", u"Image_1", &err));
  ASSERT_TRUE(image) << chain();
  EXPECT_EQ(image->image_ID, 99);
  // The second round never wrote a georeference, so finding one means that overwriting Image_1
  // left alone what was stored with it.
  sc::own::MapInfo kept(yprj_MapInfoRead(f, u":Mosaic_Info:Image_1", 0, 0, nullptr));
  EXPECT_TRUE(kept);
  sc::own::ResampleInfo r(
      ymso_ResampleNodeRead(f, u":Mosaic_Info:Image_1", u"Resample_Info", &err));
  ASSERT_TRUE(r) << chain();
  // A transform surviving from the first write would be read back here, although the project no
  // longer has one.
  EXPECT_EQ(r->transform, nullptr);
  sc::own::ExtReference ref(ymso_ExtReferenceNode2Read(f, u":", &err));
  ASSERT_TRUE(ref) << chain();
  // With nbands at 2 the array must hold two doubles, 16 bytes. A larger block would mean that the
  // length of the first write had stuck.
  EXPECT_EQ(ymsc_HeapBlockSize(ref->mean), 2 * sizeof(double));
  Node<Ymso_AOIOutputNode, m::kAOIOutput> aoi(
      ymso_AOIOutputNodeRead(f, u":OutputParameters", u"AOI", &err));
  ASSERT_TRUE(aoi) << chain();
  EXPECT_EQ(utf8(aoi->filename.text), "/aoi/second.aoi");
}

TEST_F(NodeWrites, TheNewerExternalReferenceTakesThePlaceOfTheOlder) {
  create();
  Ymso_ExternalReferenceNode old{1, 1, {0, nullptr}, 10.0, 2.0};
  // The older record is stored raw, because the writer under test produces the newer layout and
  // could not set up this starting point.
  ASSERT_EQ(writeRaw(m::kExtReference, u":", u"ExternalReference", &old), 0) << chain();
  reopen(u"r+b");
  MosaicInfo p(fullProject());
  ASSERT_EQ(ymso_ExtReferenceNodeWrite(f, u"ExternalReference", p.get(), &err), 0) << chain();
  reopen();
  // One child under the root shows that the older node was replaced and not left standing beside
  // the new one.
  EXPECT_EQ(children(u":"), 1);
  EXPECT_EQ(typeOf(u":ExternalReference"), "Ymso_ExternalReferenceNode");
  sc::own::ExtReference ref(ymso_ExtReferenceNode2Read(f, u":", &err));
  ASSERT_TRUE(ref) << chain();
  // These values come from the project, whereas the older record held no file name, so they can't
  // be leftovers of it.
  EXPECT_EQ(utf8(ref->sourceFile.text), "ref.tif");
  EXPECT_EQ(ref->mean[2], 128.0);
  // The older reader no longer reads it.
  EXPECT_EQ(ymso_ExtReferenceNodeRead(f, u":", 3, &err), nullptr);
  EXPECT_NE(report(), nullptr);
}

// A singleton is the node of its type, whatever name it was stored under:
// writing it again never adds a second one that a read would not see.
TEST_F(NodeWrites, ASingletonUnderAnotherNameIsOverwritten) {
  create();
  Ymso_MosaicNode stored{1, 3, 0, 0, 0, 0, 0};
  // The stored name differs on purpose from the Mosaic_Info asked for below. A writer that
  // searched by name alone would not find this node and would add another.
  ASSERT_EQ(writeRaw(m::kMosaic, u":", u"Mosaic", &stored), 0) << chain();
  MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
  p->reference_image = 5;
  ASSERT_EQ(ymso_MosaicNodeWrite(f, u"Mosaic_Info", p.get(), &err), 0) << chain();
  reopen();
  // Two children here would mean that the writer had matched by name. The read below takes no
  // name, so it could then return the stale node.
  EXPECT_EQ(children(u":"), 1);
  Node<Ymso_MosaicNode, m::kMosaic> back(ymso_MosaicNodeRead(f, u":", &err));
  ASSERT_TRUE(back) << chain();
  EXPECT_EQ(back->reference_image, 5);
}

// A node of another type under the name is replaced, not overwritten in a
// layout it would not be read back from.
TEST_F(NodeWrites, ANodeOfAnotherTypeUnderTheNameIsReplaced) {
  create();
  MosaicInfo p(fullProject());
  // An intersect record is put under the name that the image writer uses next, so the name matches
  // while the type does not.
  ASSERT_EQ(
      ymso_IntersectNodeWrite(f, u":", u"Image_1", at<Ymso_Intersect>(p->intersects, 0), &err), 0);
  ASSERT_EQ(ymso_ImageNodeWrite(f, u":", u"Image_1", at<Ymso_Image>(p->images, 0), &err), 0)
      << chain();
  reopen();
  EXPECT_EQ(typeOf(u":Image_1"), "Ymso_ImageNode");
  Node<Ymso_ImageNode, m::kImage> image(ymso_ImageNodeRead(f, u":", u"Image_1", &err));
  ASSERT_TRUE(image) << chain();
  EXPECT_EQ(image->image_ID, 10);
}

TEST_F(NodeWrites, WritersWithoutASourceWriteNothing) {
  create();
  // The output-parameter writers take the whole project and look at their own string in it, so
  // they are tested with a real project whose strings are unset instead of a null one.
  MosaicInfo unset(ymso_MosaicInfoCreate(nullptr));  // no output-parameter string set
  const Ytxt_Text* P = u":";
  // Each entry binds one writer to its arguments and leaves only the error slot open, so writers
  // of different signatures run through the same loop. The name is there to identify the writer
  // when a check fails.
  const std::vector<std::pair<const char*, std::function<int32_t(Yerr_ErrorReport**)>>> writers = {
      {"Mosaic", [&](auto e) { return ymso_MosaicNodeWrite(f, u"N", nullptr, e); }},
      {"Image", [&](auto e) { return ymso_ImageNodeWrite(f, P, u"N", nullptr, e); }},
      {"Resample", [&](auto e) { return ymso_ResampleNodeWrite(f, P, u"N", nullptr, e); }},
      {"Match", [&](auto e) { return ymso_MatchNodeWrite(f, P, u"N", nullptr, e); }},
      {"Cblock", [&](auto e) { return ymso_CblockNodeWrite(f, P, u"N", nullptr, e); }},
      {"Intersect", [&](auto e) { return ymso_IntersectNodeWrite(f, P, u"N", nullptr, e); }},
      {"Cutline", [&](auto e) { return ymso_CutlineNodeWrite(f, P, u"N", nullptr, e); }},
      {"Output", [&](auto e) { return ymso_OutputNodeWrite(f, P, u"N", nullptr, e); }},
      {"CBInfo", [&](auto e) { return ymso_CBInfoNodeWrite(f, u"N", nullptr, e); }},
      {"ImageCBInfo", [&](auto e) { return ymso_ImageCBInfoNodeWrite(f, P, u"N", nullptr, e); }},
      {"LayerCBInfo", [&](auto e) { return ymso_LayerCBInfoNodeWrite(f, P, u"N", nullptr, e); }},
      {"layer", [&](auto e) { return m::writeLayerCBInfo(f, P, u"N", nullptr, e); }},
      {"Parabolic", [&](auto e) { return ymso_ParabolicCBInfoNodeWrite(f, P, u"N", nullptr, e); }},
      {"Exponential",
       [&](auto e) { return ymso_ExponentialCBInfoNodeWrite(f, P, u"N", nullptr, e); }},
      {"Linear", [&](auto e) { return ymso_LinearCBInfoNodeWrite(f, P, u"N", nullptr, e); }},
      {"Conic", [&](auto e) { return ymso_ConicCBInfoNodeWrite(f, P, u"N", nullptr, e); }},
      {"CBStats", [&](auto e) { return ymso_CBStatsNodeWrite(f, P, u"N", nullptr, e); }},
      {"CBStats of a band without statistics",
       [&](auto e) {
         // This band exists but was made without statistics, which is a different path from the
         // null band above. Its owner frees it when the lambda returns, after the write is done.
         sc::own::CBInfo band(cbInfo(YMOS_SURFACE_LINEAR));
         return ymso_CBStatsNodeWrite(f, P, u"N", band.get(), e);
       }},
      {"ExcludeInfo", [&](auto e) { return ymso_ExcludeInfoNodeWrite(f, u"N", nullptr, e); }},
      {"SpectralExcludeArea",
       [&](auto e) { return ymso_SpectralExcludeAreaNodeWrite(f, P, u"N", nullptr, e); }},
      {"ExtReference", [&](auto e) { return ymso_ExtReferenceNodeWrite(f, u"N", nullptr, e); }},
      {"ImageElevation",
       [&](auto e) { return ymso_ImageElevationNodeWrite(f, P, u"N", nullptr, e); }},
      {"86Specific", [&](auto e) { return ymso_86SpecificNodeWrite(f, u"N", nullptr, e); }},
      {"ImageDodging", [&](auto e) { return ymso_ImageDodgingNodeWrite(f, u"N", nullptr, e); }},
      {"ImageIDInfo", [&](auto e) { return ymso_ImageIDInfoNodeWrite(f, P, u"N", nullptr, e); }},
      {"AOIOutput unset",
       [&](auto e) { return ymso_AOIOutputNodeWrite(f, P, u"N", unset.get(), e); }},
      {"ASCIIOutput unset",
       [&](auto e) { return ymso_ASCIIOutputNodeWrite(f, P, u"N", unset.get(), e); }},
      {"MSHOutput unset",
       [&](auto e) { return ymso_MSHOutputNodeWrite(f, P, u"N", unset.get(), e); }},
      {"USGSOutput unset",
       [&](auto e) { return ymso_USGSOutputNodeWrite(f, P, u"N", unset.get(), e); }},
      {"VECOutput unset",
       [&](auto e) { return ymso_VECOutputNodeWrite(f, P, u"N", unset.get(), e); }},
      {"ClipAOIName unset",
       [&](auto e) { return ymso_ClipAOINameNodeWrite(f, P, u"N", unset.get(), e); }},
      {"Collar unset", [&](auto e) { return ymso_CollarNodeWrite(f, P, u"N", unset.get(), e); }},
  };
  for (const auto& [name, write] : writers) {
    SCOPED_TRACE(name);
    // Having nothing to write counts as success: the result is 0 and no report is made. The child
    // count is taken after each writer, so a stray node is blamed on the one that left it.
    EXPECT_EQ(write(&err), 0);
    EXPECT_EQ(err, nullptr) << chain();
    EXPECT_EQ(children(u":"), 0);
  }
}

TEST_F(NodeWrites, AFileOpenForReadingRefusesEveryWrite) {
  create();
  reopen(u"rb");
  MosaicInfo p(fullProject());
  // The project is complete, so the refusal can come only from how the file was opened. The report
  // names the node writer as its origin, its message names the platform call that failed, and its
  // cause holds the report from below.
  EXPECT_EQ(ymso_MosaicNodeWrite(f, u"Mosaic_Info", p.get(), &err), -1);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(utf8(err->origin), "ymso_MosaicNodeWrite");
  EXPECT_EQ(sctest::message(err), "Error reported by function yhfs_ObjectWrite");
  EXPECT_NE(err->cause, nullptr);
  report();
  EXPECT_EQ(ymso_ExtReferenceNodeWrite(f, u"ExternalReference", p.get(), &err), -1);
  // The check above does not stop the test, so err may still be null here and is tested before its
  // origin is read.
  EXPECT_EQ(utf8(err ? err->origin : nullptr), "ymso_ExtReferenceNodeWrite");
  report();
  // A refused write must leave nothing behind in the open file either.
  EXPECT_EQ(children(u":"), 0);
}

}  // namespace
