# What `cmake --install` gives host developers: both libraries and their headers, the CMake
# package `find_package(piecewise)` (targets piecewise::piecewise, hostkit::hostkit and, when
# built, piecewise::kit) and pkg-config files (piecewise.pc, hostkit.pc, piecewise-kit.pc).
# Included once the library targets exist.
include(CMakePackageConfigHelpers)

install(TARGETS hostkit EXPORT hostkitTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/hostkit/include/hostkit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        FILES_MATCHING PATTERN "*.h")
install(TARGETS piecewise EXPORT piecewiseTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_SOURCE_DIR}/piecewise/include/piecewise/PiecewiseXForm.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/piecewise)
set(PW_PACKAGE_PARTS hostkit piecewise)
if(TARGET piecewise-kit)
  install(TARGETS piecewise-kit EXPORT kitTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/kit/include/piecewise/kit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/piecewise
          FILES_MATCHING PATTERN "*.h")
  list(APPEND PW_PACKAGE_PARTS piecewise-kit)
endif()

set(PW_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/piecewise)
install(EXPORT hostkitTargets NAMESPACE hostkit:: DESTINATION ${PW_PACKAGE_DIR})
install(EXPORT piecewiseTargets NAMESPACE piecewise:: DESTINATION ${PW_PACKAGE_DIR})
if(TARGET piecewise-kit)
  install(EXPORT kitTargets NAMESPACE piecewise:: DESTINATION ${PW_PACKAGE_DIR})
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/piecewiseConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/package/piecewiseConfig.cmake
                              INSTALL_DESTINATION ${PW_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/piecewiseConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/piecewiseConfig.cmake
              ${PROJECT_BINARY_DIR}/package/piecewiseConfigVersion.cmake
        DESTINATION ${PW_PACKAGE_DIR})

# Relocatable: the prefix is found from where the .pc file lies, so `--prefix` at install time works.
file(RELATIVE_PATH PW_PC_TO_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
set(PW_PC_PREFIX "\${pcfiledir}/${PW_PC_TO_PREFIX}")
foreach(pc ${PW_PACKAGE_PARTS})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/package/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
