# What goes with the Linux programs beside them: their manual pages, and the
# copyright and changelog files that a Debian package carries in
# /usr/share/doc/zor-setup. All three go into `cmake --install`, the .deb and
# the .tar.gz alike.
#
#   share/man/man1/zor-setup.1.gz, zor-pack.1.gz
#                          docs/man/*.1.in, with the version and the date of
#                          the changelog's latest entry
#   share/doc/zor-setup/copyright
#                          .reuse/dep5 (the repository's own licensing, in
#                          Debian's machine-readable format) followed by the
#                          text of the MIT license from LICENSE
#   share/doc/zor-setup/changelog.gz
#                          packaging/deb/changelog, in Debian's changelog format
#
# The files are compressed with `gzip -9n` (no name, no time in the header),
# so the same sources make the same bytes.

set(ZOR_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/deb/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${ZOR_CHANGELOG} ${PROJECT_SOURCE_DIR}/.reuse/dep5 ${PROJECT_SOURCE_DIR}/LICENSE)

# The latest entry: its version (first line) and its date (its trailer line,
# " -- NAME <MAIL>  Sun, 13 Dec 2026 12:00:00 +0000").
file(STRINGS ${ZOR_CHANGELOG} changelog_top LIMIT_COUNT 1)
file(STRINGS ${ZOR_CHANGELOG} changelog_trailers REGEX "^ -- ")
list(GET changelog_trailers 0 changelog_trailer)
if(NOT changelog_top MATCHES "^zor-setup \\(([^)]+)\\)"
   OR NOT changelog_trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "${ZOR_CHANGELOG}: the latest entry is not in Debian's changelog format")
endif()
string(REGEX MATCH "^zor-setup \\(([^)]+)\\)" ignored "${changelog_top}")
set(ZOR_CHANGELOG_VERSION ${CMAKE_MATCH_1})
string(REGEX MATCH "  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) " ignored
       "${changelog_trailer}")
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months ${CMAKE_MATCH_2} month)
math(EXPR month "${month} + 1")
if(month LESS 10)
  set(month 0${month})
endif()
if(day LESS 10)
  set(day 0${day})
endif()
set(ZOR_RELEASE_DATE ${year}-${month}-${day})
if(NOT ZOR_CHANGELOG_VERSION STREQUAL PROJECT_VERSION)
  message(WARNING "${ZOR_CHANGELOG}: the latest entry is for ${ZOR_CHANGELOG_VERSION}, the project is "
                  "${PROJECT_VERSION}: add an entry for this version")
endif()

set(ZOR_PACKAGE_DOCS_DIR ${PROJECT_BINARY_DIR}/package-docs)

# The copyright file: the repository's DEP-5 file, then the license it names
# in full, each line indented and each empty line a " ." as the format asks.
file(READ ${PROJECT_SOURCE_DIR}/.reuse/dep5 copyright)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(FIND "${license}" "Permission is hereby granted" start)
if(start LESS 0)
  message(FATAL_ERROR "${PROJECT_SOURCE_DIR}/LICENSE does not hold the MIT license's permission notice")
endif()
string(SUBSTRING "${license}" ${start} -1 license)
string(STRIP "${license}" license)
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
string(REGEX REPLACE "\n" "\n " license "${license}")
file(WRITE ${ZOR_PACKAGE_DOCS_DIR}/copyright.new "${copyright}\nLicense: MIT\n ${license}\n")
file(COPY_FILE ${ZOR_PACKAGE_DOCS_DIR}/copyright.new ${ZOR_PACKAGE_DOCS_DIR}/copyright ONLY_IF_DIFFERENT)
file(REMOVE ${ZOR_PACKAGE_DOCS_DIR}/copyright.new)

# Compresses SOURCE into OUTPUT (built with the programs).
set(package_docs_outputs)
function(zor_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${output}"
    VERBATIM)
  set(package_docs_outputs ${package_docs_outputs} ${output} PARENT_SCOPE)
endfunction()

foreach(page zor-setup zor-pack)
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.1.in ${ZOR_PACKAGE_DOCS_DIR}/man1/${page}.1 @ONLY)
  zor_gzip(${ZOR_PACKAGE_DOCS_DIR}/man1/${page}.1 ${ZOR_PACKAGE_DOCS_DIR}/man1/${page}.1.gz)
endforeach()
zor_gzip(${ZOR_CHANGELOG} ${ZOR_PACKAGE_DOCS_DIR}/changelog.gz)
add_custom_target(package-docs ALL DEPENDS ${package_docs_outputs})

install(FILES ${ZOR_PACKAGE_DOCS_DIR}/man1/zor-setup.1.gz ${ZOR_PACKAGE_DOCS_DIR}/man1/zor-pack.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${ZOR_PACKAGE_DOCS_DIR}/copyright ${ZOR_PACKAGE_DOCS_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zor-setup)
