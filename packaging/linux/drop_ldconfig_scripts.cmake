# Run by CPack after it built the package (CPACK_POST_BUILD_SCRIPTS). CPack gives every package
# with libraries in /usr/lib a postinst and a postrm that call ldconfig; Debian asks for the
# ldconfig trigger instead, which this package declares (triggers). The two scripts are taken
# out of the package again; it has no maintainer scripts of its own.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${tree}" "${deb}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
