# Installs the build stamp: -DFROM=<the build's stamp file> -DTO=<the stamp file in the prefix>.
#
# A build made outside a git checkout has no stamp; installing it must not leave the stamp of
# an earlier install in place, or the agent bridge would judge the new program by the old
# program's commit. So the prefix's stamp is replaced, or removed when the build has none.

if(EXISTS "${FROM}")
  get_filename_component(folder "${TO}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${FROM}" "${TO}")
  message(STATUS "Installing: ${TO}")
elseif(EXISTS "${TO}" OR IS_SYMLINK "${TO}")
  file(REMOVE "${TO}")
  message(STATUS "Removing the earlier build's stamp: ${TO}")
endif()
