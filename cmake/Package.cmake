# `make package`: a Debian package of what cmake/Install.cmake installs, under /usr.
include_guard(GLOBAL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skarvel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Skarvel")
set(CPACK_PACKAGE_CONTACT "Skarvel QX400-RGB developers <devel@skarvel.io>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configuration centre of the Skarvel QX400-RGB mouse, keyboard, mouse pad and headset")
set(CPACK_PACKAGE_DESCRIPTION
    "Finds the Skarvel QX400-RGB devices, follows them as they are plugged in and switched
between cable and receiver, and writes what they keep in their own memory: key functions,
macros, recoil patterns, sensitivity stages, report rate, lighting and per-key colours.
It comes as a window (skarvel) and a command-line tool for scripts (skarvelctl).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs link come from dpkg-shlibdeps. What the programs load by
# name at run time cannot be seen there: Qt's platform plugins (the window on X11 and Wayland).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Qt's own dialogs (the file dialogs) in the chosen language.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
