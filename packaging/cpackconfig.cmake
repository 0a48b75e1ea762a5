# Read by cpack before it makes a package. An optimised, hardened program is
# what users get: a package from any other build is refused.
if(NOT CPACK_QUORVANE_BUILD_TYPE STREQUAL "Release")
    message(FATAL_ERROR "cpack: the package is made from a Release build; "
                        "configure with -DCMAKE_BUILD_TYPE=Release")
endif()
# What users get is hardened as Debian's own packages are.
if(NOT CPACK_QUORVANE_HARDENED)
    message(FATAL_ERROR "cpack: the package is made from a build with Debian's hardening flags; "
                        "install dpkg-dev (dpkg-buildflags) and configure again")
endif()
