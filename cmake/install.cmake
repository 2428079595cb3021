# Installation and the Debian package: the programs in bin/, the man pages in
# share/man, and the examples, sample configuration, copyright and changelog
# in share/doc/vyx/. `cpack -G DEB` in the build folder makes the .deb;
# scripts/package.sh makes the one to ship, hardened, and lintian checks it
# in CI.
#
# To add to the package: a program goes in VYX_PROGRAMS (it is then built
# with the package's hardening flags and stripped like the others) and gets a
# man page in man/ (lintian warns of a program without one). Data that is
# the same on every architecture (a DOS driver, an editor's syntax file) goes
# under ${CMAKE_INSTALL_DATADIR}, in share/vyx or where its user looks for it
# (share/vim/vimfiles/syntax), never in bin/ or lib/, installed with
# install(FILES) so it is not executable. Files under a licence other than
# the project's get a `Files:` paragraph of their own in cmake/copyright.in.
# Run `lintian -I build-deb/vyx_*.deb` after the change: CI fails on an
# error, a warning or a hardening-* tag. The one override allowed is
# hardening-no-fortify-functions for a program that calls no function glibc
# can fortify (`readelf --dyn-syms` shows no __*_chk and no memcpy, strcpy,
# snprintf or the like): a line in share/lintian/overrides/vyx with that
# reason in a comment above it.
include(GNUInstallDirs)

# The version the package carries; CHANGELOG.md's newest section must match.
set(VYX_VERSION 2.10)
# The package's maintainer, also the signer of its changelog entries: a role
# address (lintian wants a real mail host, and no person's name belongs
# here). example.org delivers nowhere: whoever distributes the package sets
# their own, e.g. -DVYX_MAINTAINER="BBS Packagers <bbs@example.net>".
set(VYX_MAINTAINER "VYX Maintainers <maintainers@vyx.example.org>" CACHE STRING
  "Maintainer field of the Debian package and signer of its changelog")

# Man pages and the changelog ship compressed.
find_program(GZIP gzip REQUIRED)

set(VYX_PROGRAMS vyx vyx-check doscmd purgedir)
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
# A stripped install (the package, `cmake --install --strip`) loses what
# Debian's own packages lose: with the symbols, the compilers' version notes.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${VYX_PROGRAMS})
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")

# vyx-web's pages, read at its start, and a systemd unit for it (not
# enabled: the sysop sets its user first).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/web/pages/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vyx/web)
install(FILES ${CMAKE_SOURCE_DIR}/web/vyx-web.service DESTINATION lib/systemd/system)
target_compile_definitions(vyx_pc_sysop PRIVATE
  VYX_INSTALLED_WEB_PAGES="${CMAKE_INSTALL_FULL_DATADIR}/vyx/web")

# With COMSPEC unset, vyx runs the doscmd beside itself, or else this one, so
# a build folder and an installed copy each find their own.
# A DOS program's FOSSIL driver and launcher likewise: beside vyx, else where
# the package puts them.
target_compile_definitions(vyx_pc_dos PRIVATE
  VYX_INSTALLED_DOSCMD="${CMAKE_INSTALL_FULL_BINDIR}/doscmd"
  VYX_INSTALLED_DOSDOOR="${CMAKE_INSTALL_FULL_DATADIR}/vyx/dos")

# Man pages: scdoc sources in man/, built to roff and compressed as Debian
# ships them.
option(VYX_MAN "Build and install the man pages (needs scdoc)" ON)
if(VYX_MAN)
  find_program(SCDOC scdoc REQUIRED)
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

# Vim's syntax colouring and file-type detection for scripts, where Vim
# looks for the system's own additions.
foreach(kind syntax ftdetect)
  install(FILES ${CMAKE_SOURCE_DIR}/editors/vim/${kind}/yex.vim
    DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles/${kind})
endforeach()

# The copyright file in Debian's machine-readable format, from LICENSE: its
# copyright line, then the licence text as the `License:` paragraph's body
# (every line indented, an empty one written " .").
file(READ ${CMAKE_SOURCE_DIR}/LICENSE VYX_LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
if(NOT VYX_LICENSE MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: no line \"Copyright (c) YEAR HOLDER\" before the licence text")
endif()
set(VYX_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" VYX_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" VYX_LICENSE_TEXT "${VYX_LICENSE_TEXT}")
string(REPLACE "\n" "\n " VYX_LICENSE_TEXT " ${VYX_LICENSE_TEXT}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/copyright.in ${CMAKE_BINARY_DIR}/deb/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/deb/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog in Debian's format, made from CHANGELOG.md at build time and
# compressed as Debian ships it (-n: no name or time stamp, so a rebuild
# gives the same bytes).
set(VYX_CHANGELOG ${CMAKE_BINARY_DIR}/deb/changelog)
add_custom_command(OUTPUT ${VYX_CHANGELOG} ${VYX_CHANGELOG}.gz
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/CHANGELOG.md
    -DOUTPUT=${VYX_CHANGELOG} -DPACKAGE=vyx -DVERSION=${VYX_VERSION}
    -DMAINTAINER=${VYX_MAINTAINER} -P ${CMAKE_SOURCE_DIR}/cmake/changelog.cmake
  COMMAND ${GZIP} -9nc ${VYX_CHANGELOG} > ${VYX_CHANGELOG}.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md ${CMAKE_SOURCE_DIR}/cmake/changelog.cmake
  VERBATIM)
add_custom_target(changelog ALL DEPENDS ${VYX_CHANGELOG}.gz)
install(FILES ${VYX_CHANGELOG}.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Debian package. Its files go where the build was configured to put
# them (scripts/package.sh configures /usr), so the doscmd path compiled
# into vyx is the one the package installs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vyx)
set(CPACK_PACKAGE_VERSION ${VYX_VERSION})
set(CPACK_PACKAGE_VENDOR "VYX")
set(CPACK_PACKAGE_CONTACT "${VYX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door running YEX batch-language scripts")
# Lines of at most 80 columns; an empty line separates paragraphs.
set(CPACK_PACKAGE_DESCRIPTION "VYX is a door program for bulletin board systems: a BBS starts it for one
connected caller with a node number and a script, and VYX runs the script
for that caller: variables, labels, loops, subroutines, conditions, timed
input, text files and DOS command lines.

It learns who the caller is and how much time is left from the drop file of
any of twelve BBS types: DOOR32.SYS, DOOR.SYS, CHAIN.TXT, CALLINFO.BBS,
PCBOARD.SYS in two layouts, DORINFOn.DEF, the RBBS MESSAGES file and the four
Spitfire files. The caller's line is a socket, standard I/O (or the
pseudo-terminal of a TELNET server), a serial device, or the socket that
DOOR32.SYS names; a socket may speak TELNET.

With vyx-monitor the sysop lists the running sessions and watches any node
live, with its status line, to chat with the caller or change the caller's
time; vyx-web shows the same in a browser: the node list and each node's
live screen, with the sysop's keys and chat. A session log records each
session's start, DOS lines, chats, time changes and end. vyx-check checks
scripts as the door does, without running them, each fault with its line in
the file.")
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
# DOS doors run under the emulator.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "dosbox")
set(CPACK_STRIP_FILES ON)
include(CPack)
