# ordx_layer_headers(<target> <PUBLIC|PRIVATE|INTERFACE> <path>...)
#
# Gives <target> an include root of its own under the build tree that holds
# only the named folders (or single headers) of the source tree, as
# symbolic links: `#include "recmgr/engine/page.h"` finds the header only
# through the root of a target that exposes recmgr/engine. A library sees
# the headers of the layers it links (their PUBLIC or INTERFACE roots) and
# of nothing else, so a header-only include of a layer a target does not
# link fails to compile, just as a call into it fails to link.
#
# Tests, benchmarks and fuzz targets take the whole source tree instead:
# they may look at every layer.
function(ordx_layer_headers target scope)
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${path})
      message(FATAL_ERROR "ordx_layer_headers(${target}): no ${path}")
    endif()
    set(link ${root}/${path})
    get_filename_component(parent ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${link})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${path} ${link} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()
