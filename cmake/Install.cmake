# What `cmake --install` puts where, and the Debian package CPack makes of it:
#   bin/                      kwm-render, kwm-view, kwm-pack
#   lib/                      libkwm22.so (the module, where the tools look for it: ../lib beside
#                             their bin) and libkwmplatform.so, which the module and the tools share
#   share/kwm22/examples/     the showcase and tree worlds with their pictures, the imported model
#   share/kwm22/java/         the scripting bridge's jar, when it is built
#   share/man/man1/           a page per tool, made from its --help text
include(GNUInstallDirs)

set(KWM_TOOLS kwm-render kwm-view kwm-pack)
# Installed programs find the shared libraries beside their bin, wherever the
# prefix is; the libraries find each other in their own directory.
set_target_properties(${KWM_TOOLS} PROPERTIES INSTALL_RPATH "$ORIGIN/../lib")
set_target_properties(kwm22 kwmplatform PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${KWM_TOOLS} RUNTIME DESTINATION bin COMPONENT tools)
install(TARGETS kwm22 kwmplatform LIBRARY DESTINATION lib COMPONENT tools)

install(DIRECTORY ${KWM_EXAMPLES_DIR}/ DESTINATION share/kwm22/examples COMPONENT tools
  FILES_MATCHING PATTERN "*.kwm" PATTERN "*.png" PATTERN "*.jpg" PATTERN "*.kwa" PATTERN "*.wav" PATTERN "*.mpg"
  PATTERN "CMakeFiles" EXCLUDE)

if(TARGET kwm22_jar)
  get_target_property(kwm_jar_file kwm22_jar JAR_FILE)
  install(FILES ${kwm_jar_file} DESTINATION share/kwm22/java COMPONENT tools)
endif()

set(kwm_man_pages)
foreach(tool ${KWM_TOOLS})
  set(page ${CMAKE_BINARY_DIR}/man/${tool}.1)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${tool}> -DNAME=${tool} -DVERSION=${PROJECT_VERSION}
      -DOUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/make_man.cmake
    DEPENDS ${tool} ${PROJECT_SOURCE_DIR}/cmake/make_man.cmake
    COMMENT "Writing the man page of ${tool}"
    VERBATIM)
  list(APPEND kwm_man_pages ${page})
endforeach()
add_custom_target(kwm_man_pages ALL DEPENDS ${kwm_man_pages})
install(FILES ${kwm_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)

set(CPACK_PACKAGE_NAME kwm22)
set(CPACK_PACKAGE_VENDOR "kwm22")
set(CPACK_PACKAGE_CONTACT "kwm22 maintainers <maintainers@kwm22.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Plays streamed, compressed 3D worlds: the kwm22 module and its tools")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The package carries no debugging information (a build tree has it).
set(CPACK_STRIP_FILES TRUE)
# The libraries' own package names, found from what the programs link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
include(CPack)
