// The frame model of a block image carrying a 64 x 64 block of map points to
// image pixels over a raster DEM, held in the block's map system or in
// geographic coordinates.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "sc_block.hpp"
#include "yblk.h"
#include "ygda.h"
#include "ygda.hpp"
#include "ypho.h"
#include "ytxt.hpp"
#include "yxfr.h"

namespace {

// A flat DEM at 250 m in the CRS, over the image footprint.
void writeDem(const std::string& path, const char* crs, const double gt[6], int size) {
  GDALAllRegister();
  GDALDriver* drv = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset* ds = drv->Create(path.c_str(), size, size, 1, GDT_Float32, nullptr);
  ds->SetGeoTransform(const_cast<double*>(gt));
  OGRSpatialReference srs;
  srs.SetFromUserInput(crs);
  ds->SetSpatialRef(&srs);
  ds->GetRasterBand(1)->Fill(250.0);
  GDALClose(ds);
}

// The block of sctest::writeFrameBlock over the DEM.
Ypho_BlockData* readBlock(const std::string& folder, const std::string& dem) {
  Ypho_BlockData* b = ypho_BlockDataCreate();
  b->readFlag = 1;
  std::u16string name = sc::ytxt::fromUtf8(sctest::writeFrameBlock(folder, dem));
  ypho_BlockDataRead(b, name.c_str(), nullptr);
  return b;
}

void BM_FrameModelOverDem64x64(benchmark::State& state) {
  const bool geographic = state.range(0) != 0;
  char pattern[] = "/tmp/sc_block_benchXXXXXX";
  const std::string folder = mkdtemp(pattern);
  const double utm[6] = {498000, 10, 0, 5002000, 0, -10};
  const double geo[6] = {8.97, 0.0002, 0, 45.18, 0, -0.0002};
  writeDem(folder + "/dem.tif", geographic ? "EPSG:4326" : "EPSG:32632", geographic ? geo : utm,
           400);
  Ypho_BlockData* block = readBlock(folder, "dem.tif");
  Yxfr_XForm* t = yblk_ModelXFormGet(block->modelSet, 0, nullptr);
  Ygda_BaseData* in = ygda_BaseDataCreate(2, 64 * 64, YGDA_F64, 2, 0, nullptr);
  Ygda_BaseData* out = ygda_BaseDataCreate(2, 64 * 64, YGDA_F64, 2, 0, nullptr);
  for (int r = 0; r < 64; ++r)
    for (int c = 0; c < 64; ++c) {
      sc::ygda::row(in, 0)[r * 64 + c] = 499500 + 10 * c;
      sc::ygda::row(in, 1)[r * 64 + c] = 5000300 - 10 * r;
    }
  for (auto _ : state) {
    if (yxfr_Transform(t, in, out, nullptr) != 0) state.SkipWithError("transform failed");
    benchmark::DoNotOptimize(sc::ygda::row(out, 0)[4095]);
  }
  state.SetItemsProcessed(state.iterations() * 64 * 64);
  yxfr_XFormFree(&t, nullptr);
  ypho_BlockDataFree(block);
  ygda_BaseDataDelete(in);
  ygda_BaseDataDelete(out);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FrameModelOverDem64x64)->Arg(0)->Arg(1);

}  // namespace
