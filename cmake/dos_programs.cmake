# The programs that run inside the emulator for a DOS door: the FOSSIL driver
# and the launcher, written in NASM and assembled beside vyx in the build
# folder (VYX_DOS_BUILD_DIR), installed as data that is the same on every
# architecture, in share/vyx/dos (VYX_DOS_INSTALL_DIR). They are DOS
# programs, not a layer of the door: no C++ includes them or links them.
include(GNUInstallDirs)
find_program(VYX_NASM nasm REQUIRED)

set(VYX_DOS_BUILD_DIR ${CMAKE_BINARY_DIR})
set(VYX_DOS_INSTALL_DIR ${CMAKE_INSTALL_FULL_DATADIR}/vyx/dos)

# One .COM program from one source; the .inc files beside the source are
# its includes.
function(vyx_dos_program target source output)
  get_filename_component(dir ${source} DIRECTORY)
  get_filename_component(out_dir ${output} DIRECTORY)
  file(GLOB includes CONFIGURE_DEPENDS ${dir}/*.inc)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${VYX_NASM} -f bin -w+all -I ${dir}/ -o ${output} ${source}
    DEPENDS ${source} ${includes}
    COMMENT "Assembling ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()

vyx_dos_program(dos_fossil ${CMAKE_SOURCE_DIR}/dosdoor/fossil.asm
  ${VYX_DOS_BUILD_DIR}/VYXFOSSL.COM)
vyx_dos_program(dos_launch ${CMAKE_SOURCE_DIR}/dosdoor/launch.asm
  ${VYX_DOS_BUILD_DIR}/VYXLAUNC.COM)
install(FILES ${VYX_DOS_BUILD_DIR}/VYXFOSSL.COM ${VYX_DOS_BUILD_DIR}/VYXLAUNC.COM
  DESTINATION ${CMAKE_INSTALL_DATADIR}/vyx/dos)
