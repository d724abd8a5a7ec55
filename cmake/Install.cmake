# Where an installed skarvel puts its files (FHS, under CMAKE_INSTALL_PREFIX, /usr in the package):
#   bin/skarvel, bin/skarvelctl
#   share/skarvel/{DefaultData,skin,Font}     found from bin/ as ../share/skarvel
#   lib/udev/rules.d/70-skarvel.rules          device access for the person at the seat
#   share/applications, share/icons/hicolor, share/metainfo, share/man/man1
# and `make package` turns them into a Debian package (cmake/Package.cmake).
include_guard(GLOBAL)
include(GNUInstallDirs)

set(SKARVEL_APP_ID io.skarvel.QX400RGB)

install(TARGETS skarvelctl skarvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(data_dir DefaultData skin)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${data_dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/skarvel)
endforeach()
# udev reads rules from /usr/lib/udev/rules.d whatever the prefix of the rest.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/70-skarvel.rules DESTINATION lib/udev/rules.d)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${SKARVEL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${SKARVEL_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${SKARVEL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# skarvelctl's manual page, written from its --help text whenever the program changes.
set(SKARVEL_MAN_PAGE ${CMAKE_BINARY_DIR}/man/skarvelctl.1.gz)
add_custom_command(
  OUTPUT ${SKARVEL_MAN_PAGE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:skarvelctl> -DOUTPUT=${SKARVEL_MAN_PAGE}
          -DVERSION=${PROJECT_VERSION} -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
  DEPENDS skarvelctl ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
  COMMENT "Manual page of skarvelctl from its --help text"
  VERBATIM)
add_custom_target(skarvel_man_page ALL DEPENDS ${SKARVEL_MAN_PAGE})
install(FILES ${SKARVEL_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
