# Installing the program: what the install rules copy is built with the program, and the
# Debian package (CPack's DEB generator), whose name, version and texts come from the
# configuration and its library dependencies from what the binary links (dpkg-shlibdeps).
# scripts/package.sh makes it.

# Building the program builds whatever the install rules copy (velmora_installed_with_program).
get_property(installed_with_program GLOBAL PROPERTY VELMORA_INSTALLED_WITH_PROGRAM)
if(installed_with_program)
  add_dependencies(velmora ${installed_with_program})
endif()

file(READ "${CMAKE_SOURCE_DIR}/client/config/app.json" velmora_app_json)
string(JSON velmora_version GET "${velmora_app_json}" version)
string(JSON velmora_product GET "${velmora_app_json}" productName)
string(JSON velmora_description GET "${velmora_app_json}" package description)
string(JSON velmora_author GET "${velmora_app_json}" package author)
string(JSON velmora_module GET "${velmora_app_json}" package moduleName)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${CMAKE_SOURCE_DIR}/client/config/app.json")

# Debian package names hold lower-case letters, digits and + - . only.
string(TOLOWER "${velmora_module}" CPACK_PACKAGE_NAME)
string(REPLACE "_" "-" CPACK_PACKAGE_NAME "${CPACK_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${velmora_version}")
set(CPACK_PACKAGE_VENDOR "${velmora_author}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${velmora_product} - ${velmora_description}")
set(CPACK_PACKAGE_DESCRIPTION "${velmora_product} 是 ${velmora_description} 的桌面客户端。")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${velmora_author}")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web engine's package brings bubblewrap and its bus proxy for the sandbox. Links that
# pages open go to the desktop's opener, and a real update host is trusted through the
# system's authorities.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, ca-certificates")
include(CPack)
