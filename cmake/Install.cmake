# cmake --install: the three libraries, the public headers, the ordx tool,
# pkg-config files and a CMake package config with ordx:: targets.
include(CMakePackageConfigHelpers)

install(TARGETS ordxhost ordxmgr lexorn
        EXPORT ordxTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES include/ordxhost.h include/ordxmgr.h include/lexorn.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(ORDX_BUILD_TOOLS)
  install(TARGETS ordx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(ordx_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ordx)
install(EXPORT ordxTargets NAMESPACE ordx:: DESTINATION ${ordx_cmake_dir})
configure_package_config_file(
    ${PROJECT_SOURCE_DIR}/cmake/ordxConfig.cmake.in
    ${PROJECT_BINARY_DIR}/ordxConfig.cmake
    INSTALL_DESTINATION ${ordx_cmake_dir})
write_basic_package_version_file(
    ${PROJECT_BINARY_DIR}/ordxConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ordxConfig.cmake
              ${PROJECT_BINARY_DIR}/ordxConfigVersion.cmake
        DESTINATION ${ordx_cmake_dir})

# pkg-config: ordxmgr and lexorn each require ordxhost, whose header they
# include and whose functions make their arguments. The prefix is found from
# the .pc file's own place, so the package works wherever --prefix put it.
file(RELATIVE_PATH ordx_pc_relative_prefix
     "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" ordx_pc_relative_prefix
       "${ordx_pc_relative_prefix}")
foreach(pc ordxhost ordxmgr lexorn)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in
                 ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
