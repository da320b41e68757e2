# Installs the build tree into a fresh prefix, then builds and runs the consumers against it (the
# class's and the kit's), once through find_package(piecewise) and once through pkg-config, and
# runs the installed tool.
# Variables: BINARY_DIR, SOURCE_DIR, WORK_DIR, CXX, CXX_FLAGS.
file(REMOVE_RECURSE "${WORK_DIR}")
set(prefix "${WORK_DIR}/prefix")
set(expected "2 pieces; (1, 1) -> (12, 21); (50, 50) -> (50, 50)\n")
set(kit_expected "13 pieces; (1, 1) -> (102, 202); (50, 50) -> (200, 300)\nback: (1, 1), (50, 50)\n")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

run("install" ${CMAKE_COMMAND} --install "${BINARY_DIR}" --prefix "${prefix}")
foreach(file include/piecewise/PiecewiseXForm.h include/hostkit/jxfr.h include/hostkit/testing.h
             include/piecewise/kit/Model.h include/piecewise/kit/Fit.h
             lib/cmake/piecewise/piecewiseConfig.cmake lib/pkgconfig/piecewise.pc lib/pkgconfig/hostkit.pc
             lib/pkgconfig/piecewise-kit.pc
             share/piecewise/data/sample.png)
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "the installed tree lacks ${file}")
  endif()
endforeach()

run("configure the consumer" ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK_DIR}/build" "-DCMAKE_PREFIX_PATH=${prefix}"
    "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" -DCMAKE_BUILD_TYPE=Release)
run("build the consumer" ${CMAKE_COMMAND} --build "${WORK_DIR}/build")
run("run the consumer" "${WORK_DIR}/build/consumer")
if(NOT run_output STREQUAL expected)
  message(FATAL_ERROR "the consumer printed\n${run_output}instead of\n${expected}")
endif()
run("run the kit consumer" "${WORK_DIR}/build/kit_consumer")
if(NOT run_output STREQUAL kit_expected)
  message(FATAL_ERROR "the kit consumer printed\n${run_output}instead of\n${kit_expected}")
endif()

set(ENV{PKG_CONFIG_PATH} "${prefix}/lib/pkgconfig")
run("pkg-config" pkg-config --cflags --libs piecewise)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(extra UNIX_COMMAND "${CXX_FLAGS}")
run("compile with pkg-config flags" ${CXX} -std=c++20 ${extra} "${SOURCE_DIR}/Consumer.cpp" ${flags}
    -o "${WORK_DIR}/consumer-pc")
set(ENV{LD_LIBRARY_PATH} "${prefix}/lib")
run("run the pkg-config consumer" "${WORK_DIR}/consumer-pc")
if(NOT run_output STREQUAL expected)
  message(FATAL_ERROR "the pkg-config consumer printed\n${run_output}instead of\n${expected}")
endif()
run("pkg-config for the kit" pkg-config --cflags --libs piecewise-kit)
string(STRIP "${run_output}" kit_flags)
separate_arguments(kit_flags UNIX_COMMAND "${kit_flags}")
run("compile the kit consumer with pkg-config flags" ${CXX} -std=c++20 ${extra} "${SOURCE_DIR}/KitConsumer.cpp"
    ${kit_flags} -o "${WORK_DIR}/kit-consumer-pc")
run("run the pkg-config kit consumer" "${WORK_DIR}/kit-consumer-pc")
if(NOT run_output STREQUAL kit_expected)
  message(FATAL_ERROR "the pkg-config kit consumer printed\n${run_output}instead of\n${kit_expected}")
endif()
unset(ENV{LD_LIBRARY_PATH})

if(EXISTS "${prefix}/bin/pwxform")
  run("the installed tool" "${prefix}/bin/pwxform" demo --out "${WORK_DIR}/demo")
  if(NOT EXISTS "${WORK_DIR}/demo/sample-rectified.png")
    message(FATAL_ERROR "the installed tool's demo wrote no picture:\n${run_output}")
  endif()
endif()
