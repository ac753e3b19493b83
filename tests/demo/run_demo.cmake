# Runs the demo as a new user would: --help prints the usage and writes
# nothing; a run into a fresh folder succeeds, writes the files its printout
# names (the vector files among them) and none it does not explain, and its
# hierarchical files open in the inspector.
set(work ${BIN}/demo-check)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})
foreach(help --help -h)
  execute_process(COMMAND ${DEMO} ${help} WORKING_DIRECTORY ${work} RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^usage: seamcraft_demo")
    message(FATAL_ERROR "seamcraft_demo ${help}: ${rc}\n${out}${err}")
  endif()
endforeach()
file(GLOB written ${work}/*)
if(written)
  message(FATAL_ERROR "seamcraft_demo --help wrote ${written}")
endif()
execute_process(COMMAND ${DEMO} --no-such-option WORKING_DIRECTORY ${work} RESULT_VARIABLE rc
                OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "an unknown option gave ${rc}, not the usage error 2")
endif()

# The main job on small tiles, so that the suite stays quick (sanitizers too).
execute_process(COMMAND ${CMAKE_COMMAND} -E env SEAMCRAFT_DEMO_TILE=256 ${DEMO} out
                WORKING_DIRECTORY ${work} RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "steps, 0 failed")
  message(FATAL_ERROR "the demo failed: ${rc}\n${out}${err}")
endif()
if(NOT out MATCHES "^== [^\n]*\n  an error report on purpose")
  message(FATAL_ERROR "the demo does not begin by saying that its report is on purpose:\n${out}")
endif()
foreach(f overlaps.gpkg centre_line.gpkg scene_output_grid.tif demo.mos demo.aoi project.mos
          engine_overlay.tif engine_average.tif main_mosaic.tif main_mosaic.png)
  if(NOT EXISTS ${work}/out/${f} OR NOT out MATCHES "out/${f}")
    message(FATAL_ERROR "the demo did not write or name ${f}:\n${out}")
  endif()
endforeach()
if(NOT out MATCHES "mean step across the seam lines")
  message(FATAL_ERROR "the main job did not print its seam figures:\n${out}")
endif()
if(EXISTS ${work}/out/scene_dem.tif)
  message(FATAL_ERROR "the demo wrote a terrain model no step uses")
endif()
if(NOT out MATCHES "inspect with: [^\n]*seamcraft_hfsdump out/demo.mos")
  message(FATAL_ERROR "the demo does not name the inspector for its files:\n${out}")
endif()
execute_process(COMMAND ${HFSDUMP} out/demo.mos out/demo.aoi WORKING_DIRECTORY ${work}
                RESULT_VARIABLE rc OUTPUT_VARIABLE dump ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT dump MATCHES "Image_1" OR NOT dump MATCHES "AOI: 1 object")
  message(FATAL_ERROR "the inspector on the demo's files: ${rc}\n${dump}${err}")
endif()
# The project file: every node the demo wrote is read back and printed, and
# the inspector reads it too.
if(NOT out MATCHES "wrote [0-9]+ nodes into out/project.mos; the tree read back:\n.*Mosaic_Info  \\[Ymso_MosaicNode\\].*ImageDodging")
  message(FATAL_ERROR "the demo did not print the project file's tree:\n${out}")
endif()
execute_process(COMMAND ${HFSDUMP} out/project.mos WORKING_DIRECTORY ${work}
                RESULT_VARIABLE rc OUTPUT_VARIABLE dump ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT dump MATCHES "Ymso_ExternalReferenceNode")
  message(FATAL_ERROR "the inspector on the project file: ${rc}\n${dump}${err}")
endif()
# The cutline step: both shape files written and listed record by record
# with their "Int Index" (by ogrinfo or read back through OGR), then the
# mosaic along the cutlines with its quick-look, unless the build has no
# engine entry point yet, which the step says.
foreach(f cutlines.shp cutlines.shx cutlines.dbf cutline_overlaps.shp cutline_overlaps.shx
          cutline_overlaps.dbf)
  if(NOT EXISTS ${work}/out/${f})
    message(FATAL_ERROR "the cutline step did not write ${f}:\n${out}")
  endif()
endforeach()
if(NOT out MATCHES "wrote out/cutlines.shp \\(cutlines\\) and out/cutline_overlaps.shp")
  message(FATAL_ERROR "the cutline step does not name its shape files:\n${out}")
endif()
string(REGEX MATCHALL "Int Index( \\(Integer\\) =)? 1\n" _second_records "${out}")
list(LENGTH _second_records _n)
if(NOT _n EQUAL 2)
  message(FATAL_ERROR "the shape files were not listed with the Int Index of both records:\n${out}")
endif()
# The weighted cutlines and the most-nadir lines, each with a cutline per
# overlap, and their mosaics beside the geometric one.
foreach(v weighted nadir)
  if(NOT out MATCHES "${v} cutlines \\(weights [01]\\):\n[^\n]*\n  intersect 0 [^\n]*\n  intersect 1 ")
    message(FATAL_ERROR "the ${v} cutlines were not made:\n${out}")
  endif()
endforeach()
if(NOT out MATCHES "waits for the engine's entry point ymos_MosaicXXX")
  foreach(f cutline_mosaic.tif cutline_quicklook.png weighted_mosaic.tif weighted_quicklook.png
            nadir_mosaic.tif nadir_quicklook.png)
    if(NOT EXISTS ${work}/out/${f} OR NOT out MATCHES "out/${f}")
      message(FATAL_ERROR "the cutline step did not write or name ${f}:\n${out}")
    endif()
  endforeach()
  if(NOT out MATCHES "seams: [0-9]+ of [0-9]+ mosaic pixels")
    message(FATAL_ERROR "the cutline step did not check its seams:\n${out}")
  endif()
endif()
file(REMOVE_RECURSE ${work})
