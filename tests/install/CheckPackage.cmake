# cmake -DSOURCE_DIR=... -DBUILD_DIR=... -DCONFIG=... -DWORK=... -DVERSION=... -DDPKG_DEB=...
#       -DLINTIAN=... -P CheckPackage.cmake
# Builds the Debian package with cpack into a fresh WORK folder and checks it: one
# sorvel_VERSION-1_ARCH.deb whose dependencies dpkg-shlibdeps found, whose changelog and
# AppStream metadata name its version, with no lintian error or warning. Leaves WORK behind only
# when a check fails.

# The newest entries come first in both files.
file(STRINGS ${SOURCE_DIR}/packaging/changelog changelog LIMIT_COUNT 1)
if(NOT changelog MATCHES "^sorvel \\(${VERSION}-1\\) ")
    message(FATAL_ERROR "packaging/changelog does not begin with ${VERSION}-1: ${changelog}")
endif()
file(READ ${SOURCE_DIR}/packaging/sorvel.metainfo.xml metainfo)
string(REGEX MATCH "<release version=\"([^\"]*)\"" release "${metainfo}")
if(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    message(FATAL_ERROR
        "the newest release in sorvel.metainfo.xml is ${CMAKE_MATCH_1}, not ${VERSION}")
endif()

file(REMOVE_RECURSE ${WORK})
execute_process(
    COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -C ${CONFIG}
            -B ${WORK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cpack -G DEB failed (${result}):\n${output}")
endif()

file(GLOB packages ${WORK}/*.deb)
list(LENGTH packages count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} packages, not one: ${packages}\n${output}")
endif()
get_filename_component(name ${packages} NAME)
if(NOT name MATCHES "^sorvel_${VERSION}-1_[a-z0-9]+\\.deb$")
    message(FATAL_ERROR "the package is named ${name}")
endif()

execute_process(COMMAND ${DPKG_DEB} --field ${packages} Depends
    RESULT_VARIABLE result OUTPUT_VARIABLE depends ERROR_VARIABLE depends)
foreach(library IN ITEMS libqt6webenginewidgets6 libsqlite3-0 libjpeg62-turbo libc6)
    if(NOT depends MATCHES "(^|, )${library} \\(>= ")
        message(FATAL_ERROR "Depends lacks ${library}: ${depends}")
    endif()
endforeach()
# Without a Japanese font the texts show as empty boxes, with or without recommendations.
if(NOT depends MATCHES "(^|, )fonts-ipafont-gothic \\| fonts-noto-cjk \\| fonts-japanese-gothic(,|$)")
    message(FATAL_ERROR "Depends lacks a Japanese font: ${depends}")
endif()
execute_process(COMMAND ${DPKG_DEB} --field ${packages} Recommends Suggests
    OUTPUT_VARIABLE related ERROR_VARIABLE related)
foreach(package IN ITEMS xdg-utils "mpv | vlc | smplayer")
    string(FIND "${related}" "${package}" at)
    if(at LESS 0)
        message(FATAL_ERROR "neither Recommends nor Suggests names ${package}: ${related}")
    endif()
endforeach()
# The service's unit is stopped on removal and its links go on purge.
execute_process(COMMAND ${DPKG_DEB} --ctrl-tarfile ${packages} OUTPUT_FILE ${WORK}/control.tar)
file(ARCHIVE_EXTRACT INPUT ${WORK}/control.tar DESTINATION ${WORK}/control)
foreach(check IN ITEMS "postinst:deb-systemd-helper update-state" "prerm:deb-systemd-invoke stop"
                       "postrm:deb-systemd-helper purge")
    string(REPLACE ":" ";" parts "${check}")
    list(GET parts 0 script)
    list(GET parts 1 text)
    file(READ ${WORK}/control/${script} body)
    string(FIND "${body}" "${text}" at)
    if(at LESS 0)
        message(FATAL_ERROR "${script} does not call ${text}")
    endif()
endforeach()

execute_process(COMMAND ${LINTIAN} --fail-on error,warning ${packages}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lintian ${name}:\n${output}")
endif()
file(REMOVE_RECURSE ${WORK})
