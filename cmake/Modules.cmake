# The program's modules: shared libraries of the app services layer that the program opens on
# first use (app/modules/Modules.h), so a start maps none of their heavy libraries. A module is
# written to build/lib/merrowby/libmerrowby-<name>.so and installed to <prefix>/lib/merrowby/,
# one folder up from the executables and beside their bin/ (build/bin, build/tests, an install).
#   merrowby_module(<name> SOURCES <file>... [LINKS <library>...])
# A module's sources see app/modules (its interface) and link Qt and their own libraries only:
# a second copy of the program's static libraries would double their singletons, and
# --no-undefined makes the link fail when a source reaches for the program's code.
set(MERROWBY_MODULE_DIR ${PROJECT_BINARY_DIR}/lib/merrowby)

function(merrowby_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LINKS" ${ARGN})
  set(target merrowby_module_${name})
  add_library(${target} MODULE ${M_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX lib OUTPUT_NAME merrowby-${name}
    LIBRARY_OUTPUT_DIRECTORY ${MERROWBY_MODULE_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  merrowby_expose(${target} PRIVATE app/modules)
  target_link_libraries(${target} PRIVATE Qt6::Core ${M_LINKS})
  # As in the program: Qt's keywords would take over names that GLib's headers use.
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  install(TARGETS ${target} LIBRARY DESTINATION lib/merrowby)
  # Whatever links the services (the program, the tests) finds its modules built.
  add_dependencies(merrowby_app_services ${target})
endfunction()
