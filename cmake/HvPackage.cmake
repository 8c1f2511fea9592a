# The Debian package of the host's part of the suite: `cpack -G DEB` in a
# build folder whose deliverables are built. The device programs (wyx,
# hvdevshell) belong to the device's image, not to the host.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME halvermoot)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Halvermoot <support@halvermoot.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Multi-user terminal server for thin-client access devices")
set(CPACK_PACKAGE_DESCRIPTION
    "One host serves many access devices, each with its own graphical session, keyboard, mouse, sound and USB storage: the server daemon hvltsd, the display manager hvdm with its display modules, PAM modules, X.Org input drivers, the session sound start, the GL hook library, the management console hv-console, host tools and the boot image server hvbootd.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
# Absolute destinations (/etc, /lib/systemd, the PAM folder) go below the
# package root as they are.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Shared libraries from dpkg-shlibdeps, the programs the suite starts by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "dbus, libpam-runtime, x11-common, xauth, xserver-xorg-core, xserver-xorg-video-dummy, xvfb, pulseaudio, pulseaudio-utils, mount")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xterm, x11-xserver-utils")
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)

# Every file under /etc is the administrator's to change: a conffile.
set(HV_DEB_CONTROL ${CMAKE_BINARY_DIR}/deb-control)
file(MAKE_DIRECTORY ${HV_DEB_CONTROL})
file(WRITE ${HV_DEB_CONTROL}/conffiles
     "${HV_INSTALL_CONFIG_DIR}/dm.conf\n${HV_INSTALL_PAM_SERVICE_DIR}/hvdm-autologin\n${HV_INSTALL_XSESSION_DIR}/75halvermoot-sound\n")
foreach(script postinst prerm postrm)
    file(COPY ${PROJECT_SOURCE_DIR}/dist/debian/${script} DESTINATION ${HV_DEB_CONTROL}
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${HV_DEB_CONTROL}/conffiles ${HV_DEB_CONTROL}/postinst ${HV_DEB_CONTROL}/prerm ${HV_DEB_CONTROL}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
