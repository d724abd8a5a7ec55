# The program's "Font" folder: the four font files it registers at start, copied at build time
# into ${CMAKE_BINARY_DIR}/bin/Font/ from free fonts that Debian packages install (the packages
# are in the Makefile's DEB_PACKAGES). The file names are the ones the program asks for; the
# contents are the nearest free fonts, and the program maps its face names onto whatever
# families they hold. A font whose package is missing is left out with a warning: the program
# starts without it.
include_guard(GLOBAL)
include(GNUInstallDirs)

set(SKARVEL_FONT_SEARCH_ROOT /usr/share/fonts CACHE PATH "Where Debian's font packages put their files")
set(SKARVEL_FONT_DIR ${CMAKE_BINARY_DIR}/bin/Font)
set(SKARVEL_FONT_FILES "")

# skarvel_font(<file in Font/> <package> <candidate under the search root>...): the first
# candidate that exists is copied.
function(skarvel_font target package)
  set(source "")
  foreach(candidate IN LISTS ARGN)
    if(EXISTS ${SKARVEL_FONT_SEARCH_ROOT}/${candidate})
      set(source ${SKARVEL_FONT_SEARCH_ROOT}/${candidate})
      break()
    endif()
  endforeach()
  if(NOT source)
    message(WARNING "Font/${target} is left out: install the Debian package ${package}")
    return()
  endif()
  set(output ${SKARVEL_FONT_DIR}/${target})
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SKARVEL_FONT_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${output}
    DEPENDS ${source}
    COMMENT "Font/${target} from ${source}"
    VERBATIM)
  set(SKARVEL_FONT_FILES ${SKARVEL_FONT_FILES} ${output} PARENT_SCOPE)
endfunction()

if(IS_SYMLINK ${SKARVEL_FONT_DIR})
  # A Font folder of the source tree is linked in instead; never copy into the sources.
  message(STATUS "Font/ is linked from the source tree; no fonts are copied")
  return()
endif()

skarvel_font(Simplified_Chinese.ttf fonts-wqy-microhei
  truetype/wqy/wqy-microhei.ttc
  opentype/noto/NotoSansCJK-Regular.ttc)
# The Latin face of the window's texts is a Verdana: DejaVu Sans is its free cousin (Bitstream
# Vera, which it extends, was drawn to the same wide, open screen proportions).
skarvel_font(Corvane-Regular.otf fonts-dejavu-core
  truetype/dejavu/DejaVuSans.ttf
  opentype/cantarell/Cantarell-Regular.otf)
skarvel_font(NotoSansThai-Regular.ttf fonts-noto-ui-core
  truetype/noto/NotoSansThai-Regular.ttf
  truetype/noto/NotoSansThaiUI-Regular.ttf)
skarvel_font(NotoSansCJKtc-Regular.otf fonts-noto-cjk
  opentype/noto/NotoSansCJKtc-Regular.otf
  opentype/noto/NotoSansCJK-Regular.ttc)

add_custom_target(skarvel_fonts ALL DEPENDS ${SKARVEL_FONT_FILES})
if(SKARVEL_FONT_FILES)
  install(FILES ${SKARVEL_FONT_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/skarvel/Font)
endif()
