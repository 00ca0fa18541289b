# Installation and the Debian package (cpack -G DEB): the program, the
# simulator, the defaults, the service template, a desktop entry and an icon.
include(GNUInstallDirs)
install(TARGETS kv4620 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET kv4620-sim)
  install(TARGETS kv4620-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# The defaults a new working folder is made from: cp -r /usr/share/kv4620/dados PASTA/
install(DIRECTORY ${CMAKE_BINARY_DIR}/share/dados DESTINATION ${CMAKE_INSTALL_DATADIR}/kv4620)
install(FILES ${CMAKE_SOURCE_DIR}/share/Tada.wav DESTINATION ${CMAKE_INSTALL_DATADIR}/kv4620)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/kv4620-agenda@.service" DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kv4620-tmpfiles.conf DESTINATION lib/tmpfiles.d RENAME kv4620.conf)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kv4620.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kv4620.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

set(CPACK_PACKAGE_NAME kv4620)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_VENDOR "Vexmar Automacao Industrial")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Coletor de dados dos servos KV-4620 (Modbus RTU sobre RS-485)")
set(CPACK_PACKAGE_CONTACT "suporte@vexmar.com.br")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/postinst)
set(CPACK_GENERATOR DEB)
include(CPack)
