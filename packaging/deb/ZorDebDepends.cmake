# Run by cpack once it has staged the files (CPACK_PRE_BUILD_SCRIPTS): for the
# .deb, adds to its Depends the packages of the libraries that its programs
# and setup's Wayland dialog module link, as dpkg-shlibdeps finds them.
#
# CPack's own CPACK_DEBIAN_PACKAGE_SHLIBDEPS would find the same, but it also
# gives every package with a library in or under /usr/lib a postinst and a
# postrm that run ldconfig. The dialog module lies in /usr/lib/zor-setup, a
# folder of the program's own that the dynamic loader never searches (setup
# loads the module by its full path): there is nothing for ldconfig to do, and
# the package has no maintainer scripts at all.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

find_program(ZOR_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT ZOR_DPKG_SHLIBDEPS)
  message(FATAL_ERROR "dpkg-shlibdeps is not installed (Debian package dpkg-dev): the .deb's dependencies cannot be found")
endif()

# Every ELF file that was staged.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
set(binaries)
foreach(file IN LISTS staged)
  if(NOT IS_SYMLINK "${file}")
    file(READ "${file}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      list(APPEND binaries "${file}")
    endif()
  endif()
endforeach()
if(NOT binaries)
  message(FATAL_ERROR "no program was staged in ${CPACK_TEMPORARY_DIRECTORY}")
endif()

# dpkg-shlibdeps reads debian/control of its working folder, which stays out
# of the staged files.
set(work "${CPACK_TOPLEVEL_DIRECTORY}/shlibdeps")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/debian")
file(WRITE "${work}/debian/control" "")
execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${ZOR_DPKG_SHLIBDEPS} -O ${binaries}
                WORKING_DIRECTORY "${work}"
                OUTPUT_VARIABLE substitutions
                ERROR_VARIABLE errors
                RESULT_VARIABLE result)
file(REMOVE_RECURSE "${work}")
if(NOT result EQUAL 0 OR NOT substitutions MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps failed (${result}): ${errors}")
endif()
set(libraries "${CMAKE_MATCH_1}")
if(CPACK_DEBIAN_PACKAGE_DEPENDS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${libraries}, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${libraries}")
endif()
message(STATUS "The .deb depends on: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
