# The Windows build's settings (toolchain: cmake/mingw-i686.cmake): the system headers' lean
# form, static C and C++ runtimes and thread library, so that the programs and the card
# library need nothing beside them; GoogleTest built from Debian's sources.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 UNICODE _UNICODE)
# binmode.o: files open in binary mode, as on POSIX (no CR LF translation).
add_link_options(-static-libgcc -static-libstdc++ -static ${CMAKE_FIND_ROOT_PATH}/lib/binmode.o)
# The POSIX names that MinGW's C library leaves out (plat/win32/posix).
include_directories(BEFORE ${PROJECT_SOURCE_DIR}/plat/win32/posix)

set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main gmock gmock_main)
  target_compile_options(${target} PRIVATE -w)
endforeach()
