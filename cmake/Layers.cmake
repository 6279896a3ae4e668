# Layers that the build enforces. Every include names its layer ("core/json/JSONValue.h",
# "app/mcp/Server.h"), and a target reaches a folder's headers only through a folder of links
# that lists what it may see: build/layers/<target>/core/json links to core/json, and so on.
# A library sees its own folders and, through what it links, the folders of the layers below
# it; an include that runs up to a higher layer finds no such file and the build fails.

# Makes the folders (paths from the top of the source tree) visible to the target.
function(merrowby_expose target scope)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  # Made afresh at each configure, so a folder that moved away is no longer seen.
  file(REMOVE_RECURSE ${root})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# A static library of whole folders: every .cpp under them is a source, and its headers are
# seen by the library and by whatever links it.
#   merrowby_layer(<name> FOLDERS <folder>... [LINKS <public>...] [PRIVATE_LINKS <private>...])
function(merrowby_layer name)
  cmake_parse_arguments(L "" "" "FOLDERS;LINKS;PRIVATE_LINKS" ${ARGN})
  set(sources)
  foreach(folder ${L_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    # A module's sources (app/modules/<module>/) build its shared library, not the layer.
    list(FILTER found EXCLUDE REGEX "/app/modules/[^/]+/")
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  merrowby_expose(${name} PUBLIC ${L_FOLDERS})
  target_link_libraries(${name} PUBLIC ${L_LINKS} PRIVATE ${L_PRIVATE_LINKS})
endfunction()
