# Installs the program the way a desktop program is installed, and makes the Debian package of
# it with CPack (cpack -G DEB in the build folder; `./x package` does it from a Release build).
#
#   <prefix>/lib/lanyingmi/     the program, its browser module and the flash emulator in ruffle/:
#                               the program finds the last two beside itself
#   <prefix>/bin/lanyingmi      a link to the program, the name menus and terminals start it by
#   <prefix>/share/applications/lanyingmi.desktop, <prefix>/share/icons/hicolor/*/apps/lanyingmi.png

set(LYM_INSTALL_FOLDER lib/lanyingmi)

install(TARGETS lanyingmi RUNTIME DESTINATION ${LYM_INSTALL_FOLDER})
install(TARGETS lanyingmi_browser LIBRARY DESTINATION ${LYM_INSTALL_FOLDER})
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/ruffle DESTINATION ${LYM_INSTALL_FOLDER})

# The link is made in the build folder and installed as a link.
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/packaging)
file(CREATE_LINK ../${LYM_INSTALL_FOLDER}/岚影迷 ${CMAKE_CURRENT_BINARY_DIR}/packaging/lanyingmi SYMBOLIC)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/packaging/lanyingmi DESTINATION bin)

install(FILES ${CMAKE_CURRENT_LIST_DIR}/lanyingmi.desktop DESTINATION share/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION share/doc/lanyingmi)

# The desktop icon, drawn by the picture generator at every size of the icon theme.
set(_icons ${CMAKE_CURRENT_BINARY_DIR}/packaging/icons)
add_custom_command(OUTPUT ${_icons}/hicolor/128x128/apps/lanyingmi.png
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:picturegen> --icons ${_icons}
  DEPENDS picturegen
  COMMENT "Drawing the desktop icons")
# A sanitizer build makes no package; its picture generator, built for the sanitizer, is not run.
if(LYM_SANITIZE)
  add_custom_target(lanyingmi_icons DEPENDS ${_icons}/hicolor/128x128/apps/lanyingmi.png)
else()
  add_custom_target(lanyingmi_icons ALL DEPENDS ${_icons}/hicolor/128x128/apps/lanyingmi.png)
endif()
install(DIRECTORY ${_icons}/hicolor DESTINATION share/icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanyingmi)
set(CPACK_PACKAGE_VENDOR "岚影迷")
set(CPACK_PACKAGE_CONTACT "岚影迷 <lanyingmi@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "岚影迷: catalogue, previews and player of every 岚影 episode and movie")
set(CPACK_PACKAGE_DESCRIPTION "A desktop catalogue-and-player for the series 岚影: every TV episode in\n\
two audios and every movie, an episode list with search, thumbnails and a sliding preview, a mini\n\
player window with an embedded browser, and a movie poster wall.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY lanyingmi)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The libraries the binaries link are added when cpack runs (Dependencies.cmake.in). These are
# loaded at run time, so no library scan sees them: the web engine's data, the
# TIFF image plug-in, and a CJK font for every caption.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6webengine6-data, qt6-image-formats-plugins, fonts-noto-cjk | fonts-wqy-microhei")
set(LYM_PROGRAM_FILE ${CMAKE_BINARY_DIR}/bin/岚影迷)
set(LYM_BROWSER_FILE ${CMAKE_BINARY_DIR}/bin/lanyingmi_browser.so)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Dependencies.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/packaging/Dependencies.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/packaging/Dependencies.cmake)
include(CPack)
