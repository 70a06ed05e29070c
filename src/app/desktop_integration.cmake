# What makes the window application a desktop application: its icons
# (rendered in src/CMakeLists.txt beside the window's default icon), the desktop
# entry named after the bundle identifier, and `cmake --install`. Included by
# src/app/CMakeLists.txt once the `veltrane` target exists.
include(GNUInstallDirs)

string(JSON app_name GET "${app_config_text}" productName)
string(JSON app_description GET "${app_config_text}" description)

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
