# Where an installation puts what the programs and the host look for at fixed
# places. The programs name their files absolutely ("/usr/lib/sdm", the PAM
# and X module folders, "/usr/share/halvermoot"), so the suite installs under
# /usr unless told otherwise, and the places the system itself reads (the
# system bus's policies, PAM's modules, udev's rules, systemd's units) are
# absolute whatever the prefix: a policy under /usr/local is never read.
# Included before GNUInstallDirs.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
    set(CMAKE_INSTALL_PREFIX /usr CACHE PATH "Install prefix" FORCE)
endif()

set(HV_INSTALL_DBUS_POLICY_DIR /usr/share/dbus-1/system.d)
set(HV_INSTALL_PAM_MODULE_DIR /lib/${CMAKE_LIBRARY_ARCHITECTURE}/security)
set(HV_INSTALL_PAM_SERVICE_DIR /etc/pam.d)
set(HV_INSTALL_UDEV_RULES_DIR /lib/udev/rules.d)
set(HV_INSTALL_SYSTEMD_UNIT_DIR /lib/systemd/system)
set(HV_INSTALL_XSESSION_DIR /etc/X11/Xsession.d)
set(HV_INSTALL_CONFIG_DIR /etc/halvermoot)
set(HV_INSTALL_DATA_DIR /usr/share/halvermoot)
set(HV_INSTALL_CONSOLE_DATA_DIR /var/opt/halvermoot)
set(HV_INSTALL_DOC_DIR /usr/share/doc/halvermoot)
