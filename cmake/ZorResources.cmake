# How a program gets its start-up code and its compiled resources on each host.
#
# zor_add_program_entry(target [start-file])
#   Windows: a GUI-subsystem program with no extra DLLs, whose entry point
#            restricts the DLL search before the C runtime starts and calls
#            WinMain (src/platform/windows). A test may give its own start
#            file, which defines the entry point ZorProcessStart.
#   Linux:   the host's main(), which calls WinMain.
# zor_windows_time_stamp(target)   (Windows)
#   The program's header carries the time of the sources, never the clock's.
# zor_windows_gui_program(target)   (Windows)
#   A GUI-subsystem program with no extra DLLs, entered through the C
#   runtime's start-up code and WinMain; its entry point is the runtime's.
# zor_add_resources(target rc-file)
#   Windows: the .rc goes through windres and is linked in.
#   Linux:   the .rc is compiled into a .res and embedded in the program, where
#            the host's resource loader finds it for GetModuleHandleA(NULL).
# zor_add_windows_program_resources(target rc-file [WITHOUT_ACTIVE_CODE_PAGE])   (Windows)
#   The setup program's resources with its manifest and version (see below).
# zor_windows_resource_files(dir architecture)
#   The generated files that the Windows program's resource script includes.
# zor_compile_res(target rc-file out-var [include-dir...])   (Linux)
#   Compiles the .rc into a .res file in the build tree before `target` is
#   built and sets out-var to its path.

# zor_windows_resource_files(dir architecture [WITHOUT_ACTIVE_CODE_PAGE])
#   Generates into `dir` what res/setup-windows.rc includes besides res/:
#   zor_version.h (the project version) and zor-setup.exe.manifest (for the
#   manifest architecture `architecture`: amd64 or x86). WITHOUT_ACTIVE_CODE_PAGE
#   leaves the manifest's activeCodePage line out, for a test program that
#   runs as on a Windows that ignores it (before Windows 10 1903).
function(zor_windows_resource_files dir architecture)
  set(ZOR_VERSION_BUILD 0)
  if(PROJECT_VERSION_TWEAK)
    set(ZOR_VERSION_BUILD ${PROJECT_VERSION_TWEAK})
  endif()
  set(ZOR_VERSION_QUAD ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${ZOR_VERSION_BUILD})
  set(ZOR_MANIFEST_ARCHITECTURE ${architecture})
  configure_file(${PROJECT_SOURCE_DIR}/res/version.h.in ${dir}/zor_version.h @ONLY)
  if("WITHOUT_ACTIVE_CODE_PAGE" IN_LIST ARGN)
    configure_file(${PROJECT_SOURCE_DIR}/res/zor-setup.exe.manifest.in ${dir}/with-active-code-page.manifest @ONLY)
    file(READ ${dir}/with-active-code-page.manifest manifest)
    set(line_pattern "[ \t]*<activeCodePage [^\n]*</activeCodePage>\n")
    string(REGEX MATCHALL "${line_pattern}" lines "${manifest}")
    list(LENGTH lines count)
    if(NOT count EQUAL 1)
      message(FATAL_ERROR "The manifest has ${count} activeCodePage lines, not one")
    endif()
    string(REGEX REPLACE "${line_pattern}" "" manifest "${manifest}")
    file(CONFIGURE OUTPUT ${dir}/zor-setup.exe.manifest CONTENT "${manifest}")
  else()
    configure_file(${PROJECT_SOURCE_DIR}/res/zor-setup.exe.manifest.in ${dir}/zor-setup.exe.manifest @ONLY)
  endif()
endfunction()

if(WIN32)
  # WinMain as the linker sees it: 32-bit x86 decorates a stdcall function with
  # a leading underscore and the bytes of its arguments.
  # The same for the process start, a C function.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(ZOR_WINMAIN_SYMBOL _WinMain@16)
    set(ZOR_PROCESS_START_SYMBOL _ZorProcessStart)
  else()
    set(ZOR_WINMAIN_SYMBOL WinMain)
    set(ZOR_PROCESS_START_SYMBOL ZorProcessStart)
  endif()

  # zor_windows_time_stamp(target): the linker writes the time of the sources
  # into the program's header (it takes SOURCE_DATE_EPOCH from the link's
  # environment), and the program is linked again when that time changes.
  function(zor_windows_time_stamp target)
    add_dependencies(${target} zor_source_date_epoch)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZOR_SOURCE_DATE_EPOCH_FILE})
    set_property(TARGET ${target} PROPERTY RULE_LAUNCH_LINK
                 "sh ${PROJECT_SOURCE_DIR}/cmake/with-source-date-epoch.sh ${ZOR_SOURCE_DATE_EPOCH_FILE}")
  endfunction()

  # zor_windows_program_code(target): the Windows program's own code, which
  # links no C++ runtime: no exceptions and no run-time type information
  # (nothing to unwind, nothing for the runtime's personality or type tables
  # to describe). On x86 it carries no DWARF unwind tables either: only GCC's
  # own unwinder reads them, and nothing here throws. (x64 keeps its unwind
  # data: Windows itself walks the stack of a 64-bit program through it.)
  function(zor_windows_program_code target)
    target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions;-fno-rtti>" "$<$<COMPILE_LANGUAGE:C,CXX>:-ffunction-sections;-fdata-sections>")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:C,CXX>:-fno-asynchronous-unwind-tables>")
    endif()
  endfunction()

  # zor_windows_gui_program(target): a setup program. It links mingw-w64's
  # start-up code (ZOR_MINGW_STARTUP) and its C runtime (on the system's
  # msvcrt.dll), and nothing of the compiler's runtime: not its start-up
  # files (which register unwind tables for exceptions) nor its library;
  # the one helper the code calls from there, the stack probe, is the
  # program's own (src/platform/windows/stack_probe.cpp).
  function(zor_windows_gui_program target)
    set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
    zor_windows_time_stamp(${target})
    # WinMain lives in a static library, which the linker scans before the
    # start-up code that calls it: ask for it up front so that it is pulled in.
    target_link_options(${target} PRIVATE -nostartfiles -nodefaultlibs ${ZOR_MINGW_STARTUP}
                        -Wl,--undefined=${ZOR_WINMAIN_SYMBOL})
    target_link_libraries(${target} PRIVATE zor_stack_probe)
  endfunction()

  function(zor_add_program_entry target)
    set(start ${PROJECT_SOURCE_DIR}/src/platform/windows/process_start.cpp)
    if(ARGC GREATER 1)
      set(start ${ARGV1})
    endif()
    zor_windows_gui_program(${target})
    target_sources(${target} PRIVATE ${start})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PRIVATE zor_dll_search)
    target_link_options(${target} PRIVATE -Wl,--entry=${ZOR_PROCESS_START_SYMBOL} -Wl,--gc-sections)
    zor_warnings(${target})
    zor_windows_program_code(${target})
  endfunction()

  function(zor_add_resources target rc)
    target_sources(${target} PRIVATE ${rc})
  endfunction()

  # zor_add_windows_program_resources(target rc)
  #   The program's resources on Windows: `rc` (which includes setup.rc) with
  #   the application manifest and the version resource, whose generated files
  #   (zor_windows_resource_files) are found through the include folders.
  function(zor_add_windows_program_resources target rc)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
      set(architecture amd64)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
      set(architecture x86)
    else()
      message(FATAL_ERROR "No manifest architecture for the processor ${CMAKE_SYSTEM_PROCESSOR}")
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
    zor_windows_resource_files(${dir} ${architecture} ${ARGN})
    target_sources(${target} PRIVATE ${rc})
    # windres looks for included headers and for the manifest file in the
    # include folders.
    target_include_directories(${target} PRIVATE ${dir} ${PROJECT_SOURCE_DIR}/res)
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target} PROPERTIES
      OBJECT_DEPENDS "${dir}/zor-setup.exe.manifest;${dir}/zor_version.h;${PROJECT_SOURCE_DIR}/res/setup.rc")
  endfunction()
else()
  function(zor_add_program_entry target)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/platform/qt/program_main.cpp)
  endfunction()

  # The resource compiler: llvm-rc, else MinGW-w64's windres in .res mode. Both
  # run the C preprocessor over the script, so #include and #define work. The
  # script is read as UTF-8, the ANSI code page of the Linux host.
  find_program(ZOR_LLVM_RC NAMES llvm-rc llvm-rc-14 DOC "LLVM resource compiler")
  find_program(ZOR_WINDRES NAMES x86_64-w64-mingw32-windres windres DOC "GNU resource compiler")
  set(ZOR_EMBED_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/ZorEmbedResources.cmake)

  # Adds the rule that compiles `rc` into the .res file `out`. It is rebuilt
  # when the script or a header beside it changes.
  # Further include folders may follow `out`.
  function(_zor_res_rule rc out)
    get_filename_component(rc_abs "${rc}" ABSOLUTE)
    get_filename_component(rc_dir "${rc_abs}" DIRECTORY)
    file(GLOB rc_headers CONFIGURE_DEPENDS "${rc_dir}/*.h")
    set(includes -I ${rc_dir})
    foreach(include IN LISTS ARGN)
      list(APPEND includes -I ${include})
      file(GLOB generated CONFIGURE_DEPENDS "${include}/*")
      list(APPEND rc_headers ${generated})
    endforeach()
    if(ZOR_LLVM_RC)
      # llvm-rc preprocesses only through clang, which a machine that builds
      # with g++ need not have: the C compiler of the build preprocesses the
      # script, and llvm-rc compiles what comes out. llvm-rc takes options
      # with a slash as well as a dash, so an input path such as /ci/... or
      # /data/... would be read as /C or /D: "--" ends the options before it.
      set(compile ${CMAKE_C_COMPILER} -E -P -x c -DRC_INVOKED ${includes} -o ${out}.rc ${rc_abs}
          COMMAND ${ZOR_LLVM_RC} -no-cpp /C 65001 ${includes} -fo ${out} -- ${out}.rc)
    elseif(ZOR_WINDRES)
      set(compile ${ZOR_WINDRES} -c 65001 ${includes} -O res -o ${out} ${rc_abs})
    else()
      message(FATAL_ERROR "Compiling ${rc} needs llvm-rc or windres; neither is on the PATH")
    endif()
    get_filename_component(out_dir "${out}" DIRECTORY)
    get_filename_component(out_name "${out}" NAME)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${compile}
      DEPENDS ${rc_abs} ${rc_headers}
      COMMENT "Compiling resources ${out_name}"
      VERBATIM)
  endfunction()

  # zor_compile_res(target rc out_var [include_dir...]): compiles `rc` into a
  # .res in the build tree before `target` is built, and sets `out_var` to its
  # path (for tests that read compiled resources).
  function(zor_compile_res target rc out_var)
    get_filename_component(rc_name "${rc}" NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_res/${rc_name}.res)
    _zor_res_rule(${rc} ${out} ${ARGN})
    add_custom_target(${target}_${rc_name}_res DEPENDS ${out})
    add_dependencies(${target} ${target}_${rc_name}_res)
    set(${out_var} ${out} PARENT_SCOPE)
  endfunction()

  # The .res becomes a generated source of the target: the bytes as an array
  # and a static object that registers them. Being a source of the target
  # itself, not of a library, the registration cannot be dropped by the linker.
  function(zor_add_resources target rc)
    get_filename_component(rc_name "${rc}" NAME_WE)
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded)
    set(res ${dir}/${rc_name}.res)
    set(cpp ${dir}/${rc_name}_res.cpp)
    _zor_res_rule(${rc} ${res})
    add_custom_command(
      OUTPUT ${cpp}
      COMMAND ${CMAKE_COMMAND} -DRES=${res} -DOUT=${cpp} -P ${ZOR_EMBED_RESOURCES_SCRIPT}
      DEPENDS ${res} ${ZOR_EMBED_RESOURCES_SCRIPT}
      COMMENT "Embedding resources ${rc_name}.res"
      VERBATIM)
    target_sources(${target} PRIVATE ${cpp})
    target_link_libraries(${target} PRIVATE zor_resources)
  endfunction()
endif()
