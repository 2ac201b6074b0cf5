# The Windows build's settings (toolchain: cmake/mingw-i686.cmake): the system headers' lean
# form, static C and C++ runtimes and thread library, so that the programs and the card
# library need nothing beside them; GoogleTest built from Debian's sources.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 UNICODE _UNICODE)
# The test programs and the card library's test build share the runtime DLLs instead: i686
# MinGW unwinds with DWARF tables, and an exception thrown in a DLL that has its own static copy
# of the unwinder ends the program instead of reaching the caller's handler. The test build's
# injected exceptions must reach the program's guards; the shipped library throws nothing
# across its boundary.
set(test_build $<BOOL:$<TARGET_PROPERTY:TORVIK_CARD_TEST>>)
add_link_options($<${test_build}:-shared-libgcc> $<$<NOT:${test_build}>:-static-libgcc>
                 $<$<NOT:${test_build}>:-static-libstdc++> $<$<NOT:${test_build}>:-static>)
file(GLOB runtime_dlls /usr/lib/gcc/i686-w64-mingw32/*-posix/libgcc_s_dw2-1.dll
     /usr/lib/gcc/i686-w64-mingw32/*-posix/libstdc++-6.dll ${CMAKE_FIND_ROOT_PATH}/lib/libwinpthread-1.dll)
file(COPY ${runtime_dlls} DESTINATION ${CMAKE_BINARY_DIR}/bin)
# The POSIX names that MinGW's C library leaves out (plat/win32/posix).
include_directories(BEFORE ${PROJECT_SOURCE_DIR}/plat/win32/posix)

set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main gmock gmock_main)
  target_compile_options(${target} PRIVATE -w)
endforeach()
