# Install rules: the programs, the shipped card library, the default registry file, the icon in
# the sizes of the desktop's icon theme and the desktop entry. The installed programs find the
# card library through their RPATH ($ORIGIN/../lib) and the registry file in share/torvik
# (plat/registry.cpp).
include(GNUInstallDirs)

# Icon files, drawn at build time by the code that draws the windows' icon.
add_executable(program_icon_png ${PROJECT_SOURCE_DIR}/scripts/program_icon_png.cpp)
target_link_libraries(program_icon_png PRIVATE app_windows)
set(icon_tree ${CMAKE_BINARY_DIR}/icons)
add_custom_command(OUTPUT ${icon_tree}/hicolor/48x48/apps/torvik.png
                   COMMAND program_icon_png ${icon_tree}
                   DEPENDS program_icon_png
                   COMMENT "Drawing the program icon files")
add_custom_target(program_icons ALL DEPENDS ${icon_tree}/hicolor/48x48/apps/torvik.png)

set_target_properties(torvik torvikctl Ads841Card PROPERTIES
                      INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS torvik torvikctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS Ads841Card LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/data/registry.reg DESTINATION ${CMAKE_INSTALL_DATADIR}/torvik)
install(DIRECTORY ${icon_tree}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${PROJECT_SOURCE_DIR}/data/torvik.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
