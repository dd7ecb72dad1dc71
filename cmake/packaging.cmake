# The manual pages, made at build time from the project's own text (the
# programs' --help output, README sections, docs/manifest.md and
# docs/script.md), the installation (cmake --install) and the Debian package
# (cpack -G DEB).
include(GNUInstallDirs)

# vantidor-man turns --help output and Markdown into man(7) source; it is a
# build tool and is not installed.
add_executable(vantidor-man ${CMAKE_SOURCE_DIR}/src/tools/man_page_main.cpp)
target_include_directories(vantidor-man PRIVATE ${VANTIDOR_LAYER_VIEWS}/vantidor_tools)
target_compile_options(vantidor-man PRIVATE ${VANTIDOR_WARNINGS})
target_link_libraries(vantidor-man PRIVATE vantidor_tools)

set(VANTIDOR_MAN_DIR ${CMAKE_BINARY_DIR}/man)
file(MAKE_DIRECTORY ${VANTIDOR_MAN_DIR})
# SOURCE_DATE_EPOCH, when set, makes the date that of the sources.
string(TIMESTAMP VANTIDOR_MAN_DATE "%Y-%m-%d" UTC)
set(VANTIDOR_MAN_SOURCE "VANTIDOR ${PROJECT_VERSION}")

# The --help output of a program, in a file of the build: "$1" is that file,
# shifted away before the program's own arguments.
function(vantidor_command_help output program)
  add_custom_command(OUTPUT ${VANTIDOR_MAN_DIR}/${output}
    COMMAND sh -c "out=$1; shift; \"$0\" \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\""
            $<TARGET_FILE:${program}> ${VANTIDOR_MAN_DIR}/${output} ${ARGN}
    DEPENDS ${program}
    COMMENT "Help text of ${program} ${ARGN}"
    VERBATIM)
endfunction()

vantidor_command_help(vantidor.help vantidor --help)
vantidor_command_help(vantidor-build.help vantidor-build --help)
set(VANTIDOR_BUILD_COMMANDS pack bundle list verify extract)
set(build_command_parts)
set(build_command_helps)
foreach(command IN LISTS VANTIDOR_BUILD_COMMANDS)
  vantidor_command_help(vantidor-build-${command}.help vantidor-build ${command} --help)
  list(APPEND build_command_parts --command "vantidor-build ${command}"
       ${VANTIDOR_MAN_DIR}/vantidor-build-${command}.help)
  list(APPEND build_command_helps ${VANTIDOR_MAN_DIR}/vantidor-build-${command}.help)
endforeach()

set(VANTIDOR_MAN_PAGES ${VANTIDOR_MAN_DIR}/vantidor.1 ${VANTIDOR_MAN_DIR}/vantidor-build.1
    ${VANTIDOR_MAN_DIR}/vantidor-script.5)

add_custom_command(OUTPUT ${VANTIDOR_MAN_DIR}/vantidor.1
  COMMAND vantidor-man ${VANTIDOR_MAN_DIR}/vantidor.1 vantidor 1
          "run a script-driven DOS installation on a virtual DOS machine"
          ${VANTIDOR_MAN_DATE} ${VANTIDOR_MAN_SOURCE} "VANTIDOR Manual"
          --help ${VANTIDOR_MAN_DIR}/vantidor.help
          --markdown-section ${CMAKE_SOURCE_DIR}/README.md "Programs"
          --markdown-section ${CMAKE_SOURCE_DIR}/README.md "A diskette set"
          --markdown-section ${CMAKE_SOURCE_DIR}/README.md "Notes on diskettes"
          --markdown-section ${CMAKE_SOURCE_DIR}/README.md "Running a scenario by hand"
          --markdown-section ${CMAKE_SOURCE_DIR}/README.md "Ctrl-C and Ctrl-Break"
          --markdown-section ${CMAKE_SOURCE_DIR}/README.md "Restarting the virtual machine"
          --section "SEE ALSO"
          --paragraph "vantidor-build(1), vantidor-script(5); the README and docs/ in ${CMAKE_INSTALL_FULL_DOCDIR}"
  DEPENDS vantidor-man ${VANTIDOR_MAN_DIR}/vantidor.help ${CMAKE_SOURCE_DIR}/README.md
  COMMENT "Manual page vantidor(1)"
  VERBATIM)

add_custom_command(OUTPUT ${VANTIDOR_MAN_DIR}/vantidor-build.1
  COMMAND vantidor-man ${VANTIDOR_MAN_DIR}/vantidor-build.1 vantidor-build 1
          "pack, bundle, list, verify and extract VANTIDOR libraries"
          ${VANTIDOR_MAN_DATE} ${VANTIDOR_MAN_SOURCE} "VANTIDOR Manual"
          --help ${VANTIDOR_MAN_DIR}/vantidor-build.help
          --section "COMMAND DETAILS" ${build_command_parts}
          --markdown-under ${CMAKE_SOURCE_DIR}/docs/manifest.md
          --section "SEE ALSO"
          --paragraph "vantidor(1), vantidor-script(5)"
  DEPENDS vantidor-man ${VANTIDOR_MAN_DIR}/vantidor-build.help ${build_command_helps}
          ${CMAKE_SOURCE_DIR}/docs/manifest.md
  COMMENT "Manual page vantidor-build(1)"
  VERBATIM)

# The script reference is docs/script.md; a tree without it still gets a
# page, which points to the documents.
set(script_doc ${CMAKE_SOURCE_DIR}/docs/script.md)
set(script_doc_depends)
if(EXISTS ${script_doc})
  set(script_doc_depends ${script_doc})
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs)
add_custom_command(OUTPUT ${VANTIDOR_MAN_DIR}/vantidor-script.5
  COMMAND vantidor-man ${VANTIDOR_MAN_DIR}/vantidor-script.5 vantidor-script 5
          "the VANTIDOR installation script language"
          ${VANTIDOR_MAN_DATE} ${VANTIDOR_MAN_SOURCE} "VANTIDOR Manual"
          --section DESCRIPTION
          --markdown ${script_doc}
          --missing "The script language is described in docs/script.md of the VANTIDOR sources, and the installer's own text in the README (${CMAKE_INSTALL_FULL_DOCDIR})."
          --section "SEE ALSO"
          --paragraph "vantidor(1), vantidor-build(1)"
  DEPENDS vantidor-man ${script_doc_depends}
  COMMENT "Manual page vantidor-script(5)"
  VERBATIM)

add_custom_target(man_pages ALL DEPENDS ${VANTIDOR_MAN_PAGES})

# The installation: the two programs, their manual pages, the documents and
# the examples, and bash completion.
install(TARGETS vantidor vantidor-build RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped installer (cmake --install --strip, a package) has lost the
# empty trailer that a bare installer ends with: it goes on again.
install(CODE "
  set(FILE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/vantidor\")
  set(IF_MISSING ON)
  include(\"${CMAKE_SOURCE_DIR}/cmake/append_empty_trailer.cmake\")")
install(FILES ${VANTIDOR_MAN_DIR}/vantidor.1 ${VANTIDOR_MAN_DIR}/vantidor-build.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VANTIDOR_MAN_DIR}/vantidor-script.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        USE_SOURCE_PERMISSIONS)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/bash-completion/vantidor
              ${CMAKE_SOURCE_DIR}/packaging/bash-completion/vantidor-build
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

# The Debian package: cpack -G DEB in a build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantidor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "VANTIDOR")
set(CPACK_PACKAGE_CONTACT "VANTIDOR developers <vantidor@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "script-driven installer for DOS software on a virtual DOS machine")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A vendor ships vantidor with an installation script and a compressed file\nlibrary; it talks to the user in framed text-mode boxes on an 80 x 25\nscreen, probes the machine, extracts and checks the files from one or more\ndiskettes, and runs on its own virtual DOS machine, in the terminal or\nheadless. vantidor-build packs library sets and bundles installers.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion, man-db")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
