// Every node written from its project record, the file closed and opened
// again, and read back field by field: missing and empty strings, empty
// arrays, enumeration values without a word, the four surface nodes, dodging
// records with and without grids, and the older external reference.
#include <gtest/gtest.h>

#include "node_fixtures.hpp"

namespace {

using namespace sctest::prj;
using sctest::utf8;
namespace m = sc::mso;

using NodeRoundTrip = NodeFile;

TEST_F(NodeRoundTrip, MosaicInfoAndItsChildren) {
  create();
  MosaicInfo p(fullProject());
  // outputType -1 (not set) and a map series, stored under the words "usgs".
  p->outputType = -1;
  Ymso_Image* im = at<Ymso_Image>(p->images, 0);
  // One image has a null name and the other an empty one. The two must stay different in the file,
  // and both are checked after the reopening.
  Ymso_Image* unnamed = ymso_ImageCreate(nullptr, nullptr);
  Ymso_Image* blank = ymso_ImageCreate(u"", nullptr);
  add(p->images, unnamed);
  add(p->images, blank);
  Ymso_Intersect* in = at<Ymso_Intersect>(p->intersects, 0);
  // The values set here differ from one another where they can, so that two fields swapped by the
  // writer or the reader would show up below.
  in->feathertype = 2;
  in->feather_distance = 12.5;
  in->cutline_type = 1;
  in->cutline_side = 2;
  in->cutline_index = 3;
  in->smoothtype = 3;
  in->smooth_distance = 4.25;
  in->stitchtype = 9;  // no word for 9
  im->resampleInfo->interpolation_type = 2;
  im->resampleInfo->grid_sampling_x = 4;
  im->resampleInfo->computed_total_rms = 0.125;
  // The transform the record came with is freed first, since the assignment on the next line would
  // lose the last pointer to it.
  yxfr_XFormFree(&im->resampleInfo->transform, nullptr);
  im->resampleInfo->transform = yxfr_XFormCreateTranslation(5, 6, nullptr);
  // A single marked cell, row 7 and column 0, is looked for again after reading to show that the
  // table's values came through and not just its size.
  ygda_BaseDataSetElement(im->matchInfo->match_table, 7, 0, 77.0);
  Yfga_CoordBlock* two = sctest::ringBlock({{{0, 0}, {9, 0}, {9, 9}}, {{1, 1}, {2, 1}, {2, 2}}});
  // Owns the block from here on, so it is freed even when an ASSERT leaves the test early; `two`
  // stays usable as a plain pointer for the write.
  sc::own::Block holdTwo(two);

  // Nodes are written from the top down: the images go under Mosaic_Info, and the resampling,
  // match and block nodes under Image_1, so each parent has to be there before its children.
  ASSERT_EQ(ymso_MosaicNodeWrite(f, u"Mosaic_Info", p.get(), &err), 0) << chain();
  const Ymso_Image* written[] = {im, unnamed, blank};
  const char16_t* images[] = {u"Image_1", u"Image_2", u"Image_3"};
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_EQ(ymso_ImageNodeWrite(f, u":Mosaic_Info", images[i], written[i], &err), 0) << chain();
  ASSERT_EQ(
      ymso_ResampleNodeWrite(f, u":Mosaic_Info:Image_1", u"Resample_Info", im->resampleInfo, &err),
      0)
      << chain();
  ASSERT_EQ(ymso_MatchNodeWrite(f, u":Mosaic_Info:Image_1", u"Match_Info", im->matchInfo, &err), 0)
      << chain();
  ASSERT_EQ(ymso_CblockNodeWrite(f, u":Mosaic_Info:Image_1", u"Object_1", two, &err), 0) << chain();
  ASSERT_EQ(ymso_IntersectNodeWrite(f, u":Mosaic_Info", u"Intersect_1", in, &err), 0) << chain();
  ASSERT_EQ(ymso_CutlineNodeWrite(f, u":Mosaic_Info", u"Cutline_1",
                                  at<Ymso_Cutline>(p->cutlines, 0), &err),
            0)
      << chain();
  ASSERT_EQ(
      ymso_OutputNodeWrite(f, u":Mosaic_Info", u"Output_1", at<Ymso_Output>(p->outputs, 0), &err),
      0)
      << chain();
  // From here on everything comes from the file, since closing it wrote the nodes and the reads
  // work on a newly opened handle.
  reopen();

  // This reader is given the parent and finds the node's name by itself, unlike the image readers
  // below, which are given both.
  Node<Ymso_MosaicNode, m::kMosaic> mosaic(ymso_MosaicNodeRead(f, u":", &err));
  ASSERT_TRUE(mosaic) << chain();
  EXPECT_EQ(mosaic->version, 1);
  EXPECT_EQ(mosaic->outputType, -1);
  EXPECT_EQ(mosaic->reference_image, 1);
  EXPECT_EQ(mosaic->outputArea, YMSO_AREA_MAP_SERIES);
  EXPECT_EQ(mosaic->matchAction, 2);
  EXPECT_EQ(mosaic->matchType, 3);
  EXPECT_EQ(mosaic->apply_exclude_areas, 1);

  Node<Ymso_ImageNode, m::kImage> i1(ymso_ImageNodeRead(f, u":Mosaic_Info", u"Image_1", &err));
  ASSERT_TRUE(i1) << chain();
  EXPECT_EQ(i1->image_ID, 10);
  EXPECT_EQ(utf8(i1->imagename.text), "/img/a.tif");
  EXPECT_EQ(i1->active_type, YMSO_ACTIVE_CROP);
  EXPECT_EQ(i1->color[0], 0.0);
  EXPECT_EQ(i1->color[2], 1.0);
  // A missing name stays missing; an empty one stays empty.
  Node<Ymso_ImageNode, m::kImage> i2(ymso_ImageNodeRead(f, u":Mosaic_Info", u"Image_2", &err));
  ASSERT_TRUE(i2) << chain();
  EXPECT_EQ(i2->imagename.text, nullptr);
  Node<Ymso_ImageNode, m::kImage> i3(ymso_ImageNodeRead(f, u":Mosaic_Info", u"Image_3", &err));
  ASSERT_TRUE(i3) << chain();
  ASSERT_NE(i3->imagename.text, nullptr);
  // The count includes the terminator, so an empty string has a count of 1. That is what tells it
  // apart from the missing name above, whose text is null.
  EXPECT_EQ(i3->imagename.count, 1);

  sc::own::ResampleInfo r(
      ymso_ResampleNodeRead(f, u":Mosaic_Info:Image_1", u"Resample_Info", &err));
  ASSERT_TRUE(r) << chain();
  EXPECT_EQ(r->grid_sampling_x, 4);
  // This and the tolerance on the next line were not changed above, so they check that fields left
  // as the project had them are stored as well.
  EXPECT_EQ(r->grid_sampling_y, 1);
  EXPECT_EQ(r->rms_tolerance, 0.5);
  EXPECT_EQ(r->computed_total_rms, 0.125);
  EXPECT_EQ(r->interpolation_type, 2);
  ASSERT_NE(r->transform, nullptr);
  sc::own::Data pt(sctest::coordMatrix({{1, 1}}));
  // The same matrix is input and output, so the point is moved in place: (1, 1) shifted by (5, 6)
  // gives the (6, 7) checked below. Using the transform tests more than comparing its presence.
  ASSERT_EQ(yxfr_Transform(r->transform, pt.get(), pt.get(), nullptr), 0);
  EXPECT_EQ(ygda_BaseDataGetElement(pt.get(), 0, 0), 6.0);
  EXPECT_EQ(ygda_BaseDataGetElement(pt.get(), 1, 0), 7.0);

  sc::own::MatchInfo mt(ymso_MatchNodeRead(f, u":Mosaic_Info:Image_1", u"Match_Info", &err));
  ASSERT_TRUE(mt) << chain();
  ASSERT_NE(mt->match_table, nullptr);
  EXPECT_EQ(mt->match_table->rows, 256);
  EXPECT_EQ(ygda_BaseDataGetElement(mt->match_table, 7, 0), 77.0);

  sc::own::Block b(ymso_CblockNodeRead(f, u":Mosaic_Info:Image_1", u"Object_1", &err));
  ASSERT_TRUE(b) << chain();
  ASSERT_EQ(b->count, 2);
  EXPECT_EQ(b->matrices[0]->columns, 3);
  // Rows are coordinates and columns are points: row 0, column 1 is the x of the first ring's
  // second point, (9, 0). The next check takes row 1, column 2 of the second ring, the y of (2,
  // 2).
  EXPECT_EQ(ygda_BaseDataGetElement(b->matrices[0], 0, 1), 9.0);
  EXPECT_EQ(ygda_BaseDataGetElement(b->matrices[1], 1, 2), 2.0);

  Node<Ymso_IntersectNode, m::kIntersect> is(
      ymso_IntersectNodeRead(f, u":Mosaic_Info", u"Intersect_1", &err));
  ASSERT_TRUE(is) << chain();
  // A number without a word comes back as the same number, not as 0 or the nearest known value.
  EXPECT_EQ(is->stitchtype, 9);
  EXPECT_EQ(is->feathertype, 2);
  EXPECT_EQ(is->feather_distance, 12.5);
  EXPECT_EQ(is->cutline_type, 1);
  EXPECT_EQ(is->cutline_side, 2);
  EXPECT_EQ(is->cutline_index, 3);
  EXPECT_EQ(is->smoothtype, 3);
  EXPECT_EQ(is->smooth_distance, 4.25);

  // The cutline's node only marks it: intersect_index is 0, the cutline read is new.
  Node<Ymso_CutlineNode, m::kCutline> raw(static_cast<Ymso_CutlineNode*>(
      m::readNode(f, m::kCutline, u":Mosaic_Info", u"Cutline_1", &err)));
  ASSERT_TRUE(raw) << chain();
  // readNode gives the record as it is stored, without turning it into a project record, so the
  // field can be checked as it stands in the file.
  EXPECT_EQ(raw->intersect_index, 0);
  sc::own::Cutline cl(ymso_CutlineNodeRead(f, u":Mosaic_Info", u"Cutline_1", &err));
  ASSERT_TRUE(cl) << chain();
  EXPECT_EQ(cl->polyline, nullptr);
  EXPECT_NE(cl->object, nullptr);

  sc::own::Output out(ymso_OutputNodeRead(f, u":Mosaic_Info", u"Output_1", &err));
  ASSERT_TRUE(out) << chain();
  EXPECT_EQ(utf8(out->filename), "/out/mosaic.tif");
  EXPECT_NE(out->object, nullptr);
}

// The project's numbers are stored whatever the file's words say.
TEST_F(NodeRoundTrip, EnumerationsKeepTheProjectsNumbers) {
  // The areas that have a name and one number, -3, that has none; both kinds have to come back
  // unchanged.
  const int32_t areas[] = {YMSO_AREA_UNION,  YMSO_AREA_MAP_SERIES,       YMSO_AREA_USGS,
                           YMSO_AREA_VECTOR, YMSO_AREA_VECTOR_ATTRIBUTE, -3};
  for (int32_t area : areas) {
    SCOPED_TRACE(area);
    // Starting a new file closes the one from the previous pass, so each area is read from a file
    // that holds no other.
    create();
    MosaicInfo p(ymso_MosaicInfoCreate(nullptr));
    p->outputArea = area;
    // One pass takes an outputType of 13 along with the unknown area, and the others take -1, so
    // both fields are tried with unusual numbers in one file.
    p->outputType = area == -3 ? 13 : -1;
    ASSERT_EQ(ymso_MosaicNodeWrite(f, u"Mosaic_Info", p.get(), &err), 0) << chain();
    reopen();
    Node<Ymso_MosaicNode, m::kMosaic> n(ymso_MosaicNodeRead(f, u":", &err));
    ASSERT_TRUE(n) << chain();
    EXPECT_EQ(n->outputArea, area);
    EXPECT_EQ(n->outputType, p->outputType);
  }
}

TEST_F(NodeRoundTrip, ColourBalancingOfEveryModel) {
  create();
  MosaicInfo p(fullProject());
  Ymso_Image* im = at<Ymso_Image>(p->images, 0);
  // Set to 0 while useIntensitySpace stays 1, so that the two flags would be told apart if they
  // were exchanged.
  im->useCommonCenter = 0;
  ASSERT_EQ(ymso_CBInfoNodeWrite(f, u"CB_Info", p.get(), &err), 0) << chain();
  ASSERT_EQ(ymso_ImageCBInfoNodeWrite(f, u":CB_Info", u"Image_1", im, &err), 0) << chain();
  // One band of each model; the first with statistics, the others without.
  sc::own::CBInfo bands[] = {
      sc::own::CBInfo(cbInfo(YMOS_SURFACE_PARABOLIC, 5)),
      sc::own::CBInfo(cbInfo(YMOS_SURFACE_EXPONENTIAL)),
      sc::own::CBInfo(cbInfo(YMOS_SURFACE_LINEAR)),
      sc::own::CBInfo(cbInfo(YMOS_SURFACE_CONIC)),
  };
  const char16_t* layers[] = {u"Layer_1", u"Layer_2", u"Layer_3", u"Layer_4"};
  // One call writes the layer's node and the surface node below it, and the statistics node when
  // the band has any, as the checks after the reopening show.
  for (int k = 0; k < 4; ++k)
    ASSERT_EQ(m::writeLayerCBInfo(f, u":CB_Info:Image_1", layers[k], bands[k].get(), &err), 0)
        << chain();
  // A layer whose surface node is missing.
  Ymso_LayerCBInfoNode bare{YMOS_SURFACE_LINEAR};
  ASSERT_EQ(writeRaw(m::kLayerCBInfo, u":CB_Info:Image_1", u"Layer_5", &bare), 0) << chain();
  reopen();

  // A band without statistics gets no CBStats node at all; an empty one is not written in its
  // place.
  EXPECT_FALSE(exists(u":CB_Info:Image_1:Layer_2:CBStats"));
  EXPECT_TRUE(exists(u":CB_Info:Image_1:Layer_1:ParabolicCBInfo"));
  EXPECT_TRUE(exists(u":CB_Info:Image_1:Layer_2:ExponentialCBInfo"));
  EXPECT_TRUE(exists(u":CB_Info:Image_1:Layer_3:LinearCBInfo"));
  EXPECT_TRUE(exists(u":CB_Info:Image_1:Layer_4:ConicCBInfo"));
  Node<Ymso_CBInfoNode, m::kCBInfo> cb(ymso_CBInfoNodeRead(f, u":", &err));
  ASSERT_TRUE(cb) << chain();
  EXPECT_EQ(cb->autoBalance, 0);
  EXPECT_EQ(cb->balance_images, 1);
  EXPECT_EQ(cb->nbands, 3);
  Node<Ymso_ImageCBInfoNode, m::kImageCBInfo> icb(
      ymso_ImageCBInfoNodeRead(f, u":CB_Info", u"Image_1", &err));
  ASSERT_TRUE(icb) << chain();
  EXPECT_EQ(icb->useCommonCenter, 0);
  EXPECT_EQ(icb->useIntensitySpace, 1);

  // How many parameters each model has, in the order of `bands`; comparing more than that would
  // read past the end of a shorter model's array.
  const size_t counts[] = {YMOS_PARABOLIC_PARAM_COUNT, YMOS_EXPONENTIAL_PARAM_COUNT,
                           YMOS_LINEAR_PARAM_COUNT, YMOS_CONIC_PARAM_COUNT};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    Ymos_CBInfo* raw = nullptr;
    ASSERT_EQ(m::readLayerCBInfo(f, u":CB_Info:Image_1", layers[k], &raw, &err), 0) << chain();
    // Takes over the info that the call handed out through `raw`, so it is freed at the end of
    // each pass. The parameters and statistics taken from it below are borrowed and must not be
    // used after that.
    sc::own::CBInfo back(raw);
    ASSERT_TRUE(back);
    EXPECT_EQ(ymos_CBInfoGetSurfaceMethod(back.get(), nullptr), k);
    const double* want = ymos_CBInfoGetParams(bands[k].get(), nullptr);
    const double* got = ymos_CBInfoGetParams(back.get(), nullptr);
    // The doubles are compared for exact equality, because storing them must not round.
    for (size_t v = 0; v < counts[k]; ++v) EXPECT_EQ(got[v], want[v]) << v;
    const Ymos_CBStats* s = ymos_CBInfoGetStats(back.get(), nullptr);
    if (k == 0) {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->npts, 5);
      EXPECT_EQ(s->t_count, 16);
      // Index 4 is the last of the 5 points, so a read that stopped one short would be noticed.
      EXPECT_EQ(s->x[4], 4.5);
      EXPECT_EQ(s->y[4], 8.25);
      EXPECT_EQ(s->z[4], 96.0);
      EXPECT_EQ(s->detailed, 1);
    } else {
      EXPECT_EQ(s, nullptr);
    }
  }
  // Starts as a pointer that is not null and is not followed, so that the null checked below
  // proves that the reader set it, and not that it was left alone.
  Ymos_CBInfo* none = reinterpret_cast<Ymos_CBInfo*>(1);
  // A layer without its surface node is not an error: the call returns 0, gives no info and leaves
  // no report.
  EXPECT_EQ(m::readLayerCBInfo(f, u":CB_Info:Image_1", u"Layer_5", &none, &err), 0) << chain();
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(err, nullptr);
  // The surface node read on its own.
  Node<Ymso_ExponentialCBInfoNode, m::kExponential> ex(
      ymso_ExponentialCBInfoNodeRead(f, u":CB_Info:Image_1:Layer_2", u"ExponentialCBInfo", &err));
  ASSERT_TRUE(ex) << chain();
  // The node has a named field where the info has an array; the axis ratio is parameter 6 of the
  // exponential model.
  EXPECT_EQ(ex->axis_ratio, ymos_CBInfoGetParams(bands[1].get(), nullptr)[6]);
}

TEST_F(NodeRoundTrip, ExclusionRanges) {
  create();
  const int32_t has = 1;
  ASSERT_EQ(ymso_ExcludeInfoNodeWrite(f, u"Exclude_Info", &has, &err), 0) << chain();
  // Three bands and two ranges, so each end has 6 values. They run from 0 and from 10, which makes
  // minpixelvalue[5] 5 and maxpixelvalue[3] 13 in the checks below.
  sc::own::ExcludeArea a(ymso_SpectralExcludeAreaCreate(3, 2, nullptr));
  a->bSpectralExcludeArea = 1;
  for (int k = 0; k < 6; ++k) {
    a->minpixelvalue[k] = k;
    a->maxpixelvalue[k] = 10 + k;
  }
  a->color[2] = 0.5;
  sc::own::ExcludeArea none(ymso_SpectralExcludeAreaCreate(3, 0, nullptr));
  ASSERT_EQ(
      ymso_SpectralExcludeAreaNodeWrite(f, u":Exclude_Info", u"Image_1_LikeArea", a.get(), &err), 0)
      << chain();
  ASSERT_EQ(
      ymso_SpectralExcludeAreaNodeWrite(f, u":Exclude_Info", u"Image_2_LikeArea", none.get(), &err),
      0)
      << chain();
  reopen();
  Node<Ymso_ExcludeInfoNode, m::kExcludeInfo> info(ymso_ExcludeInfoNodeRead(f, u":", &err));
  ASSERT_TRUE(info) << chain();
  EXPECT_EQ(info->hasExcludeAreas, 1);
  sc::own::ExcludeArea back(
      ymso_SpectralExcludeAreaNodeRead(f, u":Exclude_Info", u"Image_1_LikeArea", &err));
  ASSERT_TRUE(back) << chain();
  EXPECT_EQ(back->bSpectralExcludeArea, 1);
  EXPECT_EQ(back->rangeCount, 2);
  // The node stores no band count. The reader derives it from the 6 values and the 2 ranges, 6 / 2
  // = 3.
  EXPECT_EQ(back->bandCount, 3);
  EXPECT_EQ(back->minpixelvalue[5], 5.0);
  EXPECT_EQ(back->maxpixelvalue[3], 13.0);
  EXPECT_EQ(back->color[2], 0.5);
  sc::own::ExcludeArea empty(
      ymso_SpectralExcludeAreaNodeRead(f, u":Exclude_Info", u"Image_2_LikeArea", &err));
  ASSERT_TRUE(empty) << chain();
  EXPECT_EQ(empty->rangeCount, 0);
  // The record was created for 3 bands, but without ranges there are no values to derive the
  // number from, so it comes back as 0.
  EXPECT_EQ(empty->bandCount, 0);
  EXPECT_EQ(empty->minpixelvalue, nullptr);
  EXPECT_EQ(empty->color[0], 1.0);
}

TEST_F(NodeRoundTrip, ExternalReferenceInBothLayouts) {
  create();
  MosaicInfo p(fullProject());
  p->extReference->usingParams = 1;
  ASSERT_EQ(ymso_ExtReferenceNodeWrite(f, u"ExternalReference", p.get(), &err), 0) << chain();
  reopen();
  // The name of the record type in the file is the same for both layouts, so it cannot be used to
  // tell a newer node from an older one.
  EXPECT_EQ(typeOf(u":ExternalReference"), "Ymso_ExternalReferenceNode");
  sc::own::ExtReference r(ymso_ExtReferenceNode2Read(f, u":", &err));
  ASSERT_TRUE(r) << chain();
  EXPECT_EQ(r->useExternalReference, 1);
  EXPECT_EQ(r->usingParams, 1);
  EXPECT_EQ(utf8(r->sourceFile.text), "ref.tif");
  // Seven characters of "ref.tif" and the terminator.
  EXPECT_EQ(r->sourceFile.length, 8);
  ASSERT_NE(r->mean, nullptr);
  EXPECT_EQ(r->mean[2], 128.0);
  // The block is exactly 24 bytes, one double for each of the three bands, so the array was sized
  // by what the node holds.
  EXPECT_EQ(ymsc_HeapBlockSize(r->stdDev), 3 * sizeof(double));
  // Without per-band values the newer layout reads back without arrays.
  MosaicInfo q(ymso_MosaicInfoCreate(nullptr));
  // Switched on, but with neither a source file nor values for the bands, so the node must read
  // back as a record whose pointers are null.
  q->extReference->useExternalReference = 1;
  create();
  ASSERT_EQ(ymso_ExtReferenceNodeWrite(f, u"ExternalReference", q.get(), &err), 0) << chain();
  reopen();
  sc::own::ExtReference r0(ymso_ExtReferenceNode2Read(f, u":", &err));
  ASSERT_TRUE(r0) << chain();
  EXPECT_EQ(r0->mean, nullptr);
  EXPECT_EQ(r0->sourceFile.text, nullptr);

  // The older layout, as older files have it: one value for all bands.
  create();
  // The record borrows a string literal, and the count of 8 covers the seven characters of
  // "old.img" and the terminator. The cast is there because the field's pointer is not const; the
  // text must not be written to.
  Ymso_ExternalReferenceNode old{1, 0, {8, const_cast<Ytxt_Text*>(u"old.img")}, 99.5, 12.25};
  ASSERT_EQ(writeRaw(m::kExtReference, u":", u"ExternalReference", &old), 0) << chain();
  reopen();
  // The newer reader refuses the older layout with a report instead of misreading its two single
  // values as arrays.
  EXPECT_EQ(ymso_ExtReferenceNode2Read(f, u":", &err), nullptr);
  EXPECT_NE(report(), nullptr);
  // The band count comes from the caller, because the older node has none, so the same open file
  // can be read with three different counts.
  for (int32_t bands : {3, 0, -1}) {
    SCOPED_TRACE(bands);
    sc::own::ExtReference o(ymso_ExtReferenceNodeRead(f, u":", bands, &err));
    ASSERT_TRUE(o) << chain();
    EXPECT_EQ(o->useExternalReference, 1);
    EXPECT_EQ(utf8(o->sourceFile.text), "old.img");
    if (bands == 3) {
      ASSERT_NE(o->mean, nullptr);
      // The single mean and deviation are repeated, one copy for each of the 3 bands.
      ASSERT_EQ(ymsc_HeapBlockSize(o->mean), 3 * sizeof(double));
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(o->mean[k], 99.5);
        EXPECT_EQ(o->stdDev[k], 12.25);
      }
    } else {
      // With 0 or -1 bands the read still succeeds and gives the other fields; there is just
      // nothing to repeat, so no arrays are made.
      EXPECT_EQ(o->mean, nullptr);
      EXPECT_EQ(o->stdDev, nullptr);
    }
  }
}

TEST_F(NodeRoundTrip, ElevationAndResamplingFlags) {
  create();
  MosaicInfo p(fullProject());
  Ymso_Image* a = at<Ymso_Image>(p->images, 0);
  Ymso_Image* b = at<Ymso_Image>(p->images, 1);
  b->use_bicubic_spline_resampling = 0;
  // The block file's name is freed and the pointer cleared, so that the image has no name to store
  // and does not keep a pointer to freed memory.
  ymsc_HeapFree(b->blk_file);
  b->blk_file = nullptr;
  ASSERT_EQ(ymso_ElevationNodeWrite(f, u"Elevation", &err), 0) << chain();
  a->elevation->const_value = 250.5;
  ASSERT_EQ(ymso_ImageElevationNodeWrite(f, u":Elevation", u"Image_1", a, &err), 0) << chain();
  // An image without an elevation record: its block fields only.
  Ymso_ElevationInfo* el = b->elevation;
  // The record is set aside in `el` for the write and put back right after it, so that the project
  // still holds it when it is released.
  b->elevation = nullptr;
  ASSERT_EQ(ymso_ImageElevationNodeWrite(f, u":Elevation", u"Image_2", b, &err), 0) << chain();
  b->elevation = el;
  // The third image is added after the elevation nodes but before the 86Specific node, which
  // stores one flag for every image of the project.
  add(p->images, ymso_ImageCreate(u"c.tif", nullptr));
  ASSERT_EQ(ymso_86SpecificNodeWrite(f, u"86Specific", p.get(), &err), 0) << chain();
  reopen();

  Node<Ymso_ElevationNode, m::kElevation> e(ymso_ElevationNodeRead(f, u":", &err));
  ASSERT_TRUE(e) << chain();
  EXPECT_EQ(e->filler, 0);
  Node<Ymso_ImageElevationNode, m::kImageElevation> e1(
      ymso_ImageElevationNodeRead(f, u":Elevation", u"Image_1", &err));
  ASSERT_TRUE(e1) << chain();
  EXPECT_EQ(utf8(e1->blk_file.text), "/blocks/b.blk");
  EXPECT_EQ(utf8(e1->dtm_file.text), "/dtm/terrain.dem");
  EXPECT_EQ(utf8(e1->units.text), "meters");
  EXPECT_EQ(e1->is_file, 1);
  EXPECT_EQ(e1->const_value, 250.5);
  EXPECT_EQ(e1->blk_index, 7);
  Node<Ymso_ImageElevationNode, m::kImageElevation> e2(
      ymso_ImageElevationNodeRead(f, u":Elevation", u"Image_2", &err));
  ASSERT_TRUE(e2) << chain();
  EXPECT_EQ(e2->blk_file.text, nullptr);
  EXPECT_EQ(e2->dtm_file.text, nullptr);
  // Without an elevation record its fields are stored as zeros and missing texts, so the node is
  // still complete and readable.
  EXPECT_EQ(e2->is_file, 0);
  EXPECT_EQ(e2->const_value, 0.0);

  Node<Ymso_86SpecificNode, m::k86Specific> s(ymso_86SpecificNodeRead(f, u":", &err));
  ASSERT_TRUE(s) << chain();
  EXPECT_EQ(s->msh_extent_is_pixel_center, 1);
  ASSERT_EQ(s->use_bicubic_spline_resampling.count, 3);
  // The flags follow the order of the images: 1 for the first, 0 for the second as set above, and
  // 0 for the newly created third.
  EXPECT_EQ(s->use_bicubic_spline_resampling.values[0], 1);
  EXPECT_EQ(s->use_bicubic_spline_resampling.values[1], 0);
  EXPECT_EQ(s->use_bicubic_spline_resampling.values[2], 0);
}

TEST_F(NodeRoundTrip, DodgingWithAndWithoutGrids) {
  create();
  const int32_t on = 1;
  ASSERT_EQ(ymso_ImageDodgingNodeWrite(f, u"ImageDodging", &on, &err), 0) << chain();
  // Three bands with grids of 3 x 2 tiles, so 6 cells a band; the other record has two bands and
  // no grids.
  sc::own::IDInfo grids(idInfo(3, true, 3, 2));
  sc::own::IDInfo bare(idInfo(2, false));
  // Set here and left at 0 in the first record, so that both directions of the negation are
  // checked in the file: across_images is 1 for the first image and 0 for the second.
  bare->individual = 1;
  ASSERT_EQ(ymso_ImageIDInfoNodeWrite(f, u":ImageDodging", u"Image_1", grids.get(), &err), 0)
      << chain();
  ASSERT_EQ(ymso_ImageIDInfoNodeWrite(f, u":ImageDodging", u"Image_2", bare.get(), &err), 0)
      << chain();
  reopen();

  Node<Ymso_ImageDodgingNode, m::kImageDodging> d(ymso_ImageDodgingNodeRead(f, u":", &err));
  ASSERT_TRUE(d) << chain();
  EXPECT_EQ(d->dodge_images, 1);
  // In the file: across_images is the negation, the grids band after band.
  Node<Ymso_ImageIDInfoNode, m::kImageIDInfo> raw(static_cast<Ymso_ImageIDInfoNode*>(
      m::readNode(f, m::kImageIDInfo, u":ImageDodging", u"Image_1", &err)));
  ASSERT_TRUE(raw) << chain();
  EXPECT_EQ(raw->across_images, 1);
  // 3 bands x 3 x 2 tiles, stored as one flat array.
  ASSERT_EQ(raw->meanGrid.count, 18);
  // Band 1, cell 5 is at 1 * 6 + 5 = 11 and holds 1105. A value that differs from cell to cell
  // would expose a wrong order of bands and tiles.
  EXPECT_EQ(raw->stdGrid.values[6 + 5], 1000.0 + 100.0 + 5);
  EXPECT_EQ(raw->pixeltype, YGDA_U16);

  sc::own::IDInfo g(ymso_ImageIDInfoNodeRead(f, u":ImageDodging", u"Image_1", &err));
  ASSERT_TRUE(g) << chain();
  EXPECT_EQ(g->individual, 0);
  EXPECT_EQ(g->layer_count, 3);
  EXPECT_EQ(g->stats_valid, 1u);
  EXPECT_EQ(g->correctionParam_valid, 1u);
  EXPECT_EQ(g->use_image_dodging, 1);
  EXPECT_EQ(g->numTilesShorterSide, YMOS_DODGE_DEFAULT_GRID);
  EXPECT_EQ(g->xSkipStep, YMOS_DODGE_DEFAULT_SKIP);
  EXPECT_EQ(g->activeYInit, 5);
  EXPECT_EQ(g->layerheight, 480);
  EXPECT_EQ(g->numSamples, 640);
  EXPECT_EQ(g->band_independent, 1);
  ASSERT_EQ(g->grid_allocated, 1);
  // In memory a grid is an array of band pointers, whereas the file has one run of values; both
  // lists name the five grids in the same order, so they can be compared by index.
  double** want[] = {grids->meanGrid, grids->stdGrid, grids->newMeanGrid, grids->botGainGrid,
                     grids->topGainGrid};
  double** got[] = {g->meanGrid, g->stdGrid, g->newMeanGrid, g->botGainGrid, g->topGainGrid};
  // ASSERT ends the test at the first difference, since one misplaced band would otherwise report
  // a long run of them.
  for (int k = 0; k < 5; ++k)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 6; ++c) ASSERT_EQ(got[k][b][c], want[k][b][c]) << k << b << c;
  for (int c = 0; c < 6; ++c) EXPECT_EQ(g->gridStatus[c], grids->gridStatus[c]);
  EXPECT_EQ(g->maxGrey[2], grids->maxGrey[2]);
  EXPECT_EQ(g->alpha_wallis_mean[1], grids->alpha_wallis_mean[1]);
  ASSERT_NE(g->bandSum, nullptr);
  // The parameters have to exist before the loop below follows them; the reader builds them along
  // with the info.
  ASSERT_NE(g->draParams, nullptr);
  EXPECT_EQ(g->draParams->pixelType, YGDA_U16);
  EXPECT_EQ(g->draParams->bandCount, 3);
  // Parameter k of band b is 10 * b + k, so band 2 starts at 20 and an exchange of bands or
  // parameters would change the numbers.
  for (int b = 0; b < 3; ++b) {
    for (int k = 0; k < YMOS_DRA_PARAM_COUNT; ++k)
      EXPECT_EQ(g->draParams->values[b][k], 10 * b + k);
    EXPECT_EQ(g->draParams->targetMean[b], 120.0 + b);
    EXPECT_EQ(g->draParams->targetStdDev[b], 40.0 + b);
  }

  // Without grids: the grid, statistics and status arrays are stored empty.
  Node<Ymso_ImageIDInfoNode, m::kImageIDInfo> rawBare(static_cast<Ymso_ImageIDInfoNode*>(
      m::readNode(f, m::kImageIDInfo, u":ImageDodging", u"Image_2", &err)));
  ASSERT_TRUE(rawBare) << chain();
  EXPECT_EQ(rawBare->across_images, 0);
  EXPECT_EQ(rawBare->meanGrid.count, 0);
  EXPECT_EQ(rawBare->mean.count, 0);
  EXPECT_EQ(rawBare->gridStatus.count, 0);
  // The user's settings are kept for each of the two bands even when there are no grids or
  // statistics, so an empty mean does not mean that all band arrays are empty.
  EXPECT_EQ(rawBare->user_comp_limit.count, 2);
  sc::own::IDInfo n(ymso_ImageIDInfoNodeRead(f, u":ImageDodging", u"Image_2", &err));
  ASSERT_TRUE(n) << chain();
  EXPECT_EQ(n->individual, 1);
  EXPECT_EQ(n->grid_allocated, 0);
  EXPECT_EQ(n->meanGrid, nullptr);
  EXPECT_EQ(n->mean, nullptr);
  EXPECT_EQ(n->gridStatus, nullptr);
  // 16 is 10 * 1 + 6 in the same pattern, so the second band's settings survive without grids.
  EXPECT_EQ(n->draParams->values[1][YMOS_DRA_COMPRESSION_LIMIT], 16.0);
}

TEST_F(NodeRoundTrip, OutputParameters) {
  create();
  MosaicInfo p(fullProject());
  // The rotation and output parameter nodes take nothing from the project. The second is needed as
  // the parent of the seven nodes that follow.
  ASSERT_EQ(ymso_RotationNodeWrite(f, u"Rotation", &err), 0) << chain();
  ASSERT_EQ(ymso_OutputParamsNodeWrite(f, u"OutputParameters", &err), 0) << chain();
  const char16_t* P = u":OutputParameters";
  ASSERT_EQ(ymso_AOIOutputNodeWrite(f, P, u"AOI", p.get(), &err), 0) << chain();
  ASSERT_EQ(ymso_ASCIIOutputNodeWrite(f, P, u"ASCII", p.get(), &err), 0) << chain();
  ASSERT_EQ(ymso_MSHOutputNodeWrite(f, P, u"MSH", p.get(), &err), 0) << chain();
  ASSERT_EQ(ymso_USGSOutputNodeWrite(f, P, u"USGS", p.get(), &err), 0) << chain();
  ASSERT_EQ(ymso_VECOutputNodeWrite(f, P, u"VEC", p.get(), &err), 0) << chain();
  ASSERT_EQ(ymso_ClipAOINameNodeWrite(f, P, u"BoundaryAOI", p.get(), &err), 0) << chain();
  ASSERT_EQ(ymso_CollarNodeWrite(f, P, u"COLLAR", p.get(), &err), 0) << chain();
  reopen();
  Node<Ymso_RotationNode, m::kRotation> rotation(ymso_RotationNodeRead(f, u":", &err));
  EXPECT_TRUE(rotation) << chain();
  Node<Ymso_OutputParamsNode, m::kOutputParams> params(ymso_OutputParamsNodeRead(f, u":", &err));
  EXPECT_TRUE(params) << chain();
  // The four file name nodes share one record type, so a single owner, using the design of the AOI
  // node, can release them all. The text is copied into the result before the owner frees the
  // record, and a failed read gives a string that matches no expected name instead of following a
  // null pointer.
  auto name = [&](Ymso_FileNameNode* n) {
    Node<Ymso_FileNameNode, m::kAOIOutput> hold(n);
    return n ? utf8(n->filename.text) : std::string("(unreadable)");
  };
  EXPECT_EQ(name(ymso_AOIOutputNodeRead(f, P, u"AOI", &err)), "/aoi/out.aoi");
  EXPECT_EQ(name(ymso_ASCIIOutputNodeRead(f, P, u"ASCII", &err)), "/out/tiles.txt");
  EXPECT_EQ(name(ymso_MSHOutputNodeRead(f, P, u"MSH", &err)), "/msh/series.msh");
  EXPECT_EQ(name(ymso_ClipAOINameNodeRead(f, P, u"BoundaryAOI", &err)), "/aoi/clip.aoi");
  Node<Ymso_USGSOutputNode, m::kUSGSOutput> usgs(ymso_USGSOutputNodeRead(f, P, u"USGS", &err));
  ASSERT_TRUE(usgs) << chain();
  EXPECT_EQ(utf8(usgs->seriesname.text), "24k");
  Node<Ymso_VECOutputNode, m::kVECOutput> vec(ymso_VECOutputNodeRead(f, P, u"VEC", &err));
  ASSERT_TRUE(vec) << chain();
  EXPECT_EQ(utf8(vec->filename.text), "/vec/tiles.shp");
  EXPECT_EQ(utf8(vec->attrname.text), "NAME");
  Node<Ymso_CollarNode, m::kCollar> collar(ymso_CollarNodeRead(f, P, u"COLLAR", &err));
  ASSERT_TRUE(collar) << chain();
  EXPECT_EQ(utf8(collar->units.text), "meters");
  EXPECT_EQ(collar->extent, 12.5);
  // The calls above share err, and none of them may leave a report behind when it succeeds.
  EXPECT_EQ(err, nullptr);
}

}  // namespace
