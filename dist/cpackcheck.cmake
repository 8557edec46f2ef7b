# Read by cpack: a Debian package needs a maintainer, and there is no true default.
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_PACKAGE_CONTACT)
    message(FATAL_ERROR "Configure with -DQTESK_MAINTAINER=\"Name <address>\", or with "
                        "DEBFULLNAME and DEBEMAIL set, to make the Debian package")
endif()
