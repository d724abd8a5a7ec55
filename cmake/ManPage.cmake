# Writes skarvelctl's manual page from its own --help text, so that the two never disagree.
#
#   cmake -DPROGRAM=<skarvelctl> -DOUTPUT=<skarvelctl.1.gz> -DVERSION=<x.y.z> -P ManPage.cmake
#
# The help text's first line is the synopsis; the rest is kept as it is laid out (a no-fill
# block), with the roff escapes a plain text needs. The page is written compressed, as Debian
# installs manual pages.
foreach(required PROGRAM OUTPUT VERSION)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "ManPage.cmake needs -D${required}=...")
  endif()
endforeach()

execute_process(
  COMMAND ${PROGRAM} --help
  OUTPUT_VARIABLE help
  RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "${PROGRAM} --help failed (${result})")
endif()

# roff: a backslash is written \e; a line starting with a dot or an apostrophe would be a request.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(REPLACE "-" "\\-" help "${help}")

string(REGEX MATCH "^Usage: [^\n]*" usage "${help}")
string(REGEX REPLACE "^Usage: [^\n]*\n\n?" "" body "${help}")
string(REGEX REPLACE "^Usage: skarvelctl " "" usage "${usage}")

set(page ".TH SKARVELCTL 1 \"\" \"skarvel ${VERSION}\" \"User Commands\"
.SH NAME
skarvelctl \\- read and change the settings of Skarvel QX400\\-RGB devices
.SH SYNOPSIS
.B skarvelctl
${usage}
.SH DESCRIPTION
.B skarvelctl
reads and changes every setting of the Skarvel QX400\\-RGB mouse, keyboard, mouse pad and headset
that the window,
.BR skarvel ,
changes, from scripts and the terminal.
.PP
.nf
${body}.fi
.SH FILES
.TP
.I $XDG_DATA_HOME/Skarvel QX400\\-RGB/
profiles, macros and recoil patterns of each kind of device
.TP
.I /usr/share/skarvel/
factory data, skin and fonts
.TP
.I /usr/lib/udev/rules.d/70\\-skarvel.rules
lets the person at the seat open the devices without root
")

get_filename_component(dir "${OUTPUT}" DIRECTORY)
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${page}")
if(OUTPUT MATCHES "\\.gz$")
  # gzip -n: no name or time stamp inside, so the same help text gives the same bytes.
  execute_process(COMMAND gzip -9 -n -f "${plain}" RESULT_VARIABLE zipped)
  if(NOT zipped EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${plain}")
  endif()
endif()
