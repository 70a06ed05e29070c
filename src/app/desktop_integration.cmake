# What makes the window application a desktop application: its icons
# (rendered from config/app-icon.svg), the window's default icon, the desktop
# entry named after the bundle identifier, and `cmake --install`. Included by
# src/app/CMakeLists.txt once the `veltrane` target exists.
include(GNUInstallDirs)

file(READ ${VELTRANE_APP_CONFIG} app_config_text)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELTRANE_APP_CONFIG})
string(JSON app_identifier GET "${app_config_text}" identifier)
string(JSON app_name GET "${app_config_text}" productName)
string(JSON app_description GET "${app_config_text}" description)

# The sizes of the desktop's icon theme, from menus to launchers on dense screens.
set(icon_sizes 16 24 32 48 64 128 256 512)
set(icon_source ${PROJECT_SOURCE_DIR}/config/app-icon.svg)
set(icons_out ${VELTRANE_GENERATED_DIR}/icons)
file(MAKE_DIRECTORY ${icons_out})
set(icon_files ${icons_out}/hicolor/scalable/apps/${app_identifier}.svg)
foreach(size IN LISTS icon_sizes)
  list(APPEND icon_files ${icons_out}/hicolor/${size}x${size}/apps/${app_identifier}.png)
endforeach()

add_executable(render_icons ${PROJECT_SOURCE_DIR}/src/tools/render_icons.cpp)
target_include_directories(render_icons PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(render_icons PRIVATE PkgConfig::GDK_PIXBUF)
add_custom_command(
  OUTPUT ${icon_files} ${icons_out}/window_icon_data.cpp
  COMMAND render_icons ${icon_source} ${app_identifier} ${icons_out} ${icon_sizes}
  DEPENDS render_icons ${icon_source}
  COMMENT "Rendering the application icons")
target_sources(veltrane_window PRIVATE ${icons_out}/window_icon_data.cpp)

install(TARGETS veltrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${icons_out}/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The entry names the executable by its installed path, which is known only
# when installing (`cmake --install --prefix` may choose another prefix).
# GTK names the window's class after the executable, capitalised.
install(CODE "
  set(APP_NAME [[${app_name}]])
  set(APP_DESCRIPTION [[${app_description}]])
  set(APP_IDENTIFIER [[${app_identifier}]])
  set(APP_WM_CLASS Veltrane)
  set(APP_EXECUTABLE \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/veltrane\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/${app_identifier}.desktop\")
  message(STATUS \"Installing: \${entry}\")
  configure_file([[${PROJECT_SOURCE_DIR}/config/desktop-entry.in]] \"\${entry}\" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${entry}\")
")
