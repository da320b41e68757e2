# A host program built against an installed tree (find_package and pkg-config).
set(PW_CONSUMER_FLAGS "")
if(PW_SANITIZE)
  set(PW_CONSUMER_FLAGS "-fsanitize=address,undefined")
endif()
add_test(NAME install.consumer
         COMMAND ${CMAKE_COMMAND} "-DBINARY_DIR=${PROJECT_BINARY_DIR}"
                 "-DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/install-consumer"
                 "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/install-test" "-DCXX=${CMAKE_CXX_COMPILER}"
                 "-DCXX_FLAGS=${PW_CONSUMER_FLAGS}" -P "${CMAKE_CURRENT_SOURCE_DIR}/install-consumer/RunInstallTest.cmake")
set_tests_properties(install.consumer PROPERTIES TIMEOUT 300)
