# Installs the built library into a scratch prefix and builds a program
# against it twice: once through find_package, once through pkg-config.
set(prefix ${BIN}/consumer-prefix)
file(REMOVE_RECURSE ${prefix} ${BIN}/consumer-cmake ${BIN}/consumer-pc)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BIN} --prefix ${prefix}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()
# The installed inspector starts: it finds the library through its run path.
execute_process(COMMAND ${prefix}/bin/seamcraft_hfsdump --help RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "usage: seamcraft_hfsdump")
  message(FATAL_ERROR "the installed seamcraft_hfsdump did not run: ${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SRC}/tests/consumer -B ${BIN}/consumer-cmake -G Ninja
                        -DCMAKE_PREFIX_PATH=${prefix}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the consumer failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BIN}/consumer-cmake RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the consumer failed")
endif()
execute_process(COMMAND ${BIN}/consumer-cmake/consumer RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "consumer ok")
  message(FATAL_ERROR "the consumer did not run: ${out}")
endif()
# pkg-config
find_program(PKGCONFIG pkg-config)
if(PKGCONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig:${prefix}/lib/x86_64-linux-gnu/pkgconfig)
  execute_process(COMMAND ${PKGCONFIG} --cflags --libs seamcraft OUTPUT_VARIABLE flags
                  RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config does not know seamcraft")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(MAKE_DIRECTORY ${BIN}/consumer-pc)
  execute_process(COMMAND cc -std=c11 -c ${SRC}/tests/consumer/consumer_c.c -o ${BIN}/consumer-pc/consumer_c.o
                          ${flags} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "compiling the C check with pkg-config flags failed")
  endif()
  # As the README says: the library's folder as the program's run path.
  execute_process(COMMAND ${PKGCONFIG} --variable=libdir seamcraft OUTPUT_VARIABLE libdir
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND c++ -std=c++20 ${SRC}/tests/consumer/consumer.cpp ${BIN}/consumer-pc/consumer_c.o
                          -o ${BIN}/consumer-pc/consumer ${flags} -Wl,-rpath,${libdir}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "building with pkg-config flags failed")
  endif()
  execute_process(COMMAND ${BIN}/consumer-pc/consumer RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "consumer ok")
    message(FATAL_ERROR "the consumer built with pkg-config did not run: ${out}${err}")
  endif()
endif()
