# Installation and the Debian package: the programs in bin/, the man pages in
# share/man, and the examples and sample configuration in share/doc/vyx/.
# `cpack -G DEB` in the build folder (or scripts/package.sh) makes the .deb.
include(GNUInstallDirs)

set(VYX_PROGRAMS vyx doscmd purgedir)
# vyx-monitor, under its own target name or the folder's.
set(VYX_MONITOR "")
foreach(candidate vyx-monitor monitor)
  if(TARGET ${candidate} AND NOT VYX_MONITOR)
    set(VYX_MONITOR ${candidate})
    list(APPEND VYX_PROGRAMS ${candidate})
  endif()
endforeach()
if(TARGET vyx-web)
  list(APPEND VYX_PROGRAMS vyx-web)
endif()
install(TARGETS ${VYX_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# vyx-web's pages, read at its start.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/web/pages/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vyx/web)
target_compile_definitions(vyx_pc PRIVATE
  VYX_INSTALLED_WEB_PAGES="${CMAKE_INSTALL_FULL_DATADIR}/vyx/web")

# With COMSPEC unset, vyx runs the doscmd beside itself, or else this one, so
# a build folder and an installed copy each find their own.
target_compile_definitions(vyx_pc PRIVATE
  VYX_INSTALLED_DOSCMD="${CMAKE_INSTALL_FULL_BINDIR}/doscmd")

# Man pages: scdoc sources in man/, built to roff and compressed as Debian
# ships them.
option(VYX_MAN "Build and install the man pages (needs scdoc)" ON)
if(VYX_MAN)
  find_program(SCDOC scdoc REQUIRED)
  find_program(GZIP gzip REQUIRED)
  file(GLOB MAN_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.scd)
  set(MAN_PAGES)
  foreach(source ${MAN_SOURCES})
    get_filename_component(page ${source} NAME_WLE)  # vyx.1
    string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
    if(page STREQUAL "vyx-monitor.1" AND NOT VYX_MONITOR)
      continue()
    endif()
    set(roff ${CMAKE_BINARY_DIR}/man/${page})
    add_custom_command(OUTPUT ${roff} ${roff}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${SCDOC} < ${source} > ${roff}
      COMMAND ${GZIP} -9nc ${roff} > ${roff}.gz
      DEPENDS ${source} VERBATIM)
    list(APPEND MAN_PAGES ${roff})
    install(FILES ${roff}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  add_custom_target(man ALL DEPENDS ${MAN_PAGES})
  if(VYX_TESTS)
    add_test(NAME man_pages_render COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-man.sh ${MAN_PAGES})
  endif()
endif()

# Examples: scripts, drop-file samples and the sample configuration.
# Scripts keep their execute bits (the drop-file makers, a login wrapper).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
  USE_SOURCE_PERMISSIONS
  PATTERN ".gitignore" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its files go where the build was configured to put
# them (scripts/package.sh configures /usr), so the doscmd path compiled
# into vyx is the one the package installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vyx)
set(CPACK_PACKAGE_VERSION 2.10)
set(CPACK_PACKAGE_VENDOR "VYX")
set(CPACK_PACKAGE_CONTACT "VYX maintainers <vyx@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door running YEX batch-language scripts")
set(CPACK_PACKAGE_DESCRIPTION "VYX is a door program for bulletin board systems: a BBS starts it for one
connected caller with a node number and a script. It reads the caller from
the BBS's drop file (DOOR.SYS, DORINFO1.DEF, PCBOARD.SYS, CHAIN.TXT,
CALLINFO.BBS and the Spitfire files), serves the caller on a serial line,
standard I/O or a TELNET socket, shows the session to the sysop with a
status line, and runs the script: variables, labels, loops, subroutines,
conditions, timed input, text files and DOS command lines.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps declares the libraries the programs link (ncurses, the
# C++ runtime) with their versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# vyx-web draws the node's screen with the console's VGA font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "console-data")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "inetutils-telnetd | telnetd")
set(CPACK_STRIP_FILES ON)
include(CPack)
