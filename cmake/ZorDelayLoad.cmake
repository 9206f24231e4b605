# zor_delay_load_library(target dll FUNCTION:ARGUMENT_BYTES...)   (Windows)
#   An import library, `target`, that binds the listed functions of `dll`
#   on their first call instead of at load time: MinGW-w64's dlltool makes it
#   from a module definition written here. The delay-load helper
#   (__delayLoadHelper2) comes from the MinGW-w64 runtime. On 32-bit x86 the
#   functions are stdcall: the linker sees "_Name@BYTES", the DLL exports
#   "Name".
#
#   Each function's thunk is asked for by name when a program links the
#   library. The slot that a call through __imp_Name reads starts out holding
#   the address of that thunk, which hands the slot to the helper; but the
#   32-bit linker (GNU ld's i386 PE emulation) drops the code section of an
#   import library member when nothing refers to its symbol, taking it for
#   the unused jump stub of a function called through its __imp_ slot. A
#   function declared dllimport (GetDpiForWindow, in winuser.h) is called only
#   that way, so its thunk was dropped and its slot held 0: the first call
#   jumped to address 0. Functions called by their own name (the LZ functions,
#   which lzexpand.h does not declare dllimport) kept theirs.
#   (tests/windows_resources/check_call_slots.py reads every slot a program
#   calls through.)
function(zor_delay_load_library target dll)
  set(dir ${CMAKE_BINARY_DIR}/delay-load)
  set(def ${dir}/${target}.def)
  set(lib ${dir}/lib${target}.a)
  set(exports "")
  set(thunks "")
  foreach(entry IN LISTS ARGN)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 bytes)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      string(APPEND exports "    ${name}@${bytes}\n")
      list(APPEND thunks "LINKER:--undefined=_${name}@${bytes}")
    else()
      string(APPEND exports "    ${name}\n")
      list(APPEND thunks "LINKER:--undefined=${name}")
    endif()
  endforeach()
  # Written only when it changes, so that the library is not made again
  # at each configure.
  file(CONFIGURE OUTPUT ${def} CONTENT "LIBRARY ${dll}\nEXPORTS\n${exports}" @ONLY)
  set(kill_at "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(kill_at --kill-at)
  endif()
  add_custom_command(
    OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${lib}
    COMMAND ${ZOR_DLLTOOL} --input-def ${def} --dllname ${dll} ${kill_at} --output-delaylib ${lib}
    DEPENDS ${def}
    WORKING_DIRECTORY ${dir}
    COMMENT "Making the delay-load library of ${dll}"
    VERBATIM)
  add_custom_target(${target}_library DEPENDS ${lib})
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${lib} INTERFACE_LINK_OPTIONS "${thunks}")
  add_dependencies(${target} ${target}_library)
endfunction()
